#!/usr/bin/env python3
"""Every broken kind of file, named by its class wherever a user meets it:
mxdimport's line for one file, a batch's result line and JSON report,
mxdinfo's line and JSON for one file, and mxdinfo's verdicts over a folder
with its exit status. The foreign files are real ones, written by
mxdimport itself (PDF, PNG, DXF, SVG) and by Python's zipfile.

    check_broken_files.py MXDIMPORT MXDINFO SAMPLE.mxd
"""
import io
import json
import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

mxdimport, mxdinfo, sample = (os.path.abspath(a) for a in sys.argv[1:4])


def run(program, *args, cwd=None, stdin=None):
    done = subprocess.run([program, *args], capture_output=True, cwd=cwd, stdin=stdin)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


with open(sample, "rb") as f:
    drawing = f.read()
SIZE = len(drawing)
# The sample's header counts 55 figure records, 10 hole positions, 8 text
# strings, 2 fonts and no groups: at least 24,576 + 55 * 64 + 10 * 24 + 8 * 3
# + 2 * 3 bytes, whatever the texts hold.
LEAST = "28,366"
# What the plug-in says of every file it cannot read, on its error channel.
PLUGIN = "This file contains unsupported data and could not be read"


def converted(fmt, folder):
    out = os.path.join(folder, "sample." + fmt)
    status, _, err = run(mxdimport, "--quiet", sample, "-o", out)
    assert status == 0, err
    with open(out, "rb") as f:
        return f.read()


def zipped(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in entries:
            z.writestr(name, text)
    return data.getvalue()


with tempfile.TemporaryDirectory() as work:
    made = os.path.join(work, "made")
    os.mkdir(made)
    odt = io.BytesIO()
    with zipfile.ZipFile(odt, "w") as z:  # the mimetype first and stored, as the format has it
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text", compress_type=zipfile.ZIP_STORED)
        z.writestr("content.xml", "<office:document-content/>", compress_type=zipfile.ZIP_DEFLATED)
    header_text_without_end = bytearray(drawing)
    header_text_without_end[10:270] = b"x" * 260

    # name, bytes, class, what the class says
    cases = [
        ("empty", b"", "empty file", "empty file"),
        ("header-only", drawing[:8192], "cut short", f"cut short: 8,192 of at least {LEAST} bytes"),
        ("renamed-pdf", converted("pdf", made), "not a WinMAX drawing",
         "not a WinMAX drawing (it looks like a PDF document)"),
        ("zip", zipped([("readme.txt", "drawings follow")]), "not a WinMAX drawing",
         "not a WinMAX drawing (it looks like a ZIP archive)"),
        ("docx", zipped([("[Content_Types].xml", "<Types/>" * 40), ("_rels/.rels", "<Relationships/>"),
                         ("word/document.xml", "<w:document/>")]), "not a WinMAX drawing",
         "not a WinMAX drawing (it looks like a DOCX document)"),
        ("odt", odt.getvalue(), "not a WinMAX drawing", "not a WinMAX drawing (it looks like an ODT text document)"),
        ("png", converted("png", made), "not a WinMAX drawing", "not a WinMAX drawing (it looks like a PNG image)"),
        ("random", random.Random(22).randbytes(4096), "not a WinMAX drawing", "not a WinMAX drawing (unknown bytes)"),
        ("dxf-text", converted("dxf", made), "not a WinMAX drawing",
         "not a WinMAX drawing (it looks like a DXF drawing)"),
        ("svg", converted("svg", made), "not a WinMAX drawing", "not a WinMAX drawing (it looks like an SVG image)"),
        ("cut-in-records", drawing[:25000], "cut short", f"cut short: 25,000 of at least {LEAST} bytes"),
        ("wrong-mark", b"$MXD$" + drawing[5:], "damaged", "damaged at byte 0 (0x0): header, mark: not the drawing mark"),
        ("header-text-without-end", bytes(header_text_without_end), "damaged",
         "damaged at byte 10 (0xa): header, header text: a text without its end"),
    ]
    broken = os.path.join(work, "broken")
    os.makedirs(os.path.join(broken, "deeper"))
    paths = {}
    for name, data, _, _ in cases:
        # One beneath, in upper case: the folder walk takes both.
        path = os.path.join("broken", "deeper", name.upper() + ".MXD") if name == "zip" else \
            os.path.join("broken", name + ".mxd")
        with open(os.path.join(work, path), "wb") as f:
            f.write(data)
        paths[name] = path
    with open(os.path.join(broken, "good.mxd"), "wb") as f:
        f.write(drawing)
    with open(os.path.join(broken, "notes.txt"), "w") as f:
        f.write("not a drawing, not named like one\n")

    # mxdinfo --json on each file alone gives the reader's exact message
    # that every line ends with.
    reader = {}
    for name, _, kind, what in cases:
        path = paths[name]
        status, out, err = run(mxdinfo, "--json", path, cwd=work)
        error = json.loads(out)["error"]
        reader[name] = error["message"]
        line = f"{what} (reader: {error['message']})"
        check(status == 1 and error["class"] == kind and error["reason"] == line,
              f"{name}: mxdinfo --json says class {kind!r} and reason {line!r}, got {status} {error}")
        check(err == f"mxdinfo: {path}: {line}\n", f"{name}: mxdinfo --json's one line on stderr, got {err!r}")

        status, out, err = run(mxdinfo, path, cwd=work)
        check(status == 1 and err == f"mxdinfo: {path}: {line}\n" and "\nread fails at byte " in out,
              f"{name}: mxdinfo's report and its line on stderr, got {status} {err!r}")

        # One file: one line, the class first, then what the reader and the
        # plug-in said; no output is made.
        status, out, err = run(mxdimport, path, "-o", "out.dxf", cwd=work)
        one_line = f"mxdimport: {path}: {what} (reader: {error['message']}; the plug-in: {PLUGIN})\n"
        check(status == 1 and err == one_line, f"{name}: mxdimport's line, got {status} {err!r}")
        check(not os.path.exists(os.path.join(work, "out.dxf")), f"{name}: no output for a broken file")

    # A batch over the folder: the class on each result line, and class and
    # reason in the report, read back by Python's json.
    status, out, err = run(mxdimport, "-d", "out", "--quiet", "--report", "report.json", "broken", cwd=work)
    check(status == 1, f"the batch with broken inputs exits 1, got {status}")
    lines = out.splitlines()
    report = json.load(open(os.path.join(work, "report.json")))
    by_input = {entry["path"]: entry for entry in report["inputs"]}
    for name, _, kind, what in cases:
        path = paths[name]
        check(f"{path}: failed: {what}" in lines, f"{name}: the batch's result line, got {out!r}")
        check(f"mxdimport: {path}: {what} (reader: {reader[name]}; the plug-in: {PLUGIN})\n" in err.splitlines(True),
              f"{name}: the batch's line on stderr, got {err!r}")
        entry = by_input.get(path, {})
        check(entry.get("status") == "failed" and entry.get("class") == kind and
              entry.get("reason") == f"{what} (reader: {reader[name]})",
              f"{name}: the report's status, class and reason, got {entry}")
    good = by_input.get("broken/good.mxd", {})
    check(good.get("status") == "ok" and good.get("class") is None and good.get("reason") is None,
          f"a good input has no class or reason, got {good}")

    # mxdinfo over the folder: one verdict per drawing in name order, the
    # uppercase one in its subfolder included and the text file left out.
    status, out, err = run(mxdinfo, "broken", cwd=work)
    expected = sorted(
        [(paths[name], f"{paths[name]}: {what} (reader: {reader[name]})") for name, _, _, what in cases] +
        [("broken/good.mxd", None)])
    verdicts = out.splitlines()
    check(status == 1 and err == "", f"mxdinfo over a folder with broken files exits 1, got {status} {err!r}")
    check(len(verdicts) == len(expected) and [v.split(": ")[0] for v in verdicts] == [p for p, _ in expected],
          f"one verdict per drawing, in name order, got {verdicts}")
    for (path, want), got in zip(expected, verdicts):
        if want is None:
            check(got == f"{path}: ok (55 figure records, 8 layers in use, 10 hole positions, 8 text strings, "
                         f"2 fonts, 0 groups)", f"the good file's verdict, got {got!r}")
        else:
            check(got == want, f"verdict {want!r}, got {got!r}")

    status, out, err = run(mxdinfo, "--json", "broken", paths["empty"], cwd=work)
    objects = json.loads(out)
    check(status == 1 and isinstance(objects, list) and len(objects) == len(expected) + 1,
          f"--json over a folder and a file: an array of one object per file, got {status} {out[:200]!r}")
    check([o["file"] for o in objects] == [p for p, _ in expected] + [paths["empty"]] and
          [o["error"]["class"] if o["error"] else None for o in objects][-1] == "empty file" and
          all(o["read"] == (o["file"] == "broken/good.mxd") for o in objects),
          f"--json: the objects in order, each with its read and error, got {[o['file'] for o in objects]}")

    # Every file read: exit 0; a missing one among them: its verdict, exit 1.
    good_only = os.path.join(work, "good")
    os.makedirs(os.path.join(good_only, "sub"))
    for p in ("a.mxd", "sub/B.Mxd"):
        with open(os.path.join(good_only, p), "wb") as f:
            f.write(drawing)
    os.symlink(broken, os.path.join(good_only, "linked"))  # a linked folder is not entered
    status, out, err = run(mxdinfo, "good", cwd=work)
    check(status == 0 and [line.split(": ")[0] for line in out.splitlines()] == ["good/a.mxd", "good/sub/B.Mxd"],
          f"a folder that reads whole, its link not followed: exit 0, got {status} {out!r}")
    status, out, err = run(mxdinfo, "good/a.mxd", "missing.mxd", cwd=work)
    check(status == 1 and out.splitlines()[-1] == "missing.mxd: cannot read: No such file or directory",
          f"a missing file among several has its verdict, got {status} {out!r}")
    status, out, err = run(mxdinfo, "--records", "good", cwd=work)
    check(status == 2 and out == "" and err.startswith("mxdinfo: --records shows one FILE"),
          f"--records over several without --json is a usage error, got {status} {err!r}")

    # What stands in the way of a drawing beneath a folder is a verdict of
    # its own, and fails the run as a file that does not read does.
    odd = os.path.join(work, "odd")
    os.makedirs(os.path.join(odd, "sub"))
    with open(os.path.join(odd, "a.mxd"), "wb") as f:
        f.write(drawing)
    os.symlink("nowhere.mxd", os.path.join(odd, "gone.mxd"))
    os.symlink("..", os.path.join(odd, "sub", "up"))  # a linked folder: not entered, no loop to tell
    closed = os.geteuid() != 0  # root enters a folder closed to others
    if closed:
        os.makedirs(os.path.join(odd, "locked"))
        with open(os.path.join(odd, "locked", "b.mxd"), "wb") as f:
            f.write(drawing)
        os.chmod(os.path.join(odd, "locked"), 0)
    status, out, err = run(mxdinfo, "odd", cwd=work)
    want = ["odd/a.mxd: ok (55 figure records, 8 layers in use, 10 hole positions, 8 text strings, 2 fonts, 0 groups)",
            "odd/gone.mxd: dangling link to 'nowhere.mxd'"] + \
           (["odd/locked: cannot open the folder: Permission denied"] if closed else [])
    check(status == 1 and out.splitlines() == want and err == "",
          f"a dangling link and a closed folder have their verdicts, got {status} {out!r} {err!r}")
    status, out, err = run(mxdinfo, "--json", "odd", cwd=work)
    objects = json.loads(out)
    gone = [o for o in objects if o["file"] == "odd/gone.mxd"]
    check(status == 1 and len(gone) == 1 and gone[0]["read"] is False and
          gone[0]["error"] == {"class": "cannot open", "message": "dangling link to 'nowhere.mxd'"},
          f"--json: the dangling link's object, got {status} {gone}")
    if closed:
        os.chmod(os.path.join(odd, "locked"), 0o755)

    # Standard input among the operands, a regular file or a pipe.
    with open(os.path.join(work, paths["cut-in-records"]), "rb") as f:
        status, out, err = run(mxdinfo, "good/a.mxd", "-", cwd=work, stdin=f)
    check(status == 1 and out.splitlines()[-1] ==
          f"-: cut short: 25,000 of at least {LEAST} bytes (reader: stream found dead while reading double)",
          f"'-' among several: its verdict, got {status} {out!r}")
    # mxdimport reads standard input once: what the host saw of its start
    # names the class, with no second read for the reader's message.
    for name, kind in (("empty", "empty file"), ("renamed-pdf", "not a WinMAX drawing (it looks like a PDF document)")):
        with open(os.path.join(work, paths[name]), "rb") as f:
            status, out, err = run(mxdimport, "-", "-o", "out.dxf", cwd=work, stdin=f)
        check(status == 1 and err == f"mxdimport: -: {kind} (the plug-in: {PLUGIN})\n",
              f"{name} on standard input: mxdimport's line, got {status} {err!r}")

    # One FILE stays as it was: the report, no verdict line.
    status, out, err = run(mxdinfo, "good/a.mxd", cwd=work)
    check(status == 0 and out.endswith("read: the whole file\n") and err == "", "one FILE: the full report")

    # A stream cannot be read again to see its start: its place is named.
    with open(os.path.join(work, paths["cut-in-records"]), "rb") as f:
        data = f.read()
    done = subprocess.run(["sh", "-c", f"cat | '{mxdinfo}' /dev/stdin"], input=data, capture_output=True)
    check(done.returncode == 1 and done.stderr.decode() ==
          "mxdinfo: /dev/stdin: cut short at byte 25,000: figure record 6 (wx7, LINE), end point "
          "(reader: stream found dead while reading double)\n",
          f"a stream cut short names the place, got {done.returncode} {done.stderr!r}")

finish()
