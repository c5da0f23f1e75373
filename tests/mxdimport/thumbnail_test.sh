#!/usr/bin/env bash
# Runs the thumbnailer entry's Exec line as a file manager does (the words
# split first, then %s %i %o each replaced by one argument) on the sample, a
# broken drawing, a hostile one and another program's .mxd.
# usage: thumbnail_test.sh BIN_DIR THUMBNAILER SAMPLE PYTHON3
set -uo pipefail
bin=$1 entry=$2 sample=$3 python=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! "$python" -c 'import PIL' 2>/dev/null; then
  echo "SKIP: $python has no PIL (scripts/setup.sh --tests installs python3-pil)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH=$bin:$PATH TMPDIR=$tmp/tmpdir
mkdir "$tmp/tmpdir" "$tmp/in"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "$entry has no Exec line"
grep -qx 'TryExec=mxdimport' "$entry" || fail "$entry does not try mxdimport"
grep -qx 'MimeType=application/x-winmax-drawing;' "$entry" || fail "$entry is not for the drawing type"
read -r -a words <<<"$exec_line"

# usage: thumbnail SIZE IN OUT; sets status and seconds.
thumbnail() {
  local args=() w
  for w in "${words[@]}"; do
    w=${w//%s/$1}; w=${w//%i/$2}; w=${w//%o/$3}
    args+=("$w")
  done
  local start=$SECONDS
  timeout 60 "${args[@]}" 2>"$tmp/stderr"
  status=$?
  seconds=$((SECONDS - start))
}

# Names with spaces: each substituted word stays one argument.
cp "$sample" "$tmp/in/a plate.mxd"
for size in 128 256 37; do
  mkdir "$tmp/out"
  thumbnail "$size" "$tmp/in/a plate.mxd" "$tmp/out/thumb nail.png"
  [ "$status" -eq 0 ] || fail "size $size: exit $status: $(cat "$tmp/stderr")"
  got=$("$python" -c 'import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
print(im.format, max(im.size))' "$tmp/out/thumb nail.png") || fail "size $size: the thumbnail is no image"
  [ "$got" = "PNG $size" ] || fail "size $size: the thumbnail is '$got', not a PNG of longer side $size"
  [ "$(ls -A "$tmp/out")" = "thumb nail.png" ] || fail "size $size: the output folder holds $(ls -A "$tmp/out")"
  rm -r "$tmp/out"
done

# A drawing large enough for the reader's threads, within the thumbnailer's
# limits all the same.
mxdgen synthetic 100000 "$tmp/in/large.mxd" >/dev/null || fail "mxdgen could not write a large drawing"
mkdir "$tmp/out"
thumbnail 128 "$tmp/in/large.mxd" "$tmp/out/t.png"
[ "$status" -eq 0 ] || fail "a large drawing: exit $status: $(cat "$tmp/stderr")"
rm -r "$tmp/out"

# usage: refused NAME LIMIT: IN/NAME makes exit 1 within LIMIT seconds and
# leaves no output nor any other file.
refused() {
  mkdir "$tmp/out"
  thumbnail 128 "$tmp/in/$1" "$tmp/out/t.png"
  [ "$status" -eq 1 ] || fail "$1: exit $status, not 1: $(cat "$tmp/stderr")"
  [ "$seconds" -le "$2" ] || fail "$1: took $seconds s, more than $2"
  [ -z "$(ls -A "$tmp/out")" ] || fail "$1: left $(ls -A "$tmp/out")"
  [ -z "$(ls -A "$tmp/tmpdir")" ] || fail "$1: left $(ls -A "$tmp/tmpdir") in TMPDIR"
  rm -r "$tmp/out"
}

head -c 300 "$sample" >"$tmp/in/broken.mxd"
refused broken.mxd 12
# Counts far beyond what the file holds: the figure count at its offset
# (little-endian), then the three word counts after it.
"$python" - "$sample" "$tmp/in/hostile.mxd" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[280:284] = struct.pack('<I', 0x7ffffff0)
data[284:288] = struct.pack('<HH', 0x7fff, 0x7fff)
data[274:276] = struct.pack('<H', 0x7fff)
open(sys.argv[2], 'wb').write(data)
PY
refused hostile.mxd 12
# Another program's file of the same extension is turned away at once.
{ printf 'MXD project\n'; head -c 100000 /dev/zero; } >"$tmp/in/other.mxd"
refused other.mxd 3
: >"$tmp/in/empty.mxd"
refused empty.mxd 3
mkfifo "$tmp/in/fifo.mxd"
refused fifo.mxd 3
echo "ok: thumbnails of the asked sizes; broken, hostile and foreign files refused"
