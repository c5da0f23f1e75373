#!/usr/bin/env python3
"""The built mxdinfo as a user runs it: its help, its usage errors, the
sample drawing, and the sample cut and corrupted, in text and in JSON.

    check_mxdinfo.py MXDINFO SAMPLE.mxd
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

mxdinfo, sample = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402


def run(*args):
    done = subprocess.run([mxdinfo, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


# Help and usage.
status, out, err = run("--help")
check(status == 0 and err == "", "--help exits 0 and writes to stdout only")
for word in ("--records", "--json", "--max-memory", "exit status", "read fails at byte"):
    check(word in out, f"--help mentions {word}")
for args, why in ((("--frobnicate", sample), "unknown option '--frobnicate'"),
                  (("-x", sample), "unknown option '-x'"),
                  ((), "no input file"),
                  (("--json", "--"), "no input file"),
                  (("--records", sample, sample), "--records shows one FILE; with several, give --json too"),
                  (("-", "-"), "standard input ('-') given twice"),
                  (("--max-memory", "0", sample), "--max-memory: '0' is not a number of megabytes (1 to 1099511627776)"),
                  ((sample, "--max-memory"), "option '--max-memory' needs a value (megabytes)"),
                  (("--max-memory=", sample), "option '--max-memory' needs a value (megabytes)"),
                  (("--json=yes", sample), "option '--json' takes no value"),
                  (("--json", "--js", sample), "option '--json' given twice"),
                  (("--max-memory=1", "--max-memory=2", sample), "option '--max-memory' given twice")):
    status, out, err = run(*args)
    check(status == 2, f"{why}: exit 2, got {status}")
    check(err == f"mxdinfo: {why}\nTry 'mxdinfo --help'.\n", f"{why}: message, got {err!r}")
    check(out == "", f"{why}: nothing on stdout")
for args in (("-h",), ("--he",), ("--json", "--help", "--frobnicate")):
    status, out, err = run(*args)
    check(status == 0 and out == run("--help")[1], f"{args}: the help")
status, out, err = run("--version", sample)
check(status == 0 and out.startswith("mxdinfo (velder) ") and err == "", f"--version, got {status} {out!r}")

with tempfile.TemporaryDirectory() as folder:
    missing = os.path.join(folder, "missing.mxd")
    status, out, err = run(missing)
    check(status == 1 and err == f"mxdinfo: cannot read '{missing}': No such file or directory\n",
          f"a missing file says why, got {status} {err!r}")
    status, out, err = run(folder)
    check(status == 0 and out == "" and err == "", f"a folder without drawings has no verdicts, got {status} {err!r}")

    # The sample reads whole.
    status, out, err = run(sample)
    check(status == 0 and out.endswith("read: the whole file\n"), f"the sample reads, got {status}")
    status, out, err = run("--json", "--records", sample)
    check(status == 0, "--json on the sample exits 0")
    for forms in ((sample, "--rec", "--js"), ("--max-memory=512", "--records", sample, "--json"),
                  ("--json", "--max-memory", "512", "--records", "--", sample)):
        check(run(*forms)[:2] == (0, out), f"{forms}: the same report")
    # After --, a name that starts with a dash is the file.
    with open(sample, "rb") as f, open(os.path.join(folder, "-dashed.mxd"), "wb") as g:
        g.write(f.read())
    dashed = subprocess.run([mxdinfo, "--", "-dashed.mxd"], capture_output=True, text=True, cwd=folder)
    check(dashed.returncode == 0 and dashed.stdout.startswith("-dashed.mxd: "),
          f"-- then -dashed.mxd reads it, got {dashed.returncode} {dashed.stderr!r}")
    report = json.loads(out)
    check(report["read"] is True and report["error"] is None, "JSON: read true, no error")
    names = [s["name"] for s in report["sections"]]
    check(names == ["header", "layers", "figure records", "hole positions", "text strings", "fonts", "groups"],
          f"JSON: the seven sections in order, got {names}")
    check(all(a["offset"] + a["size"] == b["offset"] for a, b in zip(report["sections"], report["sections"][1:])),
          "JSON: each section starts where the one before ends")
    check(report["sections"][-1]["offset"] + report["sections"][-1]["size"] == os.path.getsize(sample),
          "JSON: the sample ends with its last section")
    records = report["records"]
    check(len(records) == report["header"]["figure_records"], "JSON: one record per figure record")
    check([r["index"] for r in records] == list(range(len(records))), "JSON: records indexed from 0")
    check(all(r["offset"] == 24576 + 64 * r["index"] for r in records), "JSON: records 64 bytes apart")
    check(all(set(r) >= {"index", "offset", "type", "name", "layer", "record_num", "colour", "style", "width"}
              for r in records), "JSON: every record has its keys")
    check(sum(t["records"] for t in report["types"]) == len(records), "JSON: the types count every record")

    # The sample cut in its seventh record's end point, and with a wrong mark.
    with open(sample, "rb") as f:
        data = f.read()
    cut = os.path.join(folder, "cut.mxd")
    with open(cut, "wb") as f:
        f.write(data[:24576 + 6 * 64 + 16 + 24 + 5])
    status, out, err = run(cut)
    want = ("read fails at byte 25000 (0x61a8): figure record 6 (wx7, LINE), end point: "
            "stream found dead while reading double\n")
    check(status == 1 and out.endswith(want), f"the cut sample names its place, got {status} {out[-200:]!r}")
    status, out, err = run("--json", cut)
    report = json.loads(out)
    check(status == 1 and report["read"] is False, "JSON of the cut sample: read false, exit 1")
    error = report["error"]
    check({k: error[k] for k in ("offset", "section", "record", "field", "message")} ==
          {"offset": 25000, "section": "figure records", "record": 6, "field": "end point",
           "message": "stream found dead while reading double"}, f"JSON error of the cut sample, got {error}")
    check(report["sections"][-1]["size"] is None, "JSON: the section the read stopped in has no size")

    corrupt = os.path.join(folder, "corrupt.mxd")
    with open(corrupt, "wb") as f:
        f.write(b"$MXD$" + data[5:])
    status, out, err = run("--json", corrupt)
    error = json.loads(out)["error"]
    check(status == 1 and error["record"] is None and error["section"] == "header" and error["field"] == "mark" and
          error["message"] == "Invalid file format - mark is wrong", f"JSON error of a wrong mark, got {error}")


def raw_controls(data):
    """The control characters in `data` that a terminal would act on: C0 but
    tab and newline, DEL, and C1 as UTF-8 characters or as bytes of their own."""
    text = data.decode("utf-8", errors="surrogateescape")
    return [c for c in text if (ord(c) < 0x20 and c not in "\t\n") or 0x7f <= ord(c) <= 0x9f
            or 0xdc80 <= ord(c) <= 0xdc9f]


def run_bytes(*args):
    done = subprocess.run([mxdinfo, *args], capture_output=True)
    return done.returncode, done.stdout, done.stderr


# Names with control characters reach neither stream raw: a layer name of the
# file (Windows-1252, where 0x81 is a C1 control too), a file name that is not
# UTF-8 (a C1 byte of its own) and one that is (a C1 character), an option.
with tempfile.TemporaryDirectory() as folder:
    with open(sample, "rb") as f:
        data = bytearray(f.read())
    layer_name_at = 8192 + 64 * 1  # layer 1's name field, 16 bytes with its NUL
    data[layer_name_at:layer_name_at + 16] = b"R\x1b[31mED\x07\r\x81".ljust(16, b"\0")
    named = os.path.join(os.fsencode(folder), b"in\x1b]0;t\x07\r\x9b.mxd")
    with open(named, "wb") as f:
        f.write(data)
    for args in ((named,), ("--records", named)):
        status, out, err = run_bytes(*args)
        check(status == 0 and raw_controls(out) == [] and raw_controls(err) == [],
              f"{args[:-1]}: no raw control characters, got {status} {raw_controls(out)} {raw_controls(err)}")
        check(out.startswith(os.fsencode(folder) + b"/in\\x1b]0;t\\x07\\x0d\\x9b.mxd: "),
              f"{args[:-1]}: the file name shown escaped, got {out[:120]!r}")
        check(b"  R\\x1b[31mED\\x07\\x0d\\u0081  " in out, f"{args[:-1]}: the layer name shown escaped")
    status, out, err = run_bytes("--json", named)
    report = json.loads(out)
    check(status == 0 and "R\x1b[31mED\x07\r\x81" in [layer["name"] for layer in report["layers"]],
          "JSON: the layer name kept exact")
    missing = os.path.join(os.fsencode(folder), "gone\x1b[2J\u0085.mxd".encode())
    for args, want in (((missing,), b"mxdinfo: cannot read '" + os.fsencode(folder) +
                        b"/gone\\x1b[2J\\u0085.mxd': No such file or directory\n"),
                       (("--\x1b[31m", named), b"mxdinfo: unknown option '--\\x1b[31m'\n")):
        status, out, err = run_bytes(*args)
        check(status in (1, 2) and err.startswith(want) and raw_controls(err) == [],
              f"stderr shows the controls of {args[0]!r} escaped, got {err!r}")

# A stream has no size that bounds its read: one that goes on far beyond the
# limit (the sample's header promising 4294967295 figure records, then zeros,
# each 64 of them a record) ends at the limit with one line and no report,
# quickly and in little memory. The feed ends after 8 times the limit.
limit_mb = 64
with open(sample, "rb") as f:
    start = bytearray(f.read(24576))
start[280:284] = b"\xff\xff\xff\xff"  # the header's count of figure records
for args in (("--max-memory", str(limit_mb)), (f"--max-memory={limit_mb}", "--json")):
    began = time.monotonic()
    child = subprocess.Popen([mxdinfo, *args, "/dev/stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)

    def feed():
        try:
            child.stdin.write(start)
            zeros = bytes(1 << 16)
            for _ in range(8 * (limit_mb << 20) // len(zeros)):
                child.stdin.write(zeros)
            child.stdin.close()
        except BrokenPipeError:
            pass

    feeder = threading.Thread(target=feed)
    feeder.start()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - began
    out, err = child.stdout.read(), child.stderr.read()
    feeder.join()
    child.returncode = os.waitstatus_to_exitcode(status)
    check(child.returncode == 1 and out == b"" and
          err == b"mxdinfo: /dev/stdin: out of memory (the limit is 64 MB; raise it with --max-memory)\n",
          f"{args}: an endless stream ends at the limit, got {child.returncode} {out[-200:]!r} {err!r}")
    check(seconds < 30, f"{args}: the stream ends quickly, took {seconds:.1f} s")
    # The child starts as a copy of this script, whose size the kernel counts in too.
    check(usage.ru_maxrss * 1024 < 2 * (limit_mb << 20), f"{args}: the stream ends in little memory, "
          f"took {usage.ru_maxrss} KiB")

# Through a pipe, without --max-memory, the sample reads as from its file.
with open(sample, "rb") as f:
    done = subprocess.run([mxdinfo, "--json", "/dev/stdin"], stdin=f, capture_output=True)
status, out, err = run("--json", sample)
through_pipe, from_file = json.loads(done.stdout), json.loads(out)
check(done.returncode == 0 and from_file["read"] and
      {k: v for k, v in through_pipe.items() if k not in ("file", "bytes")} ==
      {k: v for k, v in from_file.items() if k not in ("file", "bytes")},
      f"the sample through a pipe reads as from its file, got {done.returncode} {done.stderr!r}")

finish()
