#!/usr/bin/python3
"""Measures the calibration drawing in every format, as the clients draw it.

usage: check_calibration.py MXDIMPORT CALIBRATION.mxd OUTDIR

The drawing (write_calibration_drawing.cpp) holds a black line 100 mm long,
a circle of radius 25, the text HHHHHHHHHH with capitals 5 mm high and 50 mm
wide, a bold title, a line in every style, a white line and a switched-off
layer. mxdimport writes it at 1:1 as DXF R12 and 2000, SVG, PDF and PNG;
ezdxf reads the DXF, rsvg-convert renders the SVG at 10 pixels a millimetre,
pdftoppm the PDF at the same, and the PNG is taken as it is. On the pictures
each figure is measured by its ink (pixels darker than half way):

  figure (expected)           DXF (ezdxf)  SVG (rsvg)  PDF (pdftoppm)  PNG    viewer (Chromium)
  line length (100)           100          100.0       100.0           99.9   99.8
  circle radius (25)          25           25.0        25.0            25.0   25.0
  text width (50; its ink)    50           50.2 *      48.5            48.7   48.7
  capital height (5)          5            5.1         5.0             5.0    5.0
  bold title's capitals (7)   7            7.1         7.0             7.0    7.1

The viewer's column is its canvas at the fitted scale, 4.2 pixels a
millimetre (viewer_test.js, case measures). * librsvg draws a text at its
natural width and ignores textLength, which browsers honour:
ten H of DejaVu Sans with capitals 5 high are 50.2 of ink.

The DXF's figures are its entities' own: TEXT height is the capitals'
height in every CAD program, and the fitted text spans 50. The pictures'
text width is the ink of the ten H, which stops short of the 50 mm of their
advance by the side bearings of the first and the last (DejaVu Sans's H has
201 of 1540 units on each side: 50 * (1 - 2 * 201 / 15400) = 48.7).

Besides: a chain line's ink along its middle is dashes and dots (25 of each
on 100 mm), a double chain's 20 dashes and 40 dots, a dashed line's no dots,
in the PNG, the PDF and the SVG; the DXF colours black 7 and white 9; in DXF
2000 every line without a width weighs 25 and the thick one 60; the title's
face is DejaVu Sans Bold in the PDF (pdffonts) and bold in the SVG; Inkscape
opens the SVG on the first layer shown, not on the switched-off one, and the
sheet is a locked layer of its own.

Exit status 0 when everything measures right, 1 after listing what does
not, 2 for a usage error, 77 when ezdxf, Pillow, rsvg-convert or poppler is
not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    import ezdxf
    from PIL import Image
except ImportError:  # pragma: no cover - depends on the machine
    ezdxf = None

PX_PER_MM = 10
DPI = 25.4 * PX_PER_MM
MARGIN_MM = 10  # the fit page's
SVG_NS = "{http://www.w3.org/2000/svg}"
INKSCAPE_NS = "{http://www.inkscape.org/namespaces/inkscape}"
SODIPODI_NS = "{http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd}"

# What write_calibration_drawing puts where (drawing millimetres).
LINE_Y = 100
CIRCLE = (160, 60, 25)
H_TEXT = (0, 80, 5, 50)        # origin x, y, capitals' height, width
TITLE = (0, 120, 7, 35)
STYLE_Y = {"solid": 50, "dashed": 44, "dotted": 38, "chain": 32, "double chain": 26, "thick": 20}
WHITE_Y = 10
WIDTH = 0.25                   # of every line but the thick one
# Dashes and dots along 100 mm: chain 2 1 0 1 (a period of 4), double
# chain 2 1 0 1 0 1 (5).
RUNS = {"chain": (25, 25), "double chain": (20, 40)}


class Faults:
    def __init__(self):
        self.found = []

    def __call__(self, where, what):
        self.found.append(f"{where}: {what}")


def near(value, wanted, tolerance):
    return abs(value - wanted) <= tolerance


class Raster:
    """A rendered page and where the drawing's millimetres fall on it."""

    def __init__(self, path, to_px):
        with Image.open(path) as image:
            self.image = image.convert("L")
        self.pixels = self.image.load()
        self.to_px = to_px  # drawing (x, y) to pixel (column, row)

    def ink(self, column, row):
        w, h = self.image.size
        return 0 <= column < w and 0 <= row < h and self.pixels[column, row] < 128

    def box(self, x0, y0, x1, y1):
        """The ink's bounds in the drawing rectangle, in millimetres (width, height)."""
        (c0, r0), (c1, r1) = self.to_px(x0, y1), self.to_px(x1, y0)
        columns, rows = [], []
        for r in range(int(r0), int(r1) + 1):
            for c in range(int(c0), int(c1) + 1):
                if self.ink(c, r):
                    columns.append(c)
                    rows.append(r)
        if not columns:
            return 0.0, 0.0
        return (max(columns) - min(columns) + 1) / self.per_mm(), (max(rows) - min(rows) + 1) / self.per_mm()

    def per_mm(self):
        (a, _), (b, _) = self.to_px(0, 0), self.to_px(1, 0)
        return b - a

    def runs(self, y, x0, x1):
        """Lengths in millimetres of the ink runs along the row through a line at y."""
        (c0, row), (c1, _) = self.to_px(x0, y), self.to_px(x1, y)
        best = []
        for r in range(int(row) - 3, int(row) + 4):
            line = [self.ink(c, r) for c in range(int(c0), int(c1) + 1)]
            if sum(line) > sum(best):
                best = line
        lengths, length = [], 0
        for on in best + [False]:
            if on:
                length += 1
            elif length:
                lengths.append(length / self.per_mm())
                length = 0
        return lengths


def measure(raster):
    """(line length, circle radius, text width, capital height, title capitals) in millimetres."""
    line_w, _ = raster.box(-5, LINE_Y - 1, 105, LINE_Y + 1)
    cx, cy, r = CIRCLE
    circle_w, circle_h = raster.box(cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2)
    x, y, h, w = H_TEXT
    text_w, text_h = raster.box(x - 2, y - 0.5, x + w + 2, y + h + 1.5)
    x, y, h, w = TITLE
    _, title_h = raster.box(x - 2, y - 0.5, x + w + 2, y + h + 1.5)
    # Round caps and the pen's width reach half a width past each end.
    return line_w - WIDTH, (circle_w + circle_h) / 4 - WIDTH / 2, text_w, text_h, title_h


def check_picture(where, raster, fault, text_width=48.7):
    line, radius, text_w, cap, title = measure(raster)
    print(f"{where}: line {line:.1f}, radius {radius:.1f}, text width {text_w:.1f}, "
          f"capitals {cap:.1f}, title capitals {title:.1f}")
    for name, value, wanted, tolerance in (("line length", line, 100, 0.3), ("circle radius", radius, 25, 0.15),
                                           ("text width", text_w, text_width, 0.5), ("capital height", cap, 5, 0.15),
                                           ("title capital height", title, 7, 0.15)):
        if not near(value, wanted, tolerance):
            fault(where, f"{name} {value:.2f} mm, expected {wanted} mm")
    for style, (dashes, dots) in RUNS.items():
        runs = raster.runs(STYLE_Y[style], -1, 101)
        got = (sum(1 for r in runs if r > 1.0), sum(1 for r in runs if r < 0.6))
        if abs(got[0] - dashes) > 1 or abs(got[1] - dots) > 1:
            fault(where, f"{style} line: {got[0]} dashes and {got[1]} dots, expected {dashes} and {dots}")
    if any(r < 0.6 for r in raster.runs(STYLE_Y["dashed"], -1, 101)):
        fault(where, "dots on the dashed line")
    if len(raster.runs(STYLE_Y["dotted"], -1, 101)) < 90:
        fault(where, "the dotted line has not its 100 dots")


def run(fault, *command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        fault(command[0], done.stderr.decode(errors="replace").strip() or f"status {done.returncode}")
        return None
    return done.stdout


def fit_page_to_px(extent, width_px, height_px, per_mm):
    """The fit page (the extent plus the margins, centred) as rendered."""
    (x0, y0), (x1, y1) = extent
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return lambda x, y: (width_px / 2 + (x - cx) * per_mm, height_px / 2 - (y - cy) * per_mm)


def check_dxf(path, version, fault):
    doc = ezdxf.readfile(path)
    lines = [e for e in doc.modelspace() if e.dxftype() == "LINE"]
    measured = [e for e in lines if e.dxf.start.y == LINE_Y][0]
    circle = [e for e in doc.modelspace() if e.dxftype() == "CIRCLE"][0]
    text = [e for e in doc.modelspace() if e.dxftype() == "TEXT" and e.dxf.text == "H" * 10][0]
    length = (measured.dxf.end - measured.dxf.start).magnitude
    fitted = (text.dxf.align_point - text.dxf.insert).magnitude
    print(f"DXF {version}: line {length:g}, radius {circle.dxf.radius:g}, text width {fitted:g}, "
          f"capitals {text.dxf.height:g}")
    if length != 100 or circle.dxf.radius != 25 or fitted != 50 or text.dxf.height != 5:
        fault(f"DXF {version}", "the figures are not the drawing's")
    white = [e for e in lines if e.dxf.start.y == WHITE_Y][0]
    if measured.dxf.color != 7 or white.dxf.color != 9:
        fault(f"DXF {version}", f"black is {measured.dxf.color}, white {white.dxf.color}: expected 7 and 9")
    if version == "2000":
        for e in lines:
            wanted = 60 if e.dxf.start.y == STYLE_Y["thick"] else 25
            if e.dxf.lineweight != wanted:
                fault("DXF 2000", f"line at y {e.dxf.start.y:g} weighs {e.dxf.lineweight}, expected {wanted}")


def check_svg(path, fault):
    root = ET.parse(path).getroot()
    layers = {g.get(INKSCAPE_NS + "label"): g for g in root if g.get(INKSCAPE_NS + "groupmode") == "layer"}
    view = root.find(SODIPODI_NS + "namedview")
    current = view.get(INKSCAPE_NS + "current-layer") if view is not None else None
    if current != layers["MEASURES"].get("id"):
        fault("SVG", f"Inkscape's current layer is {current!r}, not the first shown ({layers['MEASURES'].get('id')})")
    sheet = layers.get("sheet")
    if sheet is None or sheet.get(SODIPODI_NS + "insensitive") != "true":
        fault("SVG", "the sheet is not a locked layer of its own")
    title = [t for t in root.iter(SVG_NS + "text") if t.text == "TITLE"]
    if not title or title[0].get("font-weight") != "bold":
        fault("SVG", "the title is not bold")


def main(argv):
    if len(argv) != 4:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    if ezdxf is None or not all(shutil.which(t) for t in ("rsvg-convert", "pdftoppm", "pdffonts")):
        print("check_calibration.py: needs ezdxf, Pillow, rsvg-convert and poppler's tools", file=sys.stderr)
        return 77
    mxdimport, drawing, outdir = argv[1:]
    os.makedirs(outdir, exist_ok=True)
    fault = Faults()
    out = {f: os.path.join(outdir, "calibration." + f) for f in ("svg", "pdf", "png")}
    out["dxf"] = os.path.join(outdir, "calibration-r12.dxf")
    out["dxf2000"] = os.path.join(outdir, "calibration-2000.dxf")
    for key, path in out.items():
        extra = ["--dxf-version", "2000"] if key == "dxf2000" else []
        if run(fault, mxdimport, "--quiet", drawing, "-o", path, *extra) is None:
            print("\n".join(fault.found), file=sys.stderr)
            return 1

    check_dxf(out["dxf"], "R12", fault)
    check_dxf(out["dxf2000"], "2000", fault)
    check_svg(out["svg"], fault)

    # The SVG at 10 pixels a millimetre: its view box is the drawing's
    # units, y flipped.
    root = ET.parse(out["svg"]).getroot()
    vx, vy, vw, vh = (float(v) for v in root.get("viewBox").split())
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "svg.png")
        if run(fault, "rsvg-convert", "-d", str(DPI), "-p", str(DPI), "-o", png, out["svg"]) is not None:
            raster = Raster(png, lambda x, y: ((x - vx) * PX_PER_MM, (-y - vy) * PX_PER_MM))
            # librsvg draws a text at its natural width whatever its
            # textLength: ten H of DejaVu Sans, capitals 5 high, are 50.2.
            check_picture("SVG (rsvg-convert)", raster, fault, text_width=50.2)
        prefix = os.path.join(folder, "pdf")
        if run(fault, "pdftoppm", "-r", str(DPI), "-png", "-singlefile", out["pdf"], prefix) is not None:
            raster = Raster(prefix + ".png", None)
            raster.to_px = fit_page_to_px(page_extent_mm(), *raster.image.size, PX_PER_MM)
            check_picture("PDF (pdftoppm)", raster, fault)
    raster = Raster(out["png"], None)
    per_mm = max(raster.image.size) / (max(page_size_mm()))
    raster.to_px = fit_page_to_px(page_extent_mm(), *raster.image.size, per_mm)
    check_picture("PNG", raster, fault)

    fonts = run(fault, "pdffonts", out["pdf"]) or b""
    if not re.search(rb"\+DejaVuSans-Bold\s.*\byes\b", fonts) or not re.search(rb"\+DejaVuSans\s.*\byes\b", fonts):
        fault("PDF", f"not DejaVu Sans and DejaVu Sans Bold embedded: {fonts!r}")

    for line in fault.found:
        print(line, file=sys.stderr)
    return 1 if fault.found else 0


def page_extent_mm():
    """The drawing's extent as the writers take it: the figures, and the
    texts from a quarter em below the baseline to the capitals."""
    em = H_TEXT[2] * 2048 / 1493
    return (0, min(WHITE_Y, H_TEXT[1] - 0.25 * em)), (CIRCLE[0] + CIRCLE[2], TITLE[1] + TITLE[2])


def page_size_mm():
    (x0, y0), (x1, y1) = page_extent_mm()
    return x1 - x0 + 2 * MARGIN_MM, y1 - y0 + 2 * MARGIN_MM


if __name__ == "__main__":
    sys.exit(main(sys.argv))
