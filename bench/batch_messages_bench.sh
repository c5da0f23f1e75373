#!/usr/bin/env bash
# What printing the plug-in's messages costs a batch: FILES small drawings
# (500 figures each, 1.4 % of them unsupported, written by mxdgen) converted
# to DXF by one `mxdimport -d` without --quiet, its standard error kept in a
# file as a night job keeps its log, by two builds in turn (RUNS pairs, so
# that a machine whose speed drifts moves both alike). Each run is a fresh
# process timed by /usr/bin/time; prints every pair with the CPU time beside
# the wall time, the medians and the lines each build printed.
# usage: bench/batch_messages_bench.sh BUILD_A BUILD_B [RUNS] [FILES] [JOBS]
set -euo pipefail
a=${1:?usage: batch_messages_bench.sh BUILD_A BUILD_B [RUNS] [FILES] [JOBS]}
b=${2:?usage: batch_messages_bench.sh BUILD_A BUILD_B [RUNS] [FILES] [JOBS]}
runs=${3:-7}
files=${4:-1000}
jobs=${5:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
for i in $(seq 1 "$files"); do
  "$a/bin/mxdgen" synthetic 500 "$work/in/d$i.mxd" --seed "$i" > /dev/null
done
echo "inputs: $files drawings, $(du -sh "$work/in" | cut -f1) in all; -j $jobs; $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# One run of build $1, named $2; prints its wall, user and system seconds.
timed_run() {
  rm -rf "$work/out"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$1/bin/mxdimport" -d "$work/out" -j "$jobs" "$work/in" \
    > "$work/$2.lines" 2> "$work/$2.log"
  grep -q "^$files inputs: $files ok;" "$work/$2.lines" || { echo "run failed:" >&2; tail -n 3 "$work/$2.lines" >&2; exit 1; }
  cat "$work/time"
}

for run in $(seq 1 "$runs"); do
  read -r wall_a user_a sys_a < <(timed_run "$a" a)
  read -r wall_b user_b sys_b < <(timed_run "$b" b)
  echo "pair $run: A $wall_a s (cpu $user_a + $sys_a), B $wall_b s (cpu $user_b + $sys_b), load $(cut -d' ' -f1 /proc/loadavg)"
  echo "$wall_a $user_a $sys_a $wall_b $user_b $sys_b" >> "$work/runs"
done
median_of() { awk -v c="$1" '{ print $c }' "$work/runs" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median A: $(median_of 1) s wall, $(median_of 2) + $(median_of 3) s cpu; median B: $(median_of 4) s wall, $(median_of 5) + $(median_of 6) s cpu"
echo "standard error: A $(wc -l < "$work/a.log") lines, $(wc -c < "$work/a.log") bytes; B $(wc -l < "$work/b.log") lines, $(wc -c < "$work/b.log") bytes"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
