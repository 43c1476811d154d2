#!/usr/bin/env bash
# Installs what is missing, then runs every test:
#   core                the C++ core's own tests (CMake and ctest)
#   dependencies        src/core/dependencies.mk lists what the sources include
#   package             R CMD build, and the built package installed into
#                       build/library
#   testthat            the testthat suite against that installed package
#   sanitizers-core     ASan+UBSan over the core tests
#   sanitizers-package  ASan+UBSan over the whole testthat suite
#   valgrind-*          memcheck over the tests that drive every routine and
#                       path, from one -O0 build
#   fuzz                60 s of libFuzzer from the committed corpus
#   docs                man/ and NAMESPACE match the roxygen comments
#   check               R CMD check --as-cran on the built package
# `--quick` runs only core, dependencies, package (installed from the tree,
# without R CMD build) and testthat: the edit loop's tier, which installs
# only what those need. The tree may be a git checkout or any copy of one.
#
# Independent steps run concurrently when there are cores for them (one step
# for every two cores), one after another when not. Each step's output goes
# to build/logs/STEP.log; a step prints its closing lines and wall time when
# it ends, a failed one the end of its log, and the run ends with one line of
# every step's time. Any failure makes the script exit non-zero.
#   bash scripts/test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/steps.sh
source scripts/copy_tree.sh

tier=full
case ${1:-} in
  "") ;;
  --quick) tier=quick ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

rm -rf build && mkdir -p build/library build/logs
if [ "$tier" = quick ]; then needs=quick; else needs=test; fi
run_step deps bash scripts/install-deps.sh "$needs" || exit 1

jobs=$(nproc)

core() {
  cmake -S core-tests -B build/core-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build/core-tests -j "$jobs"
  ctest --test-dir build/core-tests -j "$jobs" --output-on-failure
}

# The full tier tests the package as R CMD build makes it; the quick tier
# installs the tree. Both start from a copy of the tree.
package() {
  copy_tree build/tree
  if [ "$tier" = quick ]; then
    MAKEFLAGS=-j$jobs R CMD INSTALL --no-multiarch -l build/library build/tree
    return
  fi
  (cd build && R CMD build --no-manual tree)
  MAKEFLAGS=-j$jobs R CMD INSTALL --no-multiarch -l build/library build/Brismolt_*.tar.gz
}

testthat() {
  R_LIBS="$root/build/library" Rscript --vanilla scripts/testthat-summary.R testthat
}

docs() {
  mkdir -p build/docs && cp -R DESCRIPTION NAMESPACE R man build/docs/
  Rscript --vanilla -e 'roxygen2::roxygenise("build/docs", load_code = roxygen2::load_source)'
  diff -r man build/docs/man && diff NAMESPACE build/docs/NAMESPACE ||
    { echo "man/ or NAMESPACE is out of date: run roxygen2::roxygenise()"; return 1; }
}

# R CMD check must find nothing: no NOTE, WARNING or ERROR.
# The library is installed without its debugging information, as binary
# builds are: Debian's R compiles with -g, and that information alone is
# several megabytes, over the check's size limit. Its symbol table stays, so
# the check still sees every function the compiled code calls.
check() {
  local tarball status=0
  tarball=$(basename build/Brismolt_*.tar.gz)
  (cd build && _R_CHECK_SYSTEM_CLOCK_=0 _R_CHECK_CRAN_INCOMING_REMOTE_=false \
    R_STRIP_SHARED_LIB="strip --strip-debug" MAKEFLAGS=-j$jobs \
    R CMD check --as-cran --no-manual --install-args=--strip "$tarball") || status=$?
  [ "$status" -eq 0 ] || { echo "R CMD check failed"; return 1; }
  local log=build/Brismolt.Rcheck/00check.log problems
  problems=$(grep -E "\.\.\. (WARNING|ERROR|NOTE)$" "$log" || true)
  if [ -n "$problems" ]; then
    echo "R CMD check: unexpected findings:"
    echo "$problems"
    return 1
  fi
}

# With few slots the queue's order decides what waits, so the long steps
# come first.
if [ "$tier" = full ]; then
  # One build, three runs side by side: gctorture and the leak tests each take
  # about two fifths of valgrind's time.
  add_step valgrind-build "" bash scripts/valgrind.sh build
  add_step valgrind-gctorture "valgrind-build" bash scripts/valgrind.sh run '^gctorture$'
  add_step valgrind-leaks "valgrind-build" bash scripts/valgrind.sh run '^leaks$'
  add_step valgrind-routine "valgrind-build" bash scripts/valgrind.sh run '^(routine|large-vectors)$'
  add_step sanitizers-package "" bash scripts/sanitizers.sh package
  add_step sanitizers-core "" bash scripts/sanitizers.sh core
fi
add_step package "" package
add_step testthat "package" testthat
add_step core "" core
add_step dependencies "" bash scripts/dependencies.sh --check
if [ "$tier" = full ]; then
  add_step check "package" check
  add_step fuzz "" bash scripts/fuzz.sh 60
  add_step docs "" docs
fi

# One step for every two cores.
slots=$(( jobs / 2 > 1 ? jobs / 2 : 1 ))
run_steps "$slots"
