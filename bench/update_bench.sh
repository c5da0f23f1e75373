#!/usr/bin/env bash
# `mxdimport -d --update` over an archive where nothing changed, as a
# nightly job runs it: FILES small drawings (20 figures each, written by
# mxdgen, 100 to a folder) converted once to DXF, then RUNS runs of the same
# batch with --update, each a fresh process timed by /usr/bin/time (wall,
# user and system seconds), every input checked to be up to date. Then the
# same after every input was touched (a new time, the same content: each is
# hashed again, none converted). Prints every run, the medians and the load.
# usage: bench/update_bench.sh BUILD_DIR [RUNS] [FILES]
set -euo pipefail
build=${1:?usage: update_bench.sh BUILD_DIR [RUNS] [FILES]}
runs=${2:-7}
files=${3:-5000}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 "$files"); do
  folder="$work/in/f$((i / 100))"
  mkdir -p "$folder"
  "$bin/mxdgen" synthetic 20 "$folder/d$i.mxd" --seed "$i" > /dev/null
done
"$bin/mxdimport" -d "$work/out" --quiet "$work/in" > "$work/lines" || true
echo "inputs: $files drawings in $(find "$work/in" -type d | wc -l) folders, $(du -sh "$work/in" | cut -f1) in all;" \
     "manifest $(du -h "$work/out/.mxdimport-manifest" | cut -f1); $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# RUNS timed runs; $1 names them, $2 (optional) is run before each.
series() {
  rm -f "$work/wall"
  for run in $(seq 1 "$runs"); do
    [ -z "${2:-}" ] || eval "$2"
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$bin/mxdimport" -d "$work/out" --update --quiet "$work/in" > "$work/lines"
    grep -q "^$files inputs: $files up to date;" "$work/lines" || { echo "run failed:" >&2; tail -n 3 "$work/lines" >&2; exit 1; }
    read -r wall user sys < "$work/time"
    echo "$1 run $run: $wall s wall, cpu $user + $sys s, load $(cut -d' ' -f1 /proc/loadavg)"
    echo "$wall" >> "$work/wall"
  done
  echo "$1: median $(median < "$work/wall") s wall"
}

series unchanged
series touched "find '$work/in' -name '*.mxd' -exec touch {} +"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
