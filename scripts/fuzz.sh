#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build (cmake -DWMX_BUILD_FUZZ=ON with
# clang++) over the committed seed corpus and dictionary.
#
#   scripts/fuzz.sh smoke [BUILD_DIR]                  a short run of each target, fixed seed
#   scripts/fuzz.sh run RUNS [BUILD_DIR] [TARGET...]   RUNS executions of each target
#
# BUILD_DIR defaults to build-fuzz; TARGETs are read, import and plan (default:
# all). All start from the seed corpus fuzz/corpus. A smoke run starts from
# a fresh copy of it and lasts FUZZ_SMOKE_SECONDS (60) per target in one
# process. A long run forks
# FUZZ_JOBS workers (default: all cores but four) and keeps its growing
# corpus, artifacts and log under BUILD_DIR/fuzz-work/<target>, so a later run
# goes on where the last one stopped. Crashes, leaks, timeouts (10 s) and
# memory beyond 2048 MB all stop the run and fail the script; the input that
# caused it is in the artifacts folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '4,5p' "$0" | sed 's/^# \{0,1\}/usage: /' >&2
  exit 2
}

mode=${1:-}
[ -n "$mode" ] || usage
shift
runs=""
if [ "$mode" = run ]; then
  runs=${1:-}
  [[ "$runs" =~ ^[0-9]+$ ]] || usage
  shift
elif [ "$mode" != smoke ]; then
  usage
fi
build=${1:-build-fuzz}
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build="$root/$build" ;; esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(read import plan)

common=(-dict="$root/fuzz/wmx.dict" -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10
        -print_final_stats=1)

# The number of executions a libFuzzer log reports: the last status line of
# a forked run (its workers' own statistics are in the log too), or the
# final statistics of a single process.
executions() {
  local n
  n=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$1" | tail -n 1)
  [ -n "$n" ] || n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$1" | tail -n 1)
  echo "${n:-0}"
}

status=0
for t in "${targets[@]}"; do
  bin="$build/bin/fuzz_$t"
  seeds="$root/fuzz/corpus"
  if [ ! -x "$bin" ] || [ ! -d "$seeds" ]; then
    echo "fuzz.sh: no $bin or no $seeds" >&2
    exit 2
  fi
  work="$build/fuzz-work/$t"
  mkdir -p "$work/artifacts"
  start=$(date +%s)
  if [ "$mode" = smoke ]; then
    corpus=$(mktemp -d)
    cp "$seeds"/* "$corpus"/
    log="$work/smoke.log"
    set +e
    "$bin" "${common[@]}" -seed=1 -max_total_time="${FUZZ_SMOKE_SECONDS:-60}" \
      -artifact_prefix="$work/artifacts/" "$corpus" >"$log" 2>&1
    rc=$?
    set -e
    rm -rf "$corpus"
  else
    jobs=${FUZZ_JOBS:-$(( $(nproc) > 5 ? $(nproc) - 4 : 1 ))}
    mkdir -p "$work/corpus"
    log="$work/run-$(date +%Y%m%d-%H%M%S).log"
    set +e
    # Forked workers would shrug off timeouts and memory blow-ups; those are
    # findings here.
    "$bin" "${common[@]}" -runs="$runs" -fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$log" 2>&1
    rc=$?
    set -e
  fi
  seconds=$(( $(date +%s) - start ))
  echo "fuzz_$t $mode: $(executions "$log") executions in ${seconds} s, exit $rc (log $log)"
  if [ "$rc" -ne 0 ]; then
    status=1
    grep -E "ERROR|SUMMARY|fuzz_import:|Test unit written|deadly signal" "$log" | head -n 20 >&2 || true
  fi
done
exit $status
