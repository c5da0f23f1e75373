#!/usr/bin/env python3
"""The built mxdgen's command line as a user types it: its forms, its help
and version, and each usage error as its two lines with exit status 2.

    check_mxdgen.py MXDGEN
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

mxdgen = sys.argv[1]


def run(*args, cwd=None):
    done = subprocess.run([mxdgen, *args], capture_output=True, text=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


with tempfile.TemporaryDirectory() as folder:
    # The seed in every form, and options anywhere: the same bytes.
    forms = (("synthetic", "50", "a.mxd", "--seed", "7"),
             ("synthetic", "50", "b.mxd", "--seed=7"),
             ("--seed", "7", "synthetic", "50", "c.mxd"),
             ("synthetic", "--se=7", "50", "d.mxd"),
             ("synthetic", "50", "--seed", "7", "--", "-e.mxd"))
    for args in forms:
        status, out, err = run(*args, cwd=folder)
        check(status == 0 and err == "" and out.startswith("mxdgen: wrote "), f"{args}: written, got {status} {err!r}")
    written = [open(os.path.join(folder, name), "rb").read() for name in ("a.mxd", "b.mxd", "c.mxd", "d.mxd", "-e.mxd")]
    check(all(w == written[0] for w in written), "every form of --seed 7 writes the same drawing")
    status, _, _ = run("synthetic", "50", "f.mxd", cwd=folder)
    check(open(os.path.join(folder, "f.mxd"), "rb").read() != written[0], "without --seed, seed 1: another drawing")
    status, _, err = run("sample", "--", "-plate.mxd", cwd=folder)
    check(status == 0 and os.path.getsize(os.path.join(folder, "-plate.mxd")) > 0, f"sample after --, got {err!r}")

    for args, why in (((), "no command (sample or synthetic)"),
                      (("draw", "x.mxd"), "unknown command 'draw' (sample or synthetic)"),
                      (("sample",), "sample needs OUT.mxd"),
                      (("sample", "x.mxd", "y.mxd"), "too many operands for sample: 'y.mxd'"),
                      (("sample", "x.mxd", "--seed=3"), "--seed is for synthetic drawings only"),
                      (("synthetic", "5"), "synthetic needs N and OUT.mxd"),
                      (("synthetic", "0", "x.mxd"), "number of figures must be 1..10000000, not '0'"),
                      (("synthetic", "5", "x.mxd", "--seed", "x"), "seed must be a whole number, not 'x'"),
                      (("synthetic", "5", "x.mxd", "--seed"), "option '--seed' needs a value (a whole number)"),
                      (("synthetic", "5", "x.mxd", "--seed=1", "--seed=1"), "option '--seed' given twice"),
                      (("--frobnicate", "sample", "x.mxd"), "unknown option '--frobnicate'"),
                      (("-s", "sample", "x.mxd"), "unknown option '-s'"),
                      (("--version=2",), "option '--version' takes no value")):
        status, out, err = run(*args, cwd=folder)
        check(status == 2 and out == "" and err == f"mxdgen: {why}\nTry 'mxdgen --help'.\n",
              f"{args}: exit 2 and the two lines, got {status} {err!r}")
    check(sorted(os.listdir(folder)) == ["-e.mxd", "-plate.mxd", "a.mxd", "b.mxd", "c.mxd", "d.mxd", "f.mxd"],
          f"no usage error wrote a file, found {sorted(os.listdir(folder))}")

status, out, err = run("--help")
check(status == 0 and err == "" and out.startswith("usage: mxdgen sample OUT.mxd\n"), "--help prints the usage")
for word in ("--seed", "-h, --help", "--version"):
    check(word in out, f"--help names {word}")
for args in (("-h",), ("synthetic", "5", "--help"), ("--he",)):
    check(run(*args)[:2] == (0, out), f"{args}: the help")
status, out, err = run("--version")
check(status == 0 and out.startswith("mxdgen (velder) ") and err == "", f"--version, got {out!r}")

finish()
