#!/usr/bin/env python3
"""`-` as the input of the built mxdimport and mxdinfo, as a shell gives it:
a drawing piped in or redirected from a file reads as from its name, a
terminal is refused, a run killed in the middle of a read leaves no file
anywhere, a PDF's date stays reproducible, and a stream is bounded.

    check_standard_input.py MXDIMPORT MXDINFO SAMPLE.mxd
"""
import json
import os
import pty
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

mxdimport, mxdinfo, sample = sys.argv[1], sys.argv[2], sys.argv[3]
with open(sample, "rb") as f:
    drawing = f.read()
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def run(program, *args, env=None):
    done = subprocess.run([program, *args], capture_output=True, env=env)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def run_piped(program, *args, env=None):
    """`cat SAMPLE | PROGRAM ARGS`."""
    cat = subprocess.Popen(["cat", sample], stdout=subprocess.PIPE)
    done = subprocess.run([program, *args], stdin=cat.stdout, capture_output=True, env=env)
    cat.stdout.close()
    cat.wait()
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def run_redirected(program, *args, env=None, path=sample):
    """`PROGRAM ARGS < PATH`."""
    with open(path, "rb") as f:
        done = subprocess.run([program, *args], stdin=f, capture_output=True, env=env)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


with tempfile.TemporaryDirectory() as work:
    at = lambda name: os.path.join(work, name)

    # The model from a pipe and from a redirect is the file's, but for its input.
    by_name = json.loads(subprocess.run([mxdimport, "--quiet", "-o", "-", sample], capture_output=True).stdout)
    for how, go in (("piped", run_piped), ("redirected", run_redirected)):
        status, out, err = go(mxdimport, "--quiet", "-", "-o", at(how + ".json"))
        check(status == 0 and err == "" and out == b"", f"{how}: exit 0, nothing said, got {status} {err!r}")
        if status == 0:
            with open(at(how + ".json"), encoding="utf-8") as f:
                model = json.load(f)
            check(model["input"] == "-", f"{how}: the model's input is -, got {model['input']!r}")
            check(dict(model, input=sample) == by_name, f"{how}: the model is the file's")
        status, out, err = go(mxdimport, "-")
        check(status == 0 and out.startswith(b"input: -\nread: yes\n"), f"{how}: the summary names -, got {out[:40]!r}")
        # The channel's messages still on standard error, once each, after the input's name.
        check(err == "mxdimport: -: Unsupported figure type (HATCHLINE)\n", f"{how}: the plug-in's messages, got {err!r}")

        status, out, err = go(mxdinfo, "--json", "-")
        report = json.loads(out) if status == 0 else {}
        check(status == 0 and report.get("file") == "-" and report.get("read") is True,
              f"mxdinfo {how}: reads -, got {status} {err!r}")
        status, text, err = go(mxdinfo, "-")
        first = text.decode().split("\n", 1)[0]
        want = "-: a stream (its size is not known)" if how == "piped" else f"-: {len(drawing)} bytes"
        check(status == 0 and first == want, f"mxdinfo {how}: {want!r}, got {first!r}")
    by_name_report = json.loads(subprocess.run([mxdinfo, "--json", sample], capture_output=True).stdout)
    status, out, err = run_redirected(mxdinfo, "--json", "-")
    check(dict(json.loads(out), file=sample) == by_name_report, "mxdinfo < FILE: the report is the file's")

    # A file the user gave by redirection is read from where it stands,
    # by the descriptor the shell opened, never again by a name.
    with open(at("behind.mxd"), "wb") as f:
        f.write(b"x" * 100 + drawing)
    with open(at("behind.mxd"), "rb") as f:
        f.seek(100)
        done = subprocess.run([mxdimport, "--quiet", "-", "-o", "-"], stdin=f, capture_output=True)
    check(done.returncode == 0 and dict(json.loads(done.stdout), input=sample) == by_name,
          f"< FILE past its start: read from where it stands, got {done.returncode} {done.stderr!r}")

    # Standard input in a batch or for a thumbnail is a usage error (which
    # a thumbnailer's caller sees as not made, 1).
    for args, want in ((("-d", at("out"), "-"), 2), (("-d", at("out"), sample, "-"), 2),
                       (("--thumbnail", "64", "-", at("t.png")), 1)):
        status, out, err = run_piped(mxdimport, *args)
        check(status == want and err.startswith("mxdimport: ") and "standard input" in err and out == b"",
              f"{args}: a usage error about standard input, got {status} {err!r}")
    check(not os.path.exists(at("out")) and not os.path.exists(at("t.png")), "the usage errors wrote nothing")

    # A terminal on standard input: nobody types a drawing in.
    for program in (mxdimport, mxdinfo):
        name = os.path.basename(program)
        leader, follower = pty.openpty()
        done = subprocess.run([program, "-"], stdin=follower, capture_output=True, timeout=30)
        os.close(follower)
        os.close(leader)
        lines = done.stderr.decode().splitlines()
        check(done.returncode == 2 and done.stdout == b"" and lines and lines[0].startswith(
            f"{name}: standard input is a terminal: pipe a drawing into it, or give a file name"),
              f"{name} - on a terminal: a usage error, got {done.returncode} {done.stderr!r}")

    # The PDF's date: the file's time when standard input is a file,
    # SOURCE_DATE_EPOCH or else 0 for a stream; the same bytes every time.
    dated = at("dated.mxd")
    shutil.copyfile(sample, dated)
    os.utime(dated, (1704164645, 1704164645))  # 2024-01-02 03:04:05 UTC
    plain = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    epoch = dict(plain, SOURCE_DATE_EPOCH="1700000000")  # 2023-11-14 22:13:20 UTC
    cases = (
        ("redirected", lambda pdf, env: run_redirected(mxdimport, "--quiet", "-", "-o", pdf, env=env, path=dated),
         plain, "2024-01-02T03:04:05Z"),
        ("redirected, SOURCE_DATE_EPOCH set", lambda pdf, env: run_redirected(mxdimport, "--quiet", "-", "-o", pdf,
                                                                              env=env, path=dated),
         epoch, "2024-01-02T03:04:05Z"),
        ("piped", lambda pdf, env: run_piped(mxdimport, "--quiet", "-", "-o", pdf, env=env), plain,
         "1970-01-01T00:00:00Z"),
        ("piped, SOURCE_DATE_EPOCH set", lambda pdf, env: run_piped(mxdimport, "--quiet", "-", "-o", pdf, env=env),
         epoch, "2023-11-14T22:13:20Z"),
        ("by name, SOURCE_DATE_EPOCH set", lambda pdf, env: run(mxdimport, "--quiet", dated, "-o", pdf, env=env),
         epoch, "2024-01-02T03:04:05Z"),
        # A FIFO's own time is when it was last written.
        ("a FIFO by name", lambda pdf, env: run_fed(mxdimport, "--quiet", at("drawing.fifo"), "-o", pdf, env=env),
         plain, "1970-01-01T00:00:00Z"),
    )
    os.mkfifo(at("drawing.fifo"))

    def run_fed(program, *args, env=None):
        feeder = subprocess.Popen(["sh", "-c", 'cat "$1" > "$2"', "sh", sample, at("drawing.fifo")])
        result = run(program, *args, env=env)
        feeder.wait(timeout=30)
        return result

    have_pdfinfo = shutil.which("pdfinfo") is not None
    check(have_pdfinfo, "pdfinfo (poppler-utils) is there to read the PDFs' dates")
    for how, go, env, date in cases:
        runs = []
        for n in (1, 2):
            pdf = at(f"date{n}.pdf")
            status, out, err = go(pdf, env)
            check(status == 0, f"PDF {how}: exit 0, got {status} {err!r}")
            with open(pdf, "rb") as f:
                runs.append(f.read())
        check(runs[0] == runs[1], f"PDF {how}: the same bytes twice")
        if have_pdfinfo:
            info = subprocess.run(["pdfinfo", "-isodates", at("date1.pdf")], capture_output=True, text=True).stdout
            seen = [line.split(None, 1)[1] for line in info.splitlines() if line.startswith("CreationDate:")]
            check(seen == [date], f"PDF {how}: created {date}, pdfinfo says {seen}")

    # A stream is bounded by --max-memory: past it the read ends with one
    # line, exit 1, and nothing is written.
    status, out, err = run_piped(mxdimport, "--max-memory", "1", "-", "-o", at("bounded.json"))
    check(status == 1 and err == "mxdimport: -: out of memory (the limit is 1 MB; raise it with --max-memory)\n",
          f"a pipe past --max-memory 1: one line, exit 1, got {status} {err!r}")
    check(not os.path.exists(at("bounded.json")), "a pipe past --max-memory: nothing written")
    status, out, err = run_piped(mxdinfo, "--max-memory", "1", "-")
    check(status == 1 and err == "mxdinfo: -: out of memory (the limit is 1 MB; raise it with --max-memory)\n",
          f"mxdinfo: a pipe past --max-memory 1: one line, exit 1, got {status} {err!r}")

# Killed while it waits for the rest of a slow pipe: no file is left in
# TMPDIR nor beside OUT, and the program holds none open meanwhile, not
# even one without a name (a file unlinked at once shows as "(deleted)").
for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL, None):
    how = sig.name if sig else "not killed"
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TMPDIR=tmp)
        read_end, write_end = os.pipe()
        program = subprocess.Popen([mxdimport, "--quiet", "-", "-o", os.path.join(work, "out.pdf")], stdin=read_end,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        os.close(read_end)
        os.write(write_end, drawing[:len(drawing) // 2])
        time.sleep(0.5)
        check(program.poll() is None, f"{how}: the program waits for the rest of the pipe")
        held = []
        for fd in os.listdir(f"/proc/{program.pid}/fd"):
            try:
                target = os.readlink(f"/proc/{program.pid}/fd/{fd}")
                # /proc/self/statm: what the watch of a stream reads its memory from
                if stat.S_ISREG(os.stat(f"/proc/{program.pid}/fd/{fd}").st_mode) and not target.startswith("/proc/"):
                    held.append(target)
            except OSError:
                continue
        check(held == [], f"{how}: no file open while it reads standard input, got {held}")
        if sig:
            program.send_signal(sig)
        else:
            os.write(write_end, drawing[len(drawing) // 2:])
        os.close(write_end)
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        want = -sig if sig else 0
        check(program.returncode == want, f"{how}: ends with {want}, got {program.returncode}")
        check(os.listdir(tmp) == [], f"{how}: TMPDIR stays empty, got {os.listdir(tmp)}")
        left = sorted(os.listdir(work))
        check(left == ([] if sig else ["out.pdf"]), f"{how}: beside OUT, got {left}")
        program.stdout.close()
        program.stderr.close()

finish()
