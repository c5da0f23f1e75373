#!/usr/bin/env bash
# Makes docs/desktop.png: a file manager's folder of drawings with their
# thumbnails, as a user sees it. The build is installed into a temporary
# prefix that XDG_DATA_DIRS points at (its drawing type, its thumbnailer
# entry), PCManFM opens a folder of generated drawings in Xvfb with a fresh
# home, so every thumbnail is drawn by mxdimport --thumbnail there and then,
# and ImageMagick takes the screen. Installs what it needs if it is missing;
# none of it is needed to build or test, so scripts/setup.sh leaves it out.
# usage: scripts/desktop-screenshot.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$root/build}")
out=$(realpath "${2:-$root/docs/desktop.png}")
[ -x "$build/bin/mxdimport" ] || { echo "desktop-screenshot.sh: no mxdimport in $build/bin: build first" >&2; exit 2; }

packages=(xvfb xauth pcmanfm imagemagick shared-mime-info desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

tmp=$(mktemp -d /tmp/velder-desktop.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# What dpkg's triggers do for the package: the type known, and the desktop
# entry as the program that opens it.
update-mime-database "$prefix/share/mime" 2>/dev/null
update-desktop-database "$prefix/share/applications"

# The drawings: the sample, a copy under an old upper-case name, one known
# by its content alone, generated ones, and one cut short, which gets no
# thumbnail (the thumbnailer refuses it) and keeps the type's icon.
home=$tmp/home
folder=$home/Drawings
mkdir -p "$folder"
"$prefix/bin/mxdgen" sample "$folder/plate.mxd" >/dev/null
cp "$folder/plate.mxd" "$folder/PLATE-REV-A.MXD"
cp "$folder/plate.mxd" "$folder/plate copy"
"$prefix/bin/mxdgen" synthetic 150 "$folder/bracket.mxd" --seed 3 >/dev/null
"$prefix/bin/mxdgen" synthetic 2000 "$folder/frame.mxd" --seed 11 >/dev/null
head -c 20000 "$folder/plate.mxd" >"$folder/cut-short.mxd"
thumbnails=5

mkdir -p "$home/.config/libfm" "$home/.config/pcmanfm/default" "$tmp/run"
chmod 0700 "$tmp/run"
cat >"$home/.config/libfm/libfm.conf" <<'EOF'
[config]
thumbnail_local=1
thumbnail_max=16384

[ui]
big_icon_size=96
thumbnail_size=192
show_thumbnail=1
EOF
cat >"$home/.config/pcmanfm/default/pcmanfm.conf" <<'EOF'
[ui]
win_width=1000
win_height=600
splitter_pos=160
side_pane_mode=1
view_mode=thumbnail
show_hidden=0
show_statusbar=0
sort=name;ascending;
EOF

# In the screen's folder, run with the display xvfb-run gives it: PCManFM
# until the thumbnails are in its cache (and a moment to draw them), then the
# screen taken.
cat >"$tmp/shoot.sh" <<'EOF'
set -u
pcmanfm "$FOLDER" >"$TMP/pcmanfm.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  made=$(find "$HOME/.cache/thumbnails" -name '*.png' 2>/dev/null | wc -l)
  [ "$made" -ge "$THUMBNAILS" ] && break
  sleep 0.2
done
sleep 2
import -window root "$TMP/shot.png"
kill "$pid"
wait "$pid" 2>/dev/null
[ "$made" -ge "$THUMBNAILS" ] || { echo "desktop-screenshot.sh: $made thumbnails of $THUMBNAILS" >&2; cat "$TMP/pcmanfm.log" >&2; exit 1; }
EOF
# As root PCManFM warns of it in its toolbar: a user's window is shown as
# nobody's.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home" "$tmp/run"
  touch "$tmp/shot.png" "$tmp/pcmanfm.log"
  chown nobody:nogroup "$tmp/shot.png" "$tmp/pcmanfm.log"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${as_user[@]}" env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_DIRS="$prefix/share:/usr/share" \
    XDG_RUNTIME_DIR="$tmp/run" LANG=C.UTF-8 FOLDER="$folder" TMP="$tmp" THUMBNAILS=$thumbnails \
    xvfb-run -a -s "-screen 0 1000x600x24 -nolisten tcp" bash "$tmp/shoot.sh"
# 64 colours keep the picture small, with no loss one sees in a window.
convert "$tmp/shot.png" -strip -colors 64 "PNG8:$out"
echo "wrote $out"
