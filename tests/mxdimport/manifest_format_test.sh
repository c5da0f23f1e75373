#!/usr/bin/env bash
# The manifest of a batch as mxdimport(1) documents it, read by Python's
# json: every entry's input opens from its path (a name that is not UTF-8
# from input_bytes), its size and time are the file's, its hash is what
# `xxhsum -H2` prints, and every output it lists is in OUTDIR as recorded.
# usage: manifest_format_test.sh MXDIMPORT SAMPLE PYTHON3
set -uo pipefail
mxdimport=$1 sample=$2 python=$3
source "$(dirname "$0")/../install/need_tools.sh"
need_tools xxhsum "$python"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
mkdir -p in/2019
cp "$sample" "in/a plate.mxd"
cp "$sample" "in/2019/$(printf 'M\xfcller.mxd')"  # Latin-1, as an old archive names it
head -c 300 /dev/urandom > in/broken.mxd
"$mxdimport" -d out --format dxf,pdf --quiet in > lines 2> errors
[ $? -eq 1 ] || { echo "FAIL: the batch did not end with 1 for its broken input"; cat lines; exit 1; }

for input in "in/a plate.mxd" "in/2019/$(printf 'M\xfcller.mxd')" in/broken.mxd; do
  xxhsum -H2 "$input" | cut -d' ' -f1
done > hashes

"$python" - out hashes <<'PY' || exit 1
import json, os, sys
out, hashes = sys.argv[1], open(sys.argv[2]).read().split()
with open(os.path.join(out, ".mxdimport-manifest"), "rb") as f:
    m = json.load(f)
assert m["manifest"] == "mxdimport" and m["version"] == 2, m.keys()
def text(obj, key):
    return bytes.fromhex(obj[key + "_bytes"]) if key + "_bytes" in obj else obj[key].encode()
def stamp(path):
    st = os.stat(path, follow_symlinks=False)
    return st.st_size, [st.st_mtime_ns // 10**9, st.st_mtime_ns % 10**9]
entries = {text(e, "input"): e for e in m["entries"]}
expected = [b"in/a plate.mxd", "in/2019/Müller.mxd".encode("latin-1"), b"in/broken.mxd"]
assert sorted(entries) == sorted(expected), sorted(entries)
assert "input_bytes" in entries[expected[1]], "a name that is not UTF-8 keeps its bytes"
for name, hash in zip(expected, hashes):
    e = entries[name]
    assert (e["size"], e["mtime"]) == stamp(name), name
    assert e["hash"] == hash, (name, e["hash"], hash)
good = entries[expected[0]]
assert good["status"] == "ok" and good["read"] and not good["broken"], good
assert [os.path.splitext(text(o, "file"))[1] for o in good["outputs"]] == [b".dxf", b".pdf"]
for o in good["outputs"] + entries[expected[1]]["outputs"]:
    assert (o["size"], o["mtime"]) == stamp(os.path.join(out.encode(), text(o, "file"))), o
    assert o["made_from"] == good["hash"] and o["plugin"] == good["plugin"], o
assert good["outputs"][0]["options"] == "dxf-version=12 dxf-profile=drawing all-layers=0 layers=*", good["outputs"][0]
# What the drawing holds, for the report of a run that finds it up to date.
assert good["outputs"][0]["sheet"] is None, good["outputs"][0]
sheet = good["outputs"][1]["sheet"]
assert sheet["paper"] == "" and sheet["orientation"] == "" and sheet["scale"] == 1, sheet
counts = good["counts"]
assert sum(counts[k] for k in ("curves", "texts", "compounds")) == good["items"], counts
assert sum(counts[k] for k in ("lines", "circles", "arcs", "polylines")) <= counts["curves"], counts
assert sum(l["items"] for l in good["layers"]) == good["items"], good["layers"]
assert all(isinstance(l["number"], int) and isinstance(l["name"], str) for l in good["layers"]), good["layers"]
e = good["extent"]
assert e["min_x"] < e["max_x"] and e["min_y"] < e["max_y"], e
assert [sorted(f) for f in good["failed_items"]] == [["kind", "name", "reason"]] * len(good["failed_items"])
broken = entries[b"in/broken.mxd"]
assert broken["status"] == "failed" and broken["broken"] and not broken["outputs"], broken
assert broken["counts"] is None and broken["layers"] is None and broken["extent"] is None, broken
assert broken["class"] == "not a WinMAX drawing", broken
assert broken["what"] == "not a WinMAX drawing (unknown bytes)", broken
assert broken["reason"].startswith(broken["what"] + " (reader: "), broken["reason"]
assert good["class"] == "" and good["what"] == "" and good["reason"] == "", good
PY
echo "manifest as documented"
