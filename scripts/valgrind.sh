#!/usr/bin/env bash
# valgrind memcheck against a -g -O0 build of the package (from a private copy
# of the tree). ASan and UBSan already run the whole suite; valgrind adds what
# they cannot see, reads of uninitialised memory (with the allocation that
# left it so), so it runs the tests that drive native code through every
# routine, path and argument type: the routine contract (every path on
# random and larger tables), vectors of 100 and more elements on every path,
# gctorture (every routine and path on small inputs) and the leak tests
# (every failing path, with fewer calls). Any memory error makes R exit
# non-zero.
#   scripts/valgrind.sh            build, then run all of those files
#   scripts/valgrind.sh build      build only
#   scripts/valgrind.sh run REGEX  run the test files REGEX matches against
#                                  the build made before (see
#                                  scripts/testthat-summary.R), so that
#                                  several runs can share one build
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/copy_tree.sh
out=$PWD/build/valgrind
files='^(routine|large-vectors|gctorture|leaks)$'

build() {
  rm -rf "$out" && mkdir -p "$out/tree" "$out/library"
  copy_tree "$out/tree"
  {
    for suffix in "" 11 14 17; do echo "CXX${suffix}FLAGS = -g -O0 -Wall"; done
  } >"$out/Makevars"
  MAKEFLAGS=-j$(nproc) R_MAKEVARS_USER=$out/Makevars R CMD INSTALL --no-multiarch \
    -l "$out/library" "$out/tree" >"$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
}

run() {
  local log status=0
  log=$(mktemp "$out/valgrind-XXXX.log")
  BRISMOLT_LEAK_TEST_CALLS=100 R_LIBS="$out/library" \
    R -d "valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes --leak-check=no" \
    --vanilla --quiet -f scripts/testthat-summary.R --args "valgrind" --only "$1" \
    >"$log" 2>&1 || status=$?
  # The log holds every test's output; show the errors and the summary.
  grep -E "^==[0-9]+== .*(Invalid|uninitialised|Uninitialised|Mismatched|overlap)" -A 12 \
    "$log" | head -n 200 || true
  grep -E "^valgrind: [0-9]+ passed|ERROR SUMMARY" "$log" | tail -n 2
  echo "log: $log"
  return "$status"
}

case ${1:-all} in
  all) build && run "$files" ;;
  build) build ;;
  run) [ $# -eq 2 ] || { echo "usage: $0 run REGEX" >&2; exit 2; }; run "$2" ;;
  *) echo "usage: $0 [build | run REGEX]" >&2; exit 2 ;;
esac
