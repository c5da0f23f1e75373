#!/usr/bin/env bash
# mxdcat as a whole process, each run timed by /usr/bin/time (wall, CPU, the
# maximum resident set of the process and its workers) and its own peak
# (VmHWM of the program alone, workers not counted), the load before it:
#  1. FILES drawings of mixed size (nine in ten of 20 to 260 figures, one in
#     ten of 1,000 to 20,000): `mxdimport -d --format dxf,png --size 256
#     -j 8` and `mxdcat update -j 8` over the same tree in turn, PAIRS
#     times, and a rerun with nothing changed;
#  2. a catalogue of BIG small drawings (20 to 140 figures): its update and
#     rerun, `find` for a word, a hole and a size (median of RUNS processes),
#     and `html`; then the catalogue page in Chromium (bench/catalogue_page_bench.js).
# The BIG tree is removed before html, so that its 50,000 viewer pages (some
# 3 GB) need not be written; the page never loads them.
# SCREENSHOT=FILE.png keeps a picture of the page of BIG drawings.
# usage: [TREES=DIR] [SCREENSHOT=FILE] bench/catalogue_bench.sh BUILD_DIR [FILES] [BIG] [RUNS] [PAIRS]
set -euo pipefail
build=${1:?usage: catalogue_bench.sh BUILD_DIR [FILES] [BIG] [RUNS] [PAIRS]}
files=${2:-5000}
big=${3:-50000}
runs=${4:-9}
pairs=${5:-3}
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# The drawings may lie elsewhere (TREES=/dev/shm when the disk is short):
# they are read from the page cache either way; what is written stays in $work.
trees=$(mktemp -d "${TREES:-$work}/trees.XXXXXX")
trap 'rm -rf "$work" "$trees"' EXIT

# generate FOLDER COUNT MIXED: the drawings, a hundred a folder, seeded by number.
generate() {
  local folder=$1 count=$2 mixed=$3
  seq 1 "$count" | xargs -P 6 -n 200 sh -c '
    bin=$1; folder=$2; mixed=$3; shift 3
    for i in "$@"; do
      if [ "$mixed" = 1 ] && [ $((i % 10)) -eq 0 ]; then n=$((1000 + (i * 7919) % 19001)); else n=$((20 + (i % 7) * 40)); fi
      [ "$mixed" = 1 ] || n=$((20 + (i % 7) * 20))
      mkdir -p "$folder/f$((i / 100))"
      "$bin/mxdgen" synthetic "$n" "$folder/f$((i / 100))/d$i.mxd" --seed "$i" > /dev/null
    done' sh "$bin" "$folder" "$mixed"
}

# timed LABEL COMMAND...: one line of wall, CPU, peaks and the load before it.
timed() {
  local label=$1 load
  shift
  load=$(cut -d' ' -f1 /proc/loadavg)
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" > /dev/null 2> "$work/stderr" &
  local timer=$! pid="" hwm=0 h
  # The program's own peak, read while it runs (the child of time).
  while kill -0 "$timer" 2> /dev/null; do
    [ -n "$pid" ] || pid=$(pgrep -P "$timer" | head -n 1 || true)
    if [ -n "$pid" ] && h=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null) && [ -n "$h" ]; then hwm=$h; fi
    sleep 0.02
  done
  wait "$timer" || true
  read -r wall user sys rss < <(tail -n 1 "$work/time")
  printf '%-58s %7s s wall  cpu %6s + %6s s  peak %4s MiB (own %s MiB)  load %s\n' "$label" "$wall" "$user" "$sys" \
    "$((rss / 1024))" "$((hwm / 1024))" "$load"
}


median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$(nproc) cores; $(git -C "$here" rev-parse --short HEAD 2> /dev/null || echo '?')"
generate "$trees/in" "$files" 1
echo "1. $files drawings of mixed size, $(du -sh "$trees/in" | cut -f1)"
# In turn, PAIRS times, so that both see the same load; the ratio is the
# median of the pairs'.
for pair in $(seq 1 "$pairs"); do
  rm -rf "$work/out" "$work/cat.db"*
  timed "mxdimport -d --format dxf,png --size 256 -j 8" "$bin/mxdimport" -d "$work/out" --format dxf,png --size 256 -j 8 --quiet "$trees/in"
  batch=$wall
  timed "mxdcat update -j 8" "$bin/mxdcat" update "$work/cat.db" "$trees/in" -j 8 -q
  echo "$batch $wall" | awk '{ printf "%.3f\n", $1 / $2 }' >> "$work/ratios"
done
rm -rf "$work/out"
echo "   catalogue $(du -h "$work/cat.db" | cut -f1); update's speed against the batch's, median of $pairs pairs: $(median < "$work/ratios")"
timed "mxdcat update -j 8, nothing changed" "$bin/mxdcat" update "$work/cat.db" "$trees/in" -j 8 -q
timed "mxdcat html (viewer pages of all)" "$bin/mxdcat" html "$work/cat.db" "$work/page"
echo "   page folder $(du -sh "$work/page" | cut -f1)"
rm -rf "$trees/in" "$work/page" "$work/cat.db"*

generate "$trees/big" "$big" 0
echo "2. $big small drawings, $(du -sh "$trees/big" | cut -f1)"
timed "mxdcat update -j 8" "$bin/mxdcat" update "$work/big.db" "$trees/big" -j 8 -q
echo "   catalogue $(du -h "$work/big.db" | cut -f1)"
timed "mxdcat update -j 8, nothing changed" "$bin/mxdcat" update "$work/big.db" "$trees/big" -j 8 -q
# A word, a hole and a size that match some hundreds or thousands of the
# drawings, and the same kinds that match a quarter of them or more.
for query in "SECTION" "--hole 12" "--size 1500x1200" "DETAIL" "--hole 6.6" "--larger-than 1500x1000"; do
  rm -f "$work/walls"
  for _ in $(seq 1 "$runs"); do
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    "$bin/mxdcat" find "$work/big.db" $query > "$work/found" 2> /dev/null || true
    end=$EPOCHREALTIME
    echo "$(( (${end/./} - ${start/./}) / 1000 ))" >> "$work/walls"
  done
  echo "mxdcat find $query: median $(median < "$work/walls") ms wall of $runs; $(wc -l < "$work/found") drawings found"
done
rm -rf "$trees/big"
timed "mxdcat html (index and thumbnails)" "$bin/mxdcat" html "$work/big.db" "$work/bigpage"
echo "   page folder $(du -sh "$work/bigpage" | cut -f1), index $(du -sh "$work/bigpage/catalogue" | cut -f1)"
if command -v node > /dev/null; then node "$here/catalogue_page_bench.js" "$work/bigpage/index.html" --runs 5 ${SCREENSHOT:+--screenshot "$SCREENSHOT"} || true; fi
