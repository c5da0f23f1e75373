#!/usr/bin/env python3
"""The build as a newcomer configures it, with no option: it must need none
of the tests' packages (GoogleTest and Python are ruled out of its reach) and
make only what the install ships, no test, fuzz or benchmark program, and
register no test. The same source configured with the tests must show
them, so that the check can tell.

usage: default_build_test.py CMAKE CTEST GENERATOR CXX_COMPILER SOURCE_DIR
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

# What the tests need and the default build must not look for.
TEST_PACKAGES = ["GTest", "Python3"]
# What the install must hold, so that a configure that made nothing fails.
PROGRAMS = {"mxdimport", "mxdinfo", "mxdgen"}
# Kinds of target that put a program or a library of its own into bin/.
MADE = {"EXECUTABLE", "SHARED_LIBRARY", "MODULE_LIBRARY"}


def configure(cmake, generator, cxx, source, build, options):
    """Configures `source` into `build`; returns the targets the build makes
    by default, as {name: (type, installed)}, or None when configure fails."""
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query))
    open(query, "w").close()
    run = subprocess.run([cmake, "-S", source, "-B", build, "-G", generator, f"-DCMAKE_CXX_COMPILER={cxx}"]
                         + options, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout + run.stderr, file=sys.stderr)
        return None
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    with open(max(glob.glob(os.path.join(reply, "index-*.json")))) as f:
        index = json.load(f)
    codemodel = next(o for o in index["objects"] if o["kind"] == "codemodel")
    with open(os.path.join(reply, codemodel["jsonFile"])) as f:
        targets = json.load(f)["configurations"][0]["targets"]
    made = {}
    for entry in targets:
        with open(os.path.join(reply, entry["jsonFile"])) as f:
            target = json.load(f)
        if target["type"] in MADE and not target.get("isGeneratorProvided"):
            made[target["name"]] = (target["type"], "install" in target)
    return made


def registered_tests(ctest, build):
    run = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True)
    if run.returncode != 0:
        return []
    return [t["name"] for t in json.loads(run.stdout).get("tests", [])]


def main():
    if len(sys.argv) != 6:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    cmake, ctest, generator, cxx, source = sys.argv[1:]
    failures = []
    tmp = tempfile.mkdtemp()
    try:
        no_test_packages = [f"-DCMAKE_DISABLE_FIND_PACKAGE_{p}=ON" for p in TEST_PACKAGES]
        default = configure(cmake, generator, cxx, source, os.path.join(tmp, "default"), no_test_packages)
        if default is None:
            failures.append("the default configure fails without " + " and ".join(TEST_PACKAGES))
        else:
            extra = sorted(name for name, (_, installed) in default.items() if not installed)
            if extra:
                failures.append("the default build makes what no install ships: " + ", ".join(extra))
            missing = sorted(PROGRAMS - default.keys())
            if missing:
                failures.append("the default build does not make " + ", ".join(missing))
            tests = registered_tests(ctest, os.path.join(tmp, "default"))
            if tests:
                failures.append(f"the default build registers {len(tests)} tests, the first {tests[0]}")

        # The check itself, on the build that has the tests.
        with_tests = configure(cmake, generator, cxx, source, os.path.join(tmp, "tests"), ["-DWMX_BUILD_TESTS=ON"])
        if with_tests is None:
            failures.append("the configure with -DWMX_BUILD_TESTS=ON fails")
        elif not any(not installed for _, installed in with_tests.values()):
            failures.append("with the tests the check finds no test program either: it checks nothing")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"default build: {len(default)} programs and libraries, all installed, no test")
    return 0


if __name__ == "__main__":
    sys.exit(main())
