#!/usr/bin/env bash
# Builds the libFuzzer harness (clang, with ASan and UBSan) against every core
# source listed in src/core/sources.mk and runs it from the committed seed
# corpus for the given number of seconds (default 60). New inputs go to build/fuzz/corpus, so the committed
# corpus changes only by hand. A finding (crash, sanitizer report or a path
# that disagrees with the naive loop) exits non-zero and leaves the input in
# build/fuzz/.
#   scripts/fuzz.sh [seconds] [extra libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/toolchain.sh
clang=clang++-$(clang_version)
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
out=build/fuzz
mkdir -p "$out/corpus"

# The core's inner loops are built without comparison tracing, which would
# otherwise take most of the time on every pair; their edges still count.
common=(-std=gnu++17 -g -O1 -fno-omit-frame-pointer
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -Isrc/core -Icore-tests)
objects=()
compiling=0
# The core's sources from the list the package's Makevars build.
for source in $(sed -n 's|^ *\(core/[^ ]*\.cpp\).*|src/\1|p' src/core/sources.mk); do
  object=$out/$(basename "$(dirname "$source")")-$(basename "$source" .cpp).o
  if [ "$compiling" -ge "$(nproc)" ]; then wait -n; compiling=$((compiling - 1)); fi
  "$clang" "${common[@]}" -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp \
    -c "$source" -o "$object" &
  compiling=$((compiling + 1))
  objects+=("$object")
done
while [ "$compiling" -gt 0 ]; do wait -n; compiling=$((compiling - 1)); done
"$clang" "${common[@]}" -fsanitize=fuzzer fuzz/pair_statistic_fuzzer.cpp "${objects[@]}" \
  -o "$out/pair_statistic_fuzzer"

# libFuzzer reports every new input; keep that in a log and show the summary,
# or the end of the log on a finding.
status=0
ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$out/pair_statistic_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/" "$@" "$out/corpus" fuzz/corpus >"$out/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$out/fuzz.log"
  echo "fuzzing: finding (exit $status); input and log in $out/"
  exit "$status"
fi
grep -E "^Done [0-9]+ runs|stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$out/fuzz.log"
