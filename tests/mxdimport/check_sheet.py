#!/usr/bin/python3
"""The sheet as a plotter shop gets it, measured with poppler and Pillow.

usage: check_sheet.py MXDIMPORT DRAWING.mxd WORKDIR

- The lists of papers and scales: each case's -v line names the paper, its
  orientation and the scale the loop should take (each paper in turn at
  each scale in turn, landscape first), pdfinfo's page is that paper, and
  pdftotext finds the scale on the sheet; when nothing fits, exit 2 and one
  line naming every paper and scale tried. A batch's report and -v lines
  say the same.
- The title block: pdftotext -bbox finds its texts (title, file name,
  scale, paper, the file's date in UTC, sheet, program and version), every
  one inside the block's corner of the page (180 x 23 mm within the
  margins); the drawing's words and the ink of a pdftoppm render lie clear
  of it, where without the block the same drawing would cross it. A long
  title is drawn smaller, a very long one at half its size and cut with an
  ellipsis, both within their field. The PNG is the same sheet.
- The scale label: under the drawing's ink, in the middle of it.

Exit status: 0 when all pass, 1 after listing every fault, 2 for a usage
error, 77 when poppler's tools or Pillow are missing.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys

try:
    from PIL import Image
except ImportError:  # pragma: no cover - depends on the machine
    Image = None

POINTS_PER_MM = 72 / 25.4
MARGIN_MM = 10
BLOCK_MM = (180, 23)
BLOCK_GAP_MM = 5
TITLE_FIELD_MM = 120
ELLIPSIS = "\u2026"

faults = []


def fault(where, what):
    faults.append(f"{where}: {what}")


def run(mxdimport, *args):
    return subprocess.run([mxdimport, *args], capture_output=True, text=True)


def page_size_pt(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    found = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    return (float(found.group(1)), float(found.group(2))) if found else None


def words_of(pdf):
    """[(text, xMin, yMin, xMax, yMax)] in points, y down."""
    html = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
    words = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
        text = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
        words.append((text, *map(float, m.groups()[:4])))
    return words


def block_box(width_pt, height_pt):
    """The title block's corner of the page, in points, y down."""
    right, bottom = width_pt - MARGIN_MM * POINTS_PER_MM, height_pt - MARGIN_MM * POINTS_PER_MM
    return (right - BLOCK_MM[0] * POINTS_PER_MM, bottom - BLOCK_MM[1] * POINTS_PER_MM, right, bottom)


def inside(word, box, slack=0.5):
    return (word[1] >= box[0] - slack and word[3] <= box[2] + slack and
            word[2] >= box[1] - slack and word[4] <= box[3] + slack)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def grown(box, by):
    return (box[0] - by, box[1] - by, box[2] + by, box[3] + by)


def render(pdf, folder, dpi=100):
    prefix = os.path.join(folder, os.path.basename(pdf) + "-page")
    subprocess.run(["pdftoppm", "-png", "-singlefile", "-r", str(dpi), pdf, prefix], check=True)
    with Image.open(prefix + ".png") as image:
        return image.convert("L"), dpi / 72


def ink_box_outside(image, per_pt, box_pt):
    """The bounding box, in points, of the ink outside `box_pt`."""
    pixels = image.load()
    x0, y0, x1, y1 = (v * per_pt for v in box_pt)
    found = None
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            if pixels[x, y] < 200 and not (x0 <= x + 0.5 <= x1 and y0 <= y + 0.5 <= y1):
                found = (x, y, x + 1, y + 1) if found is None else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1), max(found[3], y + 1))
    return found and tuple(v / per_pt for v in found)


def check_loop(mxdimport, drawing, work):
    """The first fit of each paper in turn at each scale in turn."""
    cases = [
        ("every scale on the first paper before the next paper", ["--paper", "A4,A3", "--scale", "2:1,1:1"],
         "A4 landscape (297 x 210 mm) at 1:1"),
        ("the next paper when no scale fits the first", ["--paper", "A4,A3", "--scale", "5:1,2:1"],
         "A3 landscape (420 x 297 mm) at 2:1"),
        ("the papers in their order", ["--paper", "A3,A4", "--scale", "1:1"], "A3 landscape (420 x 297 mm) at 1:1"),
        ("the first scale that fits the paper", ["--paper", "A4", "--scale", "2:1,1:1,1:2"],
         "A4 landscape (297 x 210 mm) at 1:1"),
        ("the orientation asked", ["--paper", "A4", "--portrait", "--scale", "2:1,1:1"],
         "A4 portrait (210 x 297 mm) at 1:1"),
        ("the fit page at the first scale", ["--scale", "1:2,1:1"], "its own page"),
    ]
    for name, options, said in cases:
        for marks in (["--scale-label"], ["--title-block"]):
            pdf = os.path.join(work, "loop.pdf")
            r = run(mxdimport, "-v", drawing, "-o", pdf, *options, *marks)
            where = f"{name} {' '.join(marks)}"
            if r.returncode != 0:
                fault(where, f"exit {r.returncode}: {r.stderr.strip()}")
                continue
            # After the channel messages, which -v prints too, the input first.
            start = f"mxdimport: {drawing}: {pdf} drawn on "
            told = [line for line in r.stderr.splitlines() if line.startswith(start)]
            if len(told) != 1 or not told[0].startswith(start + said):
                fault(where, f"-v says {told!r}, not {start + said!r}")
            paper = re.search(r"\(([\d.]+) x ([\d.]+) mm\) at (\S+)", told[0]) if told else None
            size = page_size_pt(pdf)
            if paper and size and (abs(size[0] - float(paper.group(1)) * POINTS_PER_MM) > 0.5 or
                                   abs(size[1] - float(paper.group(2)) * POINTS_PER_MM) > 0.5):
                fault(where, f"pdfinfo's page {size} is not the paper of {told[0]!r}")
            scale = paper.group(3) if paper else None
            words = [w[0] for w in words_of(pdf)]
            # The label reads "Scale 1:2"; the block has the scale in its field.
            shown = (any(words[i:i + 2] == ["Scale", scale] for i in range(len(words))) if "--scale-label" in marks
                     else "Scale" in words and scale in words)
            if scale and not shown:
                fault(where, f"pdftotext does not find the scale {scale} on the sheet: {words}")
            # The fit page's paper is its size, whole in its field.
            if said == "its own page" and "--title-block" in marks:
                size = told[0].split("(")[1].split(")")[0].split() if told else []
                if not size or not any(words[i:i + len(size)] == size for i in range(len(words))):
                    fault(where, f"pdftotext does not find the paper {' '.join(size)!r} whole: {words}")

    r = run(mxdimport, "--quiet", drawing, "-o", os.path.join(work, "none.pdf"), "--paper", "100x100,120x120",
            "--scale", "1:1,2:1")
    said = (f"mxdimport: {drawing}: the drawing is 148.2 x 119.2 mm at 1:1 or 296.5 x 238.4 mm at 2:1 and does not fit 100x100 "
            "or 120x120 paper either way within its 10 mm margins; choose a smaller scale, a larger paper or "
            "--scale fit\n")
    if r.returncode != 2 or r.stderr != said:
        fault("nothing fits", f"exit {r.returncode}, {r.stderr!r}")
    if os.path.exists(os.path.join(work, "none.pdf")):
        fault("nothing fits", "a PDF was written")

    out = os.path.join(work, "batch")
    report = os.path.join(work, "report.json")
    shutil.rmtree(out, ignore_errors=True)
    r = run(mxdimport, "-v", "-d", out, "--format", "dxf,pdf,png", "--paper", "A4,A3", "--scale",
            "5:1,2:1", "--report", report, drawing)
    if r.returncode != 0:
        fault("batch", f"exit {r.returncode}: {r.stderr.strip()}")
        return
    with open(report, encoding="utf-8") as f:
        sheets = {o["format"]: o["sheet"] for o in json.load(f)["inputs"][0]["outputs"]}
    wanted = {"paper": "A3", "orientation": "landscape", "width_mm": 420, "height_mm": 297, "scale": "2:1"}
    if sheets != {"dxf": None, "pdf": wanted, "png": wanted}:
        fault("batch", f"the report's sheets are {sheets}, not {wanted} for the PDF and the PNG")
    name = os.path.splitext(os.path.basename(drawing))[0]
    for ext in ("pdf", "png"):
        line = f"mxdimport: {drawing}: {out}/{name}.{ext} drawn on A3 landscape (420 x 297 mm) at 2:1"
        if line not in r.stderr:
            fault("batch", f"no -v line {line!r} in {r.stderr!r}")
    if ".dxf drawn" in r.stderr:
        fault("batch", "a -v line for the DXF, which has no sheet")

    # With one scale the PNG is its own page, and the PDF's sheet is A4.
    shutil.rmtree(out, ignore_errors=True)
    r = run(mxdimport, "-v", "-d", out, "--format", "png,pdf", "--paper", "A4", "--scale", "1:1", "--report", report,
            drawing)
    if r.returncode != 0:
        fault("batch of one scale", f"exit {r.returncode}: {r.stderr.strip()}")
        return
    with open(report, encoding="utf-8") as f:
        sheets = {o["format"]: o["sheet"] for o in json.load(f)["inputs"][0]["outputs"]}
    if sheets["pdf"].get("paper") != "A4" or sheets["png"].get("paper") != "fit":
        fault("batch of one scale", f"the report's sheets are {sheets}, not the PDF's A4 and the PNG's own page")
    for ext, said in (("png", "its own page ("), ("pdf", "A4 landscape (297 x 210 mm) at 1:1")):
        line = f"mxdimport: {drawing}: {out}/{name}.{ext} drawn on {said}"
        if line not in r.stderr:
            fault("batch of one scale", f"no -v line {line!r} in {r.stderr!r}")


def title_words(words, block):
    """The title's words: in its field, larger than the fields' names."""
    field = (block[0], block[1], block[0] + TITLE_FIELD_MM * POINTS_PER_MM, block[1] + 14 * POINTS_PER_MM)
    in_field = [w for w in words if inside(w, field)]
    name_height = min((w[4] - w[2] for w in in_field), default=0)
    return [w for w in in_field if w[4] - w[2] > 1.2 * name_height]


def check_title_block(mxdimport, drawing, work, version):
    # At 2:1 the drawing centred on A3 would cross the block: it must go above it.
    options = ["--paper", "A3", "--scale", "2:1"]
    plain, blocked = os.path.join(work, "plain.pdf"), os.path.join(work, "blocked.pdf")
    for pdf, marks in ((plain, []), (blocked, ["--title-block"])):
        r = run(mxdimport, "--quiet", drawing, "-o", pdf, *options, *marks)
        if r.returncode != 0:
            fault("title block", f"exit {r.returncode}: {r.stderr.strip()}")
            return
    width, height = page_size_pt(blocked)
    block = block_box(width, height)
    words = words_of(blocked)
    plain_words = words_of(plain)
    drawing_texts = {w[0] for w in plain_words}
    block_words = [w for w in words if w[0] not in drawing_texts or inside(w, block)]
    when = datetime.datetime.fromtimestamp(os.stat(drawing).st_mtime, datetime.timezone.utc)
    name = os.path.basename(drawing)
    wanted = ["Title", os.path.splitext(name)[0], "Scale", "2:1", "Paper", "A3", "File", "name", name, "Date",
              "(UTC)", when.strftime("%Y-%m-%d"), when.strftime("%H:%M"), "Sheet", "1/1", "Program", "mxdimport",
              version]
    found = [w[0] for w in block_words]
    for text in wanted:
        if text not in found:
            fault("title block", f"pdftotext -bbox finds no {text!r} in the block: {found}")
    for w in block_words:
        if not inside(w, block):
            fault("title block", f"{w[0]!r} at {w[1:]} is outside the lower right corner {block}")
    clear = grown(block, BLOCK_GAP_MM * POINTS_PER_MM * 0.98)
    for w in words:
        if not inside(w, block) and overlaps(w[1:], clear):
            fault("title block", f"the drawing's {w[0]!r} at {w[1:]} is not clear of the block")

    # The block's own ink reaches half its frame's width past it.
    frame = grown(block, POINTS_PER_MM)
    gap = grown(block, (BLOCK_GAP_MM - 1.5) * POINTS_PER_MM)
    with_block, per_pt = render(blocked, work)
    ink = ink_box_outside(with_block, per_pt, frame)
    if ink is None or overlaps(ink, gap):
        fault("title block", f"the drawing's ink {ink} is not clear of the block {block}")
    without, _ = render(plain, work)
    plain_ink = ink_box_outside(without, per_pt, (0, 0, 0, 0))
    if plain_ink is None or not overlaps(plain_ink, block):
        fault("title block", f"the test has no teeth: the centred drawing {plain_ink} misses the block {block}")

    # The same sheet as a PNG.
    png = os.path.join(work, "blocked.png")
    run(mxdimport, "--quiet", drawing, "-o", png, "--size", "1200", *options, "--title-block")
    with Image.open(png) as image:
        picture = image.convert("L")
    if abs(picture.size[1] - round(1200 * height / width)) > 1:
        fault("PNG", f"{picture.size} is not the A3 sheet's shape")
    png_per_pt = picture.size[0] / width
    corner = picture.crop(tuple(round(v * png_per_pt) for v in block))
    if sum(1 for v in corner.getdata() if v < 200) < 100:
        fault("PNG", "no block in the sheet's corner")
    png_ink = ink_box_outside(picture, png_per_pt, frame)
    if png_ink is None or overlaps(png_ink, gap):
        fault("PNG", f"the drawing's ink {png_ink} is not clear of the block {block}")

    # Long titles: smaller, then at the least size and cut.
    nominal = title_words(words, block)
    if not nominal:
        fault("title", "no title found")
        return
    nominal_height = nominal[0][4] - nominal[0][2]
    field_right = block[0] + TITLE_FIELD_MM * POINTS_PER_MM
    long_title = "Mounting plate for the gearbox of the left-hand conveyor"
    very_long = " ".join(["Mounting plate for the gearbox"] * 10)
    for title, cut in ((long_title, False), (very_long, True)):
        pdf = os.path.join(work, "titled.pdf")
        r = run(mxdimport, "--quiet", drawing, "-o", pdf, *options, "--title-block", "--title", title)
        if r.returncode != 0:
            fault("title", f"exit {r.returncode}: {r.stderr.strip()}")
            continue
        shown = title_words(words_of(pdf), block)
        text = " ".join(w[0] for w in shown)
        ratio = (shown[0][4] - shown[0][2]) / nominal_height if shown else 0
        right = max((w[3] for w in shown), default=0)
        if right > field_right:
            fault("title", f"{title[:20]!r}... reaches {right:.1f} pt, beyond its field's {field_right:.1f}")
        if not cut and (text != title or not 0.5 < ratio < 0.95):
            fault("title", f"{text!r} at {ratio:.2f} of the size: not the whole title made smaller")
        if cut and (not text.endswith(ELLIPSIS) or not title.startswith(text[:-1].rstrip()) or abs(ratio - 0.5) > 0.02):
            fault("title", f"{text!r} at {ratio:.2f} of the size: not cut at half size with an ellipsis")


def check_scale_label(mxdimport, drawing, work):
    pdf = os.path.join(work, "label.pdf")
    r = run(mxdimport, "--quiet", drawing, "-o", pdf, "--paper", "A4", "--scale", "1:1", "--scale-label")
    if r.returncode != 0:
        fault("scale label", f"exit {r.returncode}: {r.stderr.strip()}")
        return
    words = words_of(pdf)
    label = [w for w in words if w[0] in ("Scale", "1:1")]
    if [w[0] for w in label] != ["Scale", "1:1"]:
        fault("scale label", f"pdftotext finds {[w[0] for w in words]}")
        return
    box = (label[0][1], min(w[2] for w in label), label[1][3], max(w[4] for w in label))
    image, per_pt = render(pdf, work)
    ink = ink_box_outside(image, per_pt, grown(box, 1))
    if ink is None or box[1] < ink[3]:
        fault("scale label", f"the label {box} is not under the drawing's ink {ink}")
    elif abs((box[0] + box[2]) / 2 - (ink[0] + ink[2]) / 2) > 2 * POINTS_PER_MM:
        fault("scale label", f"the label {box} is not in the middle under the drawing {ink}")


def main(argv):
    if len(argv) != 4:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    if Image is None or not all(shutil.which(t) for t in ("pdftotext", "pdftoppm", "pdfinfo")):
        print("check_sheet.py: needs poppler's tools and Pillow", file=sys.stderr)
        return 77
    mxdimport, drawing, work = argv[1:]
    os.makedirs(work, exist_ok=True)
    version = run(mxdimport, "--version").stdout.split("\n")[0].split()[-1]
    check_loop(mxdimport, drawing, work)
    check_title_block(mxdimport, drawing, work, version)
    check_scale_label(mxdimport, drawing, work)
    for line in faults:
        print(line, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
