#!/usr/bin/env bash
# The desktop entry as desktop-file-validate sees it, and the script it runs:
# the page in a private folder, opened with xdg-open, old pages gone, and a
# failed read told to the user.
# usage: velder_view_test.sh DESKTOP_ENTRY SCRIPT BIN_DIR SAMPLE
set -uo pipefail
entry=$1 script=$2 bin=$3 sample=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/need_tools.sh"
need_tools desktop-file-validate
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Exec=velder-view %f' "$entry" || fail "$entry does not run velder-view on the file"
grep -qx 'MimeType=application/x-winmax-drawing;' "$entry" || fail "$entry is not for the drawing type"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/stubs" "$tmp/run" "$tmp/tmpdir"
# Stand-ins that say what they were given.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$tmp" >"$tmp/stubs/xdg-open"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/told"\n' "$tmp" >"$tmp/stubs/notify-send"
chmod +x "$tmp/stubs/"*
export PATH=$tmp/stubs:$bin:$PATH XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp/tmpdir

mkdir -m 0700 "$tmp/run/velder-view"
touch -d '2 days ago' "$tmp/run/velder-view/old.html"
touch -d '1 hour ago' "$tmp/run/velder-view/recent.html"
"$script" "$sample" || fail "velder-view failed on the sample"
page=$(cat "$tmp/opened")
case $page in "$tmp/run/velder-view/"*.html) ;; *) fail "xdg-open got '$page', not a page in XDG_RUNTIME_DIR" ;; esac
grep -q '<html' "$page" || fail "$page is not the HTML viewer"
[ "$(stat -c %a "$page")" = 600 ] || fail "$page is mode $(stat -c %a "$page"), not 600"
[ -e "$tmp/run/velder-view/old.html" ] && fail "a page two days old was not removed"
[ -e "$tmp/run/velder-view/recent.html" ] || fail "a page an hour old was removed"

# Without XDG_RUNTIME_DIR: a folder of mode 0700 under TMPDIR, and not one
# that another could read.
rm "$tmp/opened"
mkdir -m 0755 "$tmp/tmpdir/velder-view-$(id -u)"
env -u XDG_RUNTIME_DIR "$script" "$sample" || fail "velder-view failed without XDG_RUNTIME_DIR"
page=$(cat "$tmp/opened")
folder=$(dirname "$page")
case $folder in "$tmp/tmpdir/velder-view-$(id -u)") fail "the page went into an open folder" ;; "$tmp/tmpdir/"*) ;;
  *) fail "the page $page is not under TMPDIR" ;; esac
[ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is mode $(stat -c %a "$folder"), not 700"

# A failed read: the reason through notify-send, nothing opened, no page left.
rm "$tmp/opened"
head -c 300 "$sample" >"$tmp/broken.mxd"
"$script" "$tmp/broken.mxd" 2>"$tmp/stderr" && fail "velder-view succeeded on a broken file"
[ -e "$tmp/opened" ] && fail "a broken file was opened"
grep -q 'broken.mxd' "$tmp/told" 2>/dev/null || fail "notify-send was not told why: $(cat "$tmp/told" 2>/dev/null)"
ls "$tmp/run/velder-view/"broken* >/dev/null 2>&1 && fail "the failed page was left behind"
# With neither notify-send nor zenity, standard error says it.
rm "$tmp/stubs/notify-send"
if ! command -v notify-send >/dev/null && ! command -v zenity >/dev/null; then
  "$script" "$tmp/broken.mxd" 2>"$tmp/stderr" && fail "velder-view succeeded on a broken file"
  grep -q 'velder-view: .*broken.mxd' "$tmp/stderr" || fail "standard error does not say why: $(cat "$tmp/stderr")"
fi
echo "ok: the entry validates; the viewer opens a private page and tells a failure"
