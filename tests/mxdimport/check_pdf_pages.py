#!/usr/bin/python3
"""The PDF writer as PDF readers see it: qpdf and poppler.

usage: check_pdf_pages.py MXDIMPORT MXDGEN REFERENCE_DIR CALIBRATION.mxd PLATE.mxd OUTDIR

- Drawn as cairo drew them: the sample (fit page; on A3 with its title
  block; mono with the scale label) and the calibration drawing, rendered
  by pdftoppm beside the cairo PDFs in REFERENCE_DIR (written by the build
  before this writer, from the same inputs dated 2024-01-02 03:04:05 UTC),
  the same within anti-aliasing (compare_pdf_renders.py: at most 0.2 % of
  the ink differs after a 1-pixel dilation).
- qpdf --check finds nothing; pdffonts lists the fonts embedded as
  subsets with their ToUnicode maps; pdftotext copies the texts; the same
  input gives the same bytes, on one thread or eight.
- Several inputs with -o OUT.pdf: a page each in input order, each the
  page of its own PDF (pdfinfo), an unreadable input left out with its
  reason and exit 1; the same pages gathered by a batch with --one-pdf,
  and again on each run with --update.
  Several inputs without a PDF -o stay a usage error.
- A character the font lacks: drawn as .notdef with one warning.
- No DejaVu font (the test's font folder is empty): PDF and PNG refused,
  naming fonts-dejavu-core, nothing written.

Exit status 0 when all holds, 1 after listing what does not, 77 when qpdf
or poppler is not installed.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "convert"))
import compare_pdf_renders  # noqa: E402

FIXED_DATE = "2024-01-02 03:04:05 UTC"
faults = []


def fault(what):
    faults.append(what)
    print("FAULT: " + what)


def run(args, env=None):
    return subprocess.run(args, capture_output=True, text=True, env=env)


def page_sizes(pdf):
    info = run(["pdfinfo", "-f", "1", "-l", "1000", pdf]).stdout
    return [m.group(1) for m in re.finditer(r"^Page +\d+ size: +(.*?) pts", info, re.M)]


def qpdf_clean(pdf):
    r = run(["qpdf", "--check", pdf])
    if r.returncode != 0 or "No syntax or stream encoding errors found" not in r.stdout:
        fault(f"qpdf --check {pdf}: {r.stdout.strip()} {r.stderr.strip()}")


def rendered_alike(reference, new):
    with compare_pdf_renders.tempfile.TemporaryDirectory() as folder:
        old_pages = compare_pdf_renders.render(reference, 100, folder, "reference")
        new_pages = compare_pdf_renders.render(new, 100, folder, "new")
        if len(old_pages) != len(new_pages):
            fault(f"{new}: {len(new_pages)} pages, the cairo PDF {len(old_pages)}")
            return
        for old, page in zip(old_pages, new_pages):
            fraction, what = compare_pdf_renders.compare(old, page)
            print(f"{os.path.basename(new)}: {what} after a 1-pixel dilation ({fraction if fraction is not None else 1:.5f})")
            if fraction is None or fraction > 0.002:
                fault(f"{new} is not drawn as the cairo PDF: {what}")


def main(args):
    if len(args) != 6:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    mxdimport, mxdgen, references, calibration, plate, out = args
    for tool in ("qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdftoppm"):
        if shutil.which(tool) is None:
            print(f"check_pdf_pages: {tool} is not installed", file=sys.stderr)
            return 77
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    inputs = {}
    for name, source in (("plate", plate), ("calibration", calibration)):
        inputs[name] = os.path.join(out, name + ".mxd")
        shutil.copyfile(source, inputs[name])
        subprocess.run(["touch", "-d", FIXED_DATE, inputs[name]], check=True)

    # Drawn as cairo drew them.
    cases = [("plate", "plate", []),
             ("plate-a3-title-block", "plate", ["--paper", "A4,A3", "--scale", "5:1,2:1", "--title-block"]),
             ("plate-mono-label", "plate", ["--mono", "--scale", "1:2", "--scale-label"]),
             ("calibration", "calibration", [])]
    for name, source, options in cases:
        pdf = os.path.join(out, name + ".pdf")
        r = run([mxdimport, "--quiet", inputs[source], "-o", pdf] + options)
        if r.returncode != 0:
            fault(f"{name}: exit {r.returncode}: {r.stderr}")
            continue
        qpdf_clean(pdf)
        rendered_alike(os.path.join(references, name + ".pdf"), pdf)

    # The fonts, the texts, the same bytes.
    sheet = os.path.join(out, "plate-a3-title-block.pdf")
    fonts = run(["pdffonts", sheet]).stdout.splitlines()[2:]
    names = [line.split()[0] for line in fonts]
    if len(fonts) != 2 or not all(re.fullmatch(r"[A-Z]{6}\+DejaVuSans(-Bold)?", n) for n in names):
        fault(f"pdffonts: {fonts}")
    for line in fonts:
        if line.split()[-5:-2] != ["yes", "yes", "yes"]:
            fault(f"pdffonts: not embedded as a subset with its ToUnicode map: {line}")
    text = run(["pdftotext", sheet, "-"]).stdout
    for wanted in ("MOUNTING PLATE, BORE Ø10", "45°", "Scale", "2:1", "A3", "plate.mxd", "2024-01-02 03:04"):
        if wanted not in text:
            fault(f"pdftotext does not find '{wanted}' in {sheet}")
    again = os.path.join(out, "again.pdf")
    for threads in ("1", "8"):
        run([mxdimport, "--quiet", "--threads", threads, inputs["plate"], "-o", again, "--paper", "A4,A3", "--scale",
             "5:1,2:1", "--title-block"])
        if open(again, "rb").read() != open(sheet, "rb").read():
            fault(f"the PDF on {threads} threads is not the same bytes")

    # Several drawings in one PDF.
    synthetic = os.path.join(out, "synthetic.mxd")
    subprocess.run([mxdgen, "synthetic", "400", synthetic, "--seed", "3"], check=True, capture_output=True)
    broken = os.path.join(out, "broken.mxd")
    with open(broken, "wb") as f:
        f.write(b"$mxd$\0" + b"\x01" * 10)
    sheets = ["--paper", "A4,A3,A2,A1,A0", "--scale", "1:1,1:5"]
    drawings = [inputs["plate"], synthetic, inputs["calibration"]]
    singles = []
    for i, d in enumerate(drawings):
        single = os.path.join(out, f"single-{i}.pdf")
        run([mxdimport, "--quiet", d, "-o", single] + sheets)
        singles += page_sizes(single)
    prints = os.path.join(out, "prints.pdf")
    r = run([mxdimport, "--quiet", "-o", prints, drawings[0], broken, drawings[1], drawings[2]] + sheets)
    if r.returncode != 1:
        fault(f"-o prints.pdf with an unreadable input: exit {r.returncode}, not 1")
    reason_lines = [line for line in r.stderr.splitlines() if "cut short" in line]
    if len(reason_lines) != 1 or not reason_lines[0].startswith(f"mxdimport: {broken}: "):
        fault(f"the unreadable input is not named with its reason, as a batch names it: {r.stderr!r}")
    if page_sizes(prints) != singles or len(set(singles)) < 2:
        fault(f"the pages of prints.pdf are {page_sizes(prints)}, its drawings' own {singles}")
    qpdf_clean(prints)
    pages_text = run(["pdftotext", "-f", "1", "-l", "1", prints, "-"]).stdout
    if "MOUNTING PLATE" not in pages_text:
        fault("the first page of prints.pdf is not the sample's")
    r = run([mxdimport, "--quiet", "-o", os.path.join(out, "x.svg"), drawings[0], drawings[1]])
    if r.returncode != 2:
        fault(f"several inputs with -o x.svg: exit {r.returncode}, not 2")

    batch = os.path.join(out, "batch")
    r = run([mxdimport, "--quiet", "-d", batch, "--format", "pdf,svg", "--one-pdf", "all.pdf", drawings[0], broken,
             drawings[1], drawings[2]] + sheets)
    gathered = os.path.join(batch, "all.pdf")
    if r.returncode != 1 or not os.path.exists(gathered):
        fault(f"--one-pdf with an unreadable input: exit {r.returncode}, {r.stdout} {r.stderr}")
    else:
        if page_sizes(gathered) != singles:
            fault(f"the pages of all.pdf are {page_sizes(gathered)}, the batch's PDFs' {singles}")
        if batch + "/all.pdf: 3 pages (1 input without one)" not in r.stdout:
            fault(f"--one-pdf does not say what it gathered: {r.stdout}")
        qpdf_clean(gathered)

    # With --update the book is made again from every input's page, those
    # up to date too, and the manifest does not list it.
    updated = os.path.join(out, "batch-update")
    book = os.path.join(updated, "all.pdf")
    # The second run finds the unreadable input still broken, which --update does not count again.
    for attempt, status in (("first", 1), ("second", 0)):
        r = run([mxdimport, "--quiet", "-d", updated, "--update", "--format", "pdf", "--one-pdf", "all.pdf",
                 drawings[0], broken, drawings[1], drawings[2]] + sheets)
        if r.returncode != status or not os.path.exists(book) or page_sizes(book) != singles:
            fault(f"--one-pdf with --update, {attempt} run: exit {r.returncode}, {r.stdout} {r.stderr}")
    if r.stdout.count(": up to date, ") != 3 or updated + "/all.pdf: 3 pages" not in r.stdout:
        fault(f"the second --update run did not gather the pages found up to date: {r.stdout}")
    if "all.pdf" in open(os.path.join(updated, ".mxdimport-manifest"), encoding="utf-8").read():
        fault("the manifest lists the --one-pdf book")

    # A character the font lacks.
    lacking = os.path.join(out, "lacking.pdf")
    r = run([mxdimport, "--quiet", inputs["plate"], "-o", lacking, "--title-block", "--title", "Plan \u4e2d\u6587"])
    warnings = [line for line in r.stderr.splitlines() if ".notdef" in line]
    if r.returncode != 0 or len(warnings) != 1 or "U+4E2D" not in warnings[0]:
        fault(f"a title the font lacks: exit {r.returncode}, warnings {warnings}")
    if "Plan" not in run(["pdftotext", lacking, "-"]).stdout:
        fault("the title's other characters are not there")

    # No DejaVu font on the system.
    no_fonts = os.path.join(out, "no-fonts")
    os.makedirs(no_fonts)
    env = dict(os.environ, MXD_TEST_FONT_DIR=no_fonts)
    for extension in ("pdf", "png"):
        target = os.path.join(out, "refused." + extension)
        r = run([mxdimport, "--quiet", inputs["plate"], "-o", target], env=env)
        if r.returncode != 1 or "fonts-dejavu-core" not in r.stderr or os.path.exists(target):
            fault(f"{extension} without the font: exit {r.returncode}, {r.stderr!r}")

    if faults:
        print(f"{len(faults)} faults")
        return 1
    print("every PDF check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
