#!/usr/bin/env bash
# The DXF cam profile against the drawing profile as a user runs them: one
# drawing of FIGURES figures (mxdgen synthetic, seed 42) written as DXF by
# `mxdimport -o x.dxf`, the drawing profile and the cam profile in turn
# (RUNS pairs, so that a machine whose speed drifts moves both alike), each
# run a fresh process timed by /usr/bin/time, the output replacing the last.
# Prints every run, the medians of wall and CPU time, the median of the
# pairs' ratios and the load average.
# usage: bench/cam_bench.sh BUILD_DIR [RUNS] [FIGURES] [DXF_VERSION]
set -euo pipefail
build=${1:?usage: cam_bench.sh BUILD_DIR [RUNS] [FIGURES] [DXF_VERSION]}
runs=${2:-9}
figures=${3:-1000000}
version=${4:-12}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/mxdgen" synthetic "$figures" "$work/d.mxd" --seed 42 > /dev/null
echo "input: $figures figures, $(du -h "$work/d.mxd" | cut -f1); DXF $version; $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of profile $1; prints its wall, user and system seconds and peak KB.
timed_run() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin/mxdimport" --quiet "$work/d.mxd" --dxf-version "$version" \
    --dxf-profile "$1" -o "$work/$1.dxf" 2> /dev/null
  cat "$work/time"
}

for run in $(seq 1 "$runs"); do
  read -r dw du ds dm < <(timed_run drawing)
  read -r cw cu cs cm < <(timed_run cam)
  echo "pair $run: drawing $dw s (cpu $du + $ds, $((dm / 1024)) MiB), cam $cw s (cpu $cu + $cs, $((cm / 1024)) MiB), load $(cut -d' ' -f1 /proc/loadavg)"
  echo "$dw" >> "$work/dw"
  echo "$cw" >> "$work/cw"
  awk -v u="$du" -v s="$ds" 'BEGIN { print u + s }' >> "$work/dc"
  awk -v u="$cu" -v s="$cs" 'BEGIN { print u + s }' >> "$work/cc"
  awk -v a="$cw" -v b="$dw" 'BEGIN { print a / b }' >> "$work/ratio"
  awk -v a="$cu" -v b="$cs" -v c="$du" -v d="$ds" 'BEGIN { print (a + b) / (c + d) }' >> "$work/cpu_ratio"
done
echo "median wall: drawing $(median < "$work/dw") s, cam $(median < "$work/cw") s;" \
     "median cpu: drawing $(median < "$work/dc") s, cam $(median < "$work/cc") s"
echo "cam / drawing, median of the pairs: wall $(median < "$work/ratio") x, cpu $(median < "$work/cpu_ratio") x;" \
     "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
