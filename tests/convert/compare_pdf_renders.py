#!/usr/bin/python3
"""Compares what poppler draws of two PDFs: the same within anti-aliasing.

usage: compare_pdf_renders.py REFERENCE.pdf NEW.pdf [--dpi N] [--most FRACTION]

Both are drawn by pdftoppm in grey at the same resolution (default 100
dots an inch), page by page. A pixel is ink when it is darker than half
way. Each picture's ink is grown by one pixel every way (a 3 x 3
dilation); an ink pixel of one picture that the other's grown ink does not
cover differs. The measure is the differing pixels over the pixels that
are ink in either picture; it must be at most FRACTION (default 0.002).
Anti-aliasing and rounding move an edge by a pixel at most, which the
dilation absorbs; a line, a text or an arc out of place shows.

Exit status 0 when every page is within it, 1 when one is not (or the
page counts or sizes differ), 2 for a usage error, 77 when poppler is not
installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def render(pdf, dpi, folder, name):
    prefix = os.path.join(folder, name)
    subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), pdf, prefix], check=True)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.startswith(name + "-"))


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P5" or int(fields[3]) != 255:
        raise ValueError(path + ": not an 8-bit PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:at + width * height]
    # Each row's ink as the bits of one integer: the dilation is then shifts.
    ink = bytes(1 if p < 128 else 0 for p in range(256))
    rows = []
    for y in range(height):
        row = pixels[y * width:(y + 1) * width].translate(ink)
        rows.append(int.from_bytes(row, "little"))
    return width, height, rows


def grown(rows, width):
    mask = (1 << (8 * width)) - 1
    wide = [(r | (r << 8) | (r >> 8)) & mask for r in rows]
    out = []
    for y in range(len(wide)):
        r = wide[y]
        if y > 0:
            r |= wide[y - 1]
        if y + 1 < len(wide):
            r |= wide[y + 1]
        out.append(r)
    return out


def bits(n):
    return bin(n).count("1")


def compare(reference, new):
    wa, ha, a = read_pgm(reference)
    wb, hb, b = read_pgm(new)
    if (wa, ha) != (wb, hb):
        return None, "sizes differ: %dx%d against %dx%d" % (wa, ha, wb, hb)
    ga, gb = grown(a, wa), grown(b, wb)
    differing = ink = 0
    for y in range(ha):
        differing += bits((a[y] & ~gb[y]) | (b[y] & ~ga[y]))
        ink += bits(a[y] | b[y])
    return (differing / ink if ink else 0.0), "%d of %d ink pixels differ" % (differing, ink)


def main(args):
    dpi, most, files = 100, 0.002, []
    i = 0
    while i < len(args):
        if args[i] == "--dpi" and i + 1 < len(args):
            dpi = int(args[i + 1])
            i += 2
        elif args[i] == "--most" and i + 1 < len(args):
            most = float(args[i + 1])
            i += 2
        else:
            files.append(args[i])
            i += 1
    if len(files) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    if shutil.which("pdftoppm") is None:
        print("compare_pdf_renders: pdftoppm (poppler-utils) is not installed", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as folder:
        old_pages = render(files[0], dpi, folder, "reference")
        new_pages = render(files[1], dpi, folder, "new")
        if len(old_pages) != len(new_pages):
            print("%d pages against %d" % (len(old_pages), len(new_pages)))
            return 1
        worst = 0.0
        for n, (old, new) in enumerate(zip(old_pages, new_pages), 1):
            fraction, what = compare(old, new)
            if fraction is None:
                print("page %d: %s" % (n, what))
                return 1
            print("page %d: %s after a 1-pixel dilation: %.5f of the ink" % (n, what, fraction))
            worst = max(worst, fraction)
    return 0 if worst <= most else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
