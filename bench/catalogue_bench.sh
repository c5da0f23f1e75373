#!/usr/bin/env bash
# mxdcat as a whole process, wall and CPU by /usr/bin/time: an update over
# FILES generated drawings of mixed size on 8 workers beside
# `mxdimport -d --format dxf,png --size 256` over the same tree, a rerun with
# nothing changed, and find (a word, a hole, a size) over the catalogue,
# median of RUNS runs each; peak memory (maximum resident set) of update.
# usage: bench/catalogue_bench.sh BUILD_DIR [FILES] [RUNS]
set -euo pipefail
build=${1:?usage: catalogue_bench.sh BUILD_DIR [FILES] [RUNS]}
files=${2:-5000}
runs=${3:-9}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 "$files"); do
  folder="$work/in/f$((i / 100))"
  mkdir -p "$folder"
  # Mixed sizes: most small, some of a few thousand figures.
  "$bin/mxdgen" synthetic $(( (i % 10 == 0) ? 5000 : 20 + (i % 7) * 40 )) "$folder/d$i.mxd" --seed "$i" > /dev/null
done
echo "inputs: $files drawings, $(du -sh "$work/in" | cut -f1); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

timed() { /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" > /dev/null 2>&1 || true; read -r wall user sys rss < <(tail -n 1 "$work/time"); }
timed "$bin/mxdimport" -d "$work/out" --format dxf,png --size 256 -j 8 --quiet "$work/in"
echo "mxdimport -d --format dxf,png --size 256 -j 8: $wall s wall, cpu $user + $sys s, peak $((rss / 1024)) MiB"
timed "$bin/mxdcat" update "$work/cat.db" "$work/in" -j 8 -q
echo "mxdcat update -j 8: $wall s wall, cpu $user + $sys s, peak $((rss / 1024)) MiB; catalogue $(du -h "$work/cat.db" | cut -f1)"
timed "$bin/mxdcat" update "$work/cat.db" "$work/in" -j 8 -q
echo "mxdcat update, nothing changed: $wall s wall, cpu $user + $sys s"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for query in "CHECK" "--hole 6" "--size 420x297"; do
  rm -f "$work/walls"
  for run in $(seq 1 "$runs"); do
    # shellcheck disable=SC2086
    timed "$bin/mxdcat" find "$work/cat.db" $query
    echo "$wall" >> "$work/walls"
  done
  echo "mxdcat find $query: median $(median < "$work/walls") s wall"
done
