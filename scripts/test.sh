#!/usr/bin/env bash
# Installs what is missing, then runs every test: the C++ core's own tests
# (CMake and ctest), the sanitizer, valgrind and fuzzing runs, a check that the
# roxygen documentation is current, the testthat suite against the installed
# package, and R CMD check --as-cran.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh test
rm -rf build && mkdir -p build/library

echo "== C++ core tests"
cmake -S core-tests -B build/core-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/cmake.log
cmake --build build/core-tests -j "$(nproc)" >>build/cmake.log
ctest --test-dir build/core-tests --output-on-failure

echo "== ASan+UBSan"
bash scripts/sanitizers.sh
echo "== valgrind"
bash scripts/valgrind.sh
echo "== fuzzing"
bash scripts/fuzz.sh 60

echo "== documentation is current"
mkdir -p build/docs && cp -R DESCRIPTION NAMESPACE R man build/docs/
Rscript --vanilla -e 'roxygen2::roxygenise("build/docs", load_code = roxygen2::load_source)' >build/roxygen.log 2>&1
diff -r man build/docs/man && diff NAMESPACE build/docs/NAMESPACE ||
  { echo "man/ or NAMESPACE is out of date: run roxygen2::roxygenise()"; exit 1; }

echo "== R CMD build"
(cd build && R CMD build --no-manual "$root" >build.log 2>&1) || { cat build/build.log; exit 1; }
tarball=$(ls build/Brismolt_*.tar.gz)

echo "== testthat"
R CMD INSTALL --no-multiarch -l build/library "$tarball" >build/install.log 2>&1 ||
  { cat build/install.log; exit 1; }
R_LIBS="$root/build/library" Rscript --vanilla scripts/testthat-summary.R "testthat"

echo "== R CMD check --as-cran"
(cd build && _R_CHECK_SYSTEM_CLOCK_=0 _R_CHECK_CRAN_INCOMING_REMOTE_=false \
  R CMD check --as-cran --no-manual "$(basename "$tarball")" >check.log 2>&1) ||
  { cat build/check.log; exit 1; }
# Expected: the one NOTE that the routine is found by name, not registered.
problems=$(grep -E "\.\.\. (WARNING|ERROR|NOTE)$" build/check.log |
  grep -v "checking compiled code \.\.\. NOTE" || true)
registration=$(grep -A3 "checking compiled code \.\.\. NOTE" build/check.log |
  grep -c "registration of native routines\|R_registerRoutines" || true)
if [ -n "$problems" ] || { grep -q "checking compiled code \.\.\. NOTE" build/check.log && [ "$registration" -eq 0 ]; }; then
  cat build/check.log
  echo "R CMD check: unexpected findings"; exit 1
fi
grep "^Status" build/check.log
echo "All tests passed."
