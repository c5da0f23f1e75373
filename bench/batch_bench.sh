#!/usr/bin/env bash
# Batch conversion as a user runs it: FILES small drawings (500 figures each,
# written by mxdgen) converted to DXF by one `mxdimport -d`, at -j 1 and at
# -j 8 in turn (RUNS pairs, so that a machine whose speed drifts moves both
# alike), each run a fresh process timed by /usr/bin/time. Prints every run,
# the medians, the median of the pairs' ratios and the load average.
# usage: bench/batch_bench.sh BUILD_DIR [RUNS] [FILES]
set -euo pipefail
build=${1:?usage: batch_bench.sh BUILD_DIR [RUNS] [FILES]}
runs=${2:-5}
files=${3:-1000}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
for i in $(seq 1 "$files"); do
  "$bin/mxdgen" synthetic 500 "$work/in/d$i.mxd" --seed "$i" > /dev/null
done
echo "inputs: $files drawings, $(du -sh "$work/in" | cut -f1) in all; $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run at -j $1; prints its wall seconds.
timed_run() {
  rm -rf "$work/out"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$bin/mxdimport" -d "$work/out" -j "$1" --quiet "$work/in" > "$work/lines"
  grep -q "^$files inputs: $files ok;" "$work/lines" || { echo "run failed:" >&2; tail -n 3 "$work/lines" >&2; exit 1; }
  cat "$work/time"
}

for run in $(seq 1 "$runs"); do
  read -r one one_user one_sys < <(timed_run 1)
  read -r eight eight_user eight_sys < <(timed_run 8)
  echo "pair $run: -j 1 $one s (cpu $one_user + $one_sys), -j 8 $eight s (cpu $eight_user + $eight_sys), load $(cut -d' ' -f1 /proc/loadavg)"
  echo "$one" >> "$work/one"
  echo "$eight" >> "$work/eight"
  awk -v a="$one" -v b="$eight" 'BEGIN { print a / b }' >> "$work/ratio"
done
echo "median -j 1: $(median < "$work/one") s; median -j 8: $(median < "$work/eight") s;" \
     "median ratio of the pairs: $(median < "$work/ratio" | awk '{ printf "%.1f", $1 }') x"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
