#!/usr/bin/env bash
# Fuzzes the library's readers with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer). Builds the targets in build-fuzz, then runs
# TARGET for SECONDS on its seeds (written at build time by the library's own
# writers), the kept corpus in fuzz/corpus/TARGET and what earlier runs found.
# Any finding (crash, sanitizer report, broken reader promise, timeout, memory
# limit) fails the run; its input is saved under build-fuzz/fuzz/findings/TARGET.
#
# Usage: bash scripts/fuzz.sh TARGET SECONDS
#   TARGET: wave_stream, records, scene, cli, image, swc, legacy, sequence, or all
#   (each in turn)
# Environment: SWCORE_FUZZ_BUILD_DIR (default build-fuzz), SWCORE_FUZZ_JOBS
# (parallel processes per target, default 1; their logs go to fuzz-N.log),
# SWCORE_FUZZ_SEED (libFuzzer's random seed; unset, a new one each run).
set -euo pipefail
cd "$(dirname "$0")/.."

targets_all=(wave_stream records scene cli image swc legacy sequence)
if [[ $# -ne 2 || ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS   (TARGET: ${targets_all[*]} or all)" >&2
  exit 2
fi
target=$1
seconds=$2
if [[ "$target" == all ]]; then
  targets=("${targets_all[@]}")
elif [[ " ${targets_all[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "scripts/fuzz.sh: unknown target '$target' (known: ${targets_all[*]}, all)" >&2
  exit 2
fi

bash scripts/install-deps.sh fuzz

build_dir=${SWCORE_FUZZ_BUILD_DIR:-build-fuzz}
werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSWCORE_BUILD_FUZZERS=ON -DSWCORE_SANITIZE_ADDRESS=ON -DSWCORE_WARNINGS_AS_ERRORS="$werror" \
  -DSWCORE_BUILD_TESTS=OFF -DSWCORE_BUILD_BENCHMARKS=OFF -DSWCORE_BUILD_EXAMPLES=OFF -DSWCORE_INSTALL=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target swcore_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  work="$build_dir/fuzz/corpus/$t"
  findings="$build_dir/fuzz/findings/$t"
  log="$build_dir/fuzz/$t.log"
  mkdir -p "$work" "$findings" "fuzz/corpus/$t"
  extra=()
  jobs=${SWCORE_FUZZ_JOBS:-1}
  # Several jobs log to fuzz-N.log files in the working directory instead.
  if ((jobs > 1)); then extra+=(-jobs="$jobs" -workers="$jobs"); fi
  # A fixed seed makes a run repeat the same mutations (CI sets one, so that
  # what passed here passes there); without one, every run explores anew.
  if [[ -n "${SWCORE_FUZZ_SEED:-}" ]]; then extra+=(-seed="$SWCORE_FUZZ_SEED"); fi
  if [[ -f "$build_dir/fuzz/seeds/$t.dict" ]]; then extra+=(-dict="$build_dir/fuzz/seeds/$t.dict"); fi
  echo "--- fuzzing $t for $seconds s"
  # -close_fd_mask=1: the readers' "obsolete version" notes on standard output
  # are expected; findings are reported on standard error.
  if "$build_dir/fuzz/swcore_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -max_len=65536 -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${extra[@]}" \
      "$work" "$build_dir/fuzz/seeds/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
    cov=$(grep -oE '(#[0-9]+|DONE) +cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
    echo "$t: $runs executions in $seconds s, $cov, corpus $(ls "$work" | wc -l) inputs"
  else
    status=1
    tail -n 60 "$log" >&2
    echo "$t: FINDING (input saved under $findings; full log $log)" >&2
  fi
done
exit $status
