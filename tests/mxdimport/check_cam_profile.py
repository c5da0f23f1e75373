#!/usr/bin/python3
"""Checks the cam profile's DXF and the contour report as the clients read them.

usage: check_cam_profile.py MXDIMPORT PLATE.mxd BROKEN.mxd PARTS.mxd SYNTHETIC.mxd OUTDIR

Each drawing is written as DXF R12 and 2000 in the cam profile, and as the
JSON model with the contour report (--contours). ezdxf reads the DXF and
audits it; its own bulge arithmetic (ezdxf.math.bulge_to_arc) gives each
closed polyline's area and length, which must match, within 1e-6 relative,
what the model's own pieces give: the lines and arcs the report names for
that contour, taken the way round it says. Every closed contour of the
report is a closed polyline of the DXF and every open chain an open one;
the direction a polyline runs is the one the report gives (outer contours
anticlockwise, those inside clockwise).

The sample plate: its outline is one closed contour, anticlockwise, the
slot and the bore inside it clockwise; the chain-line pitch circle and
centre lines, the texts and the dimensions are not in the DXF; the holes
are POINTs on DRILL_6.6 and DRILL_5.5 (DRILL_6_6, DRILL_5_5 in R12) at
their centres, with their circles, and --holes points and circles give
only the one or the other. The broken plate: two open chains whose gaps
are 0.5 and 0.02. A layer map renames layers and gives their colour. A
file that does not read still has its summary with --contours.

LibreCAD's dxf2pdf (under xvfb-run) opens the R12 and 2000 files of the
plate and prints no warning.

Exit status 0 when all holds, 1 after listing what does not, 77 when ezdxf
is not installed.
"""

import json
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

try:
    import ezdxf
    from ezdxf.math import bulge_to_arc
except ImportError:  # pragma: no cover - depends on the machine
    print("ezdxf is not installed")
    sys.exit(77)

TWO_PI = 2 * math.pi


def run(mxdimport, *args):
    return subprocess.run([mxdimport, "-q", *args], capture_output=True, text=True)


def relative(a, b):
    return abs(a - b) <= 1e-6 * max(abs(b), 1e-9)


def sweep_of(arc):
    sweep = arc["end_angle"] - arc["start_angle"]
    if sweep >= TWO_PI:
        return TWO_PI
    if sweep <= 0:
        sweep = math.fmod(sweep, TWO_PI) + TWO_PI
    return min(sweep, TWO_PI)


def piece_measure(curve, reversed_):
    """(twice the signed area it sweeps about the origin, its length), as run."""
    kind = curve["type"]
    if kind == "line":
        (x0, y0, _), (x1, y1, _) = curve["start"], curve["end"]
        a = x0 * y1 - x1 * y0
        l = math.hypot(x1 - x0, y1 - y0)
    elif kind == "polyline":
        pts = curve["points"]
        a = sum(p[0] * q[1] - q[0] * p[1] for p, q in zip(pts, pts[1:]))
        l = sum(math.hypot(q[0] - p[0], q[1] - p[1]) for p, q in zip(pts, pts[1:]))
    else:
        cx, cy, _ = curve["centre"]
        r = curve["radius"]
        if kind == "circle":
            t0, sweep = 0.0, TWO_PI
        else:
            t0, sweep = curve["start_angle"], sweep_of(curve)
        t1 = t0 + sweep
        a = cx * r * (math.sin(t1) - math.sin(t0)) - cy * r * (math.cos(t1) - math.cos(t0)) + r * r * sweep
        l = r * sweep
    return (-a if reversed_ else a), l


def model_measure(items, pieces):
    area2, length = 0.0, 0.0
    for p in pieces:
        a, l = piece_measure(items[p["item"]]["curve"], p["reversed"])
        area2 += a
        length += l
    return area2 / 2, length


def dxf_vertices(e):
    if e.dxftype() == "LWPOLYLINE":
        return [(x, y, b) for x, y, _, _, b in e.get_points("xyseb")], e.closed
    return [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices], e.is_closed


def dxf_measure(vertices, closed):
    """Area (signed) and length of a polyline with bulges, by ezdxf's arcs."""
    area2, length = 0.0, 0.0
    n = len(vertices)
    for i in range(n if closed else n - 1):
        x0, y0, b = vertices[i]
        x1, y1, _ = vertices[(i + 1) % n]
        area2 += x0 * y1 - x1 * y0
        if b == 0:
            length += math.hypot(x1 - x0, y1 - y0)
            continue
        centre, start, end, radius = bulge_to_arc((x0, y0), (x1, y1), b)
        sweep = (end - start) % TWO_PI
        # ezdxf's arc runs anticlockwise from start to end: a negative bulge
        # gives it from the far end.
        if b > 0:
            t0, t1 = start, start + sweep
        else:
            t0, t1 = start + sweep, start
        cx, cy = centre.x, centre.y
        chord_part = x0 * y1 - x1 * y0
        arc_part = (cx * radius * (math.sin(t1) - math.sin(t0)) - cy * radius * (math.cos(t1) - math.cos(t0))
                    + radius * radius * (t1 - t0))
        area2 += arc_part - chord_part
        length += radius * sweep
    return area2 / 2, length


def audit_clean(doc, name):
    auditor = doc.audit()
    check(not auditor.errors and not auditor.fixes, f"{name}: ezdxf audit: {auditor.errors} {auditor.fixes}")


def check_drawing(mxdimport, path, outdir, name):
    json_path = os.path.join(outdir, name + ".json")
    result = run(mxdimport, path, "--contours", "-o", json_path)
    check(result.returncode == 0, f"{name}: --contours -o JSON: {result.stderr}")
    model = json.load(open(json_path, encoding="utf-8"))
    items = model["items"]
    report = model["contours"]
    docs = {}
    for version in ("12", "2000"):
        dxf_path = os.path.join(outdir, f"{name}-cam{version}.dxf")
        result = run(mxdimport, path, "--dxf-profile", "cam", "--dxf-version", version, "-o", dxf_path)
        check(result.returncode == 0, f"{name}: cam DXF {version}: {result.stderr}")
        doc = ezdxf.readfile(dxf_path)
        audit_clean(doc, f"{name} R{version}")
        docs[version] = doc
        polylines = [e for e in doc.modelspace() if e.dxftype() in ("LWPOLYLINE", "POLYLINE")]
        check(all(e.dxftype() == ("LWPOLYLINE" if version == "2000" else "POLYLINE") for e in polylines),
              f"{name} R{version}: contours are {'LWPOLYLINE' if version == '2000' else 'POLYLINE'}")
        closed = {}
        num_open = 0
        for e in polylines:
            vertices, is_closed = dxf_vertices(e)
            if is_closed:
                closed.setdefault((e.dxf.layer, round(vertices[0][0], 6), round(vertices[0][1], 6)), []).append(vertices)
            else:
                num_open += 1
        num_closed = sum(len(v) for v in closed.values())
        want_closed = sum(len(l["closed"]) for l in report["layers"])
        want_open = sum(len(l["open"]) for l in report["layers"])
        check(num_closed == want_closed, f"{name} R{version}: {num_closed} closed polylines, the report has {want_closed}")
        check(num_open == want_open, f"{name} R{version}: {num_open} open polylines, the report has {want_open}")
        for layer in report["layers"]:
            layer_name = layer["layer"]["name"].upper() if layer["layer"] else "0"
            for c in layer["closed"]:
                key = (layer_name, round(c["start"][0], 6), round(c["start"][1], 6))
                found = closed.get(key, [])
                check(len(found) >= 1, f"{name} R{version}: no closed polyline from {key}")
                if not found:
                    continue
                area, length = dxf_measure(found.pop(0), True)
                want_area, want_length = model_measure(items, c["pieces"])
                where = f"{name} R{version}: contour from {key}"
                check(relative(abs(area), abs(want_area)), f"{where}: area {area}, the pieces give {want_area}")
                check(relative(length, want_length), f"{where}: length {length}, the pieces give {want_length}")
                check(relative(area, c["area"] if c["direction"] == "anticlockwise" else -c["area"]),
                      f"{where}: runs {'anticlockwise' if area > 0 else 'clockwise'}, the report says {c['direction']}")
                check((area > 0) == (c["depth"] % 2 == 0), f"{where}: depth {c['depth']} runs the wrong way")
    return model, docs


def check_plate(mxdimport, model, docs, plate, outdir):
    report = model["contours"]
    layers = {l["layer"]["name"]: l for l in report["layers"] if l["layer"]}
    check(set(layers) == {"OUTLINE"}, f"plate: contour layers {sorted(layers)}, not only OUTLINE")
    outline = layers.get("OUTLINE", {"closed": [], "open": []})
    check(len(outline["closed"]) == 3 and not outline["open"], "plate: three closed contours and none open")
    if len(outline["closed"]) == 3:
        outer = max(outline["closed"], key=lambda c: c["area"])
        check(outer["direction"] == "anticlockwise" and outer["depth"] == 0, "plate: the outline runs anticlockwise")
        check(outer["num_pieces"] == 8, "plate: the outline is its eight pieces")
        for c in outline["closed"]:
            if c is not outer:
                check(c["direction"] == "clockwise" and c["depth"] == 1,
                      f"plate: the contour from {c['start']} inside runs clockwise")
    holes = [i for i in model["items"] if i["kind"] == "curve" and "_Hole_" in i["attributes"].get("name", "")]
    for version, doc in docs.items():
        msp = doc.modelspace()
        kinds = {e.dxftype() for e in msp}
        check(kinds == {"POLYLINE" if version == "12" else "LWPOLYLINE", "POINT", "CIRCLE"},
              f"plate R{version}: entities {sorted(kinds)}")
        layer_names = {e.dxf.layer for e in msp}
        check("CENTRE" not in layer_names and "DIMS" not in layer_names and "TEXT" not in layer_names,
              f"plate R{version}: centre lines, dimensions or texts written: {sorted(layer_names)}")
        points = [e for e in msp if e.dxftype() == "POINT"]
        check(len(points) == len(holes), f"plate R{version}: {len(points)} drill points for {len(holes)} holes")
        for hole in holes:
            d = round(2 * hole["curve"]["radius"], 3)
            layer = "DRILL_" + (format(d, "g") if version == "2000" else format(d, "g").replace(".", "_"))
            cx, cy, _ = hole["curve"]["centre"]
            at = [p for p in points if p.dxf.layer == layer and math.isclose(p.dxf.location.x, cx)
                  and math.isclose(p.dxf.location.y, cy)]
            check(len(at) == 1, f"plate R{version}: no POINT on {layer} at ({cx}, {cy})")
        circles = [e for e in msp if e.dxftype() == "CIRCLE"]
        check(len(circles) == len(holes), f"plate R{version}: {len(circles)} hole circles for {len(holes)} holes")
    for holes_option, want in (("points", {"POINT"}), ("circles", {"CIRCLE"})):
        path = os.path.join(outdir, f"plate-holes-{holes_option}.dxf")
        result = run(mxdimport, plate, "--dxf-profile", "cam", "--holes", holes_option, "--dxf-version", "2000", "-o", path)
        check(result.returncode == 0, f"plate --holes {holes_option}: {result.stderr}")
        kinds = {e.dxftype() for e in ezdxf.readfile(path).modelspace()} - {"LWPOLYLINE"}
        check(kinds == want, f"plate --holes {holes_option}: {sorted(kinds)}")
    # A layer map: the outline to a tool's layer with its colour, the holes'
    # layer kept apart from the drill points.
    map_path = os.path.join(outdir, "tools.csv")
    with open(map_path, "w", encoding="utf-8") as f:
        f.write('OUTLINE,Contour 6mm,1\r\n2,"HOLES",3\r\n"99",NOWHERE\r\n')
    path = os.path.join(outdir, "plate-mapped.dxf")
    result = run(mxdimport, plate, "--dxf-profile", "cam", "--dxf-version", "2000", "--layer-map", map_path, "-o", path)
    check(result.returncode == 0, f"plate --layer-map: {result.stderr}")
    check("layer map line 3: no layer named '99' in the drawing" in result.stderr,
          f"plate --layer-map: the unknown layer is not named: {result.stderr!r}")
    doc = ezdxf.readfile(path)
    audit_clean(doc, "plate --layer-map")
    contour_layers = {e.dxf.layer for e in doc.modelspace() if e.dxftype() == "LWPOLYLINE"}
    check(contour_layers == {"Contour 6mm"}, f"plate --layer-map: contours on {sorted(contour_layers)}")
    check(doc.layers.has_entry("Contour 6mm") and doc.layers.get("Contour 6mm").color == 1,
          "plate --layer-map: the layer's colour is the map's")


def check_broken(model):
    layers = model["contours"]["layers"]
    outline = [l for l in layers if l["layer"] and l["layer"]["name"] == "OUTLINE"]
    check(len(outline) == 1, "broken plate: no OUTLINE in the report")
    if not outline:
        return
    gaps = sorted(round(g["size"], 9) for o in outline[0]["open"] for g in o["gaps"])
    check(gaps == [0.02, 0.02, 0.5, 0.5], f"broken plate: gaps {gaps}, not 0.02 and 0.5 at both sides")


def check_librecad(docs_paths):
    if shutil.which("librecad") is None or shutil.which("xvfb-run") is None:
        print("LibreCAD or xvfb-run is not installed: its check is left out")
        return
    for path in docs_paths:
        # dxf2pdf writes NAME.pdf beside NAME.dxf.
        pdf = path[:-4] + ".pdf"
        if os.path.exists(pdf):
            os.remove(pdf)
        result = subprocess.run(["xvfb-run", "-a", "librecad", "dxf2pdf", path], capture_output=True, text=True,
                                timeout=300)
        said = [line for line in (result.stdout + result.stderr).splitlines()
                if "warn" in line.lower() or "invalid" in line.lower() or "error" in line.lower()]
        check(result.returncode == 0 and os.path.exists(pdf) and os.path.getsize(pdf) > 0 and not said,
              f"LibreCAD dxf2pdf {os.path.basename(path)}: {result.returncode} {said}")


def main():
    if len(sys.argv) != 7:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    mxdimport, plate, broken, parts, synthetic, outdir = sys.argv[1:]
    os.makedirs(outdir, exist_ok=True)
    model, docs = check_drawing(mxdimport, plate, outdir, "plate")
    check_plate(mxdimport, model, docs, plate, outdir)
    model, _ = check_drawing(mxdimport, broken, outdir, "broken-plate")
    check_broken(model)
    check_drawing(mxdimport, parts, outdir, "parts")
    check_drawing(mxdimport, synthetic, outdir, "synthetic")
    check_librecad([os.path.join(outdir, "plate-cam12.dxf"), os.path.join(outdir, "plate-cam2000.dxf")])
    # A file that does not read still gets its summary, as without --contours.
    not_a_drawing = os.path.join(outdir, "not-a-drawing.mxd")
    with open(not_a_drawing, "w") as f:
        f.write("not a drawing")
    result = run(mxdimport, not_a_drawing, "--contours")
    check(result.returncode == 1 and "read: no" in result.stdout,
          f"--contours on a file that does not read: {result.returncode} {result.stdout!r}")
    finish()


main()
