#!/usr/bin/python3
"""Makes docs/plate-drawing-dxf.png and docs/plate-cam-dxf.png, the README's
pictures of the sample's DXF in the drawing and the cam profile, as ezdxf's
drawing add-on draws them with matplotlib; on the cam profile an arrow on
each closed polyline shows which way it runs.

usage: docs/cam_pictures.py MXDIMPORT examples/plate.mxd docs/
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.math import bulge_to_arc  # noqa: E402


def draw(dxf, png, arrows):
    doc = ezdxf.readfile(dxf)
    fig = plt.figure(figsize=(6, 4.6))
    ax = fig.add_axes([0, 0, 1, 1])
    Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=True)
    if arrows:
        for e in doc.modelspace().query("LWPOLYLINE"):
            if not e.closed:
                continue
            points = e.get_points("xyb")
            (x0, y0, b), (x1, y1, _) = points[0], points[1 % len(points)]
            if b:
                centre, start, end, radius = bulge_to_arc((x0, y0), (x1, y1), b)
                mid = (start + end) / 2 if b > 0 else (start + end) / 2 + math.pi
                mx, my = centre.x + radius * math.cos(mid), centre.y + radius * math.sin(mid)
                tx, ty = (-math.sin(mid), math.cos(mid)) if b > 0 else (math.sin(mid), -math.cos(mid))
            else:
                mx, my = (x0 + x1) / 2, (y0 + y1) / 2
                length = math.hypot(x1 - x0, y1 - y0)
                tx, ty = (x1 - x0) / length, (y1 - y0) / length
            ax.annotate("", xy=(mx + 3 * tx, my + 3 * ty), xytext=(mx - 3 * tx, my - 3 * ty),
                        arrowprops=dict(arrowstyle="-|>", color="#0060FF", lw=1.5, mutation_scale=14))
    fig.savefig(png, dpi=110, facecolor="white")
    plt.close(fig)


def main():
    mxdimport, plate, outdir = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        drawing = os.path.join(work, "drawing.dxf")
        cam = os.path.join(work, "cam.dxf")
        subprocess.run([mxdimport, "-q", plate, "--dxf-version", "2000", "-o", drawing], check=True)
        subprocess.run([mxdimport, "-q", plate, "--dxf-version", "2000", "--dxf-profile", "cam", "-o", cam], check=True)
        draw(drawing, os.path.join(outdir, "plate-drawing-dxf.png"), False)
        draw(cam, os.path.join(outdir, "plate-cam-dxf.png"), True)


main()
