#!/usr/bin/env bash
# valgrind memcheck of the testthat suite against a -g -O0 build of the
# package (from a private copy of the tree). Any memory error makes R exit
# non-zero. The gctorture tests are left to their own run (each tortured call
# would take seconds under valgrind), and the leak test makes fewer calls.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build/valgrind
rm -rf "$out" && mkdir -p "$out/tree" "$out/library"

git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$out/tree"
{
  for suffix in "" 11 14 17; do echo "CXX${suffix}FLAGS = -g -O0 -Wall"; done
} >"$out/Makevars"
R_MAKEVARS_USER=$out/Makevars R CMD INSTALL --no-multiarch -l "$out/library" "$out/tree" \
  >"$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }

BRISMOLT_LEAK_TEST_CALLS=200 R_LIBS="$out/library" \
  R -d "valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes --leak-check=no" \
  --vanilla --quiet -f scripts/testthat-summary.R --args "testthat under valgrind" gctorture \
  2>&1 | tee "$out/valgrind.log"
status=${PIPESTATUS[0]}
grep "ERROR SUMMARY" "$out/valgrind.log" | tail -1
exit "$status"
