#!/usr/bin/env bash
# Batch conversion as a user runs it: FILES small drawings (500 figures each,
# written by mxdgen) converted to DXF by one `mxdimport -d` with -j 1 and with
# -j 8, each run a fresh process timed by /usr/bin/time. Prints every run, the
# medians, the ratio and the load average before and after.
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

declare -A result
for jobs in 1 8; do
  for run in $(seq 1 "$runs"); do
    rm -rf "$work/out"
    /usr/bin/time -f '%e %M' -o "$work/time" "$bin/mxdimport" -d "$work/out" -j "$jobs" --quiet "$work/in" > "$work/lines"
    read -r seconds peak_kb < "$work/time"
    grep -q "^$files inputs: $files ok;" "$work/lines" || { echo "run failed:"; tail -n 3 "$work/lines"; exit 1; }
    echo "-j $jobs run $run: $seconds s, parent's peak $peak_kb KB"
    echo "$seconds" >> "$work/seconds-$jobs"
  done
  result[$jobs]=$(median < "$work/seconds-$jobs")
done
echo "median -j 1: ${result[1]} s; median -j 8: ${result[8]} s; -j 8 is $(awk -v a="${result[1]}" -v b="${result[8]}" 'BEGIN { printf "%.1f", a / b }') x faster"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
