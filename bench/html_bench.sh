#!/usr/bin/env bash
# The HTML viewer on a generated drawing, end to end:
#   bash bench/html_bench.sh BUILD_DIR [FIGURES] [RUNS]
# writes `mxdgen synthetic FIGURES --seed 42` (default 100000) as HTML with
# the built mxdimport, timing each whole process with /usr/bin/time, then
# opens the page in fresh headless Chromiums (bench/viewer_bench.js). The
# writer's own speed is mxd_bench's "HTML writer" stage.
set -euo pipefail
build=${1:?usage: bash bench/html_bench.sh BUILD_DIR [FIGURES] [RUNS]}
figures=${2:-100000}
runs=${3:-5}
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bin/mxdgen" synthetic "$figures" "$work/d.mxd" --seed 42 >/dev/null
echo "drawing: $figures figures, $(stat -c %s "$work/d.mxd") bytes"
for k in $(seq "$runs"); do
  /usr/bin/time -f "%e %M" -o "$work/time.$k" "$build/bin/mxdimport" --quiet "$work/d.mxd" -o "$work/d.html" 2>/dev/null
  /usr/bin/time -f "%e %M" -o "$work/svgtime.$k" "$build/bin/mxdimport" --quiet "$work/d.mxd" -o "$work/d.svg" 2>/dev/null
done
echo "page: $(stat -c %s "$work/d.html") bytes (the SVG: $(stat -c %s "$work/d.svg") bytes)"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "mxdimport -o d.html: $(cat "$work"/time.* | cut -d' ' -f1 | median) s, peak $(cat "$work"/time.* | cut -d' ' -f2 | median) KiB (median of $runs)"
echo "mxdimport -o d.svg:  $(cat "$work"/svgtime.* | cut -d' ' -f1 | median) s, peak $(cat "$work"/svgtime.* | cut -d' ' -f2 | median) KiB (median of $runs)"
node "$here/viewer_bench.js" "$work/d.html" --runs "$runs"
