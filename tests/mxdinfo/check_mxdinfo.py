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

mxdinfo, sample = sys.argv[1], sys.argv[2]
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)


def run(*args):
    done = subprocess.run([mxdinfo, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


# Help and usage.
status, out, err = run("--help")
check(status == 0 and err == "", "--help exits 0 and writes to stdout only")
for word in ("--records", "--json", "exit status", "read fails at byte"):
    check(word in out, f"--help mentions {word}")
for args, why in ((("--frobnicate", sample), "unknown option '--frobnicate'"),
                  ((), "no input file"),
                  ((sample, sample), "more than one input file")):
    status, out, err = run(*args)
    check(status == 2, f"{why}: exit 2, got {status}")
    check(err == f"mxdinfo: {why}\nusage: mxdinfo [--records] [--json] FILE.mxd\n", f"{why}: message, got {err!r}")
    check(out == "", f"{why}: nothing on stdout")

with tempfile.TemporaryDirectory() as folder:
    missing = os.path.join(folder, "missing.mxd")
    status, out, err = run(missing)
    check(status == 1 and err == f"mxdinfo: cannot read '{missing}': No such file or directory\n",
          f"a missing file says why, got {status} {err!r}")
    status, out, err = run(folder)
    check(status == 1 and err.endswith(": Is a directory\n"), f"a folder says why, got {status} {err!r}")

    # The sample reads whole.
    status, out, err = run(sample)
    check(status == 0 and out.endswith("read: the whole file\n"), f"the sample reads, got {status}")
    status, out, err = run("--json", "--records", sample)
    check(status == 0, "--json on the sample exits 0")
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

for failure in failures:
    print("FAILED:", failure)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
