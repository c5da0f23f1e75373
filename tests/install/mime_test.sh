#!/usr/bin/env bash
# Installs into a temporary prefix, builds the MIME database there and asks
# as a desktop does what type a drawing is: by its name in any case, and by
# its first bytes when the name says nothing.
# usage: mime_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
cmake=$1 build=$2 source=$3
sample=$source/examples/plate.mxd
type=application/x-winmax-drawing
. "$(dirname "$0")/need_tools.sh"
need_tools update-mime-database gio xdg-mime
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Only the share/ part matters, but the install is whole, as a package has it.
"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
[ -f "$tmp/prefix/share/mime/packages/velder.xml" ] || fail "the install has no share/mime/packages/velder.xml"
update-mime-database "$tmp/prefix/share/mime" >"$tmp/update.log" 2>&1 ||
  { cat "$tmp/update.log" >&2; fail "update-mime-database refused the package"; }

mkdir "$tmp/files" "$tmp/home"
cp "$sample" "$tmp/files/a.mxd"
cp "$sample" "$tmp/files/A.MXD"
cp "$sample" "$tmp/files/drawing.bin"
# By the name alone, when the bytes say nothing either way.
printf '\001\002\003\004 neither a drawing nor text \005\006' >"$tmp/files/plain.mxd"
cp "$tmp/files/plain.mxd" "$tmp/files/PLAIN.MXD"
# Nor may the mark's rule claim any content without its name.
head -c 600 /dev/zero >"$tmp/files/zeros.bin"

# Only the prefix's database, so that the system's cannot answer for it;
# with a desktop named, xdg-mime asks gio rather than file(1).
export XDG_DATA_DIRS=$tmp/prefix/share XDG_DATA_HOME=$tmp/home XDG_CURRENT_DESKTOP=GNOME
export HOME=$tmp/home

for name in a.mxd A.MXD drawing.bin plain.mxd PLAIN.MXD; do
  file=$tmp/files/$name
  found=$(gio info -a standard::content-type "$file" 2>&1 | sed -n 's/^ *standard::content-type: *//p')
  [ "$found" = "$type" ] || fail "gio info gives '$found' for $name, not $type"
  found=$(xdg-mime query filetype "$file" 2>&1)
  [ "$found" = "$type" ] || fail "xdg-mime gives '$found' for $name, not $type"
done
found=$(gio info -a standard::content-type "$tmp/files/zeros.bin" 2>&1 | sed -n 's/^ *standard::content-type: *//p')
[ -n "$found" ] && [ "$found" != "$type" ] || fail "gio info gives '$found' for a file of zeros"
echo "ok: $type by name in either case and by the mark"
