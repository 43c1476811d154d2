#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer on the C++ core tests
# (`core`) and on the whole testthat suite (`package`: the package built with
# them from a private copy of the tree, and loaded into Debian's
# uninstrumented R with the ASan runtime preloaded); both by default. Any
# finding stops the run with a non-zero status.
#   scripts/sanitizers.sh [core|package|all]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/copy_tree.sh
root=$PWD
part=${1:-all}
case $part in core | package | all) ;; *) echo "usage: $0 [core|package|all]" >&2; exit 2 ;; esac
out=$root/build/sanitizers
jobs=$(nproc)

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
asan_options=detect_leaks=0:halt_on_error=1:abort_on_error=0
ubsan_options=halt_on_error=1:print_stacktrace=1

if [ "$part" != package ]; then
  echo "== C++ core tests under ASan+UBSan"
  rm -rf "$out/core-tests" && mkdir -p "$out/core-tests"
  cmake -S core-tests -B "$out/core-tests" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags -O1" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$out/core-tests/cmake.log"
  cmake --build "$out/core-tests" -j "$jobs" >>"$out/core-tests/cmake.log"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=$ubsan_options \
    ctest --test-dir "$out/core-tests" -j "$jobs" --output-on-failure
fi

if [ "$part" != core ]; then
  echo "== testthat under ASan+UBSan"
  package=$out/package
  rm -rf "$package" && mkdir -p "$package/tree" "$package/library"
  # R CMD INSTALL compiles inside src/, so build from a copy of the tree.
  copy_tree "$package/tree"
  {
    for suffix in "" 11 14 17; do
      echo "CXX$suffix = g++ $flags"
      echo "CXX${suffix}FLAGS = -g -O1 -Wall"
    done
  } >"$package/Makevars"
  # The test load fails unless the ASan runtime is loaded first.
  MAKEFLAGS=-j$jobs R_MAKEVARS_USER=$package/Makevars R CMD INSTALL --no-test-load \
    --no-multiarch -l "$package/library" "$package/tree" >"$package/install.log" 2>&1 ||
    { cat "$package/install.log"; exit 1; }
  grep -q -- "-fsanitize=address" "$package/install.log" ||
    { echo "the package was not built with the sanitizers"; cat "$package/install.log"; exit 1; }

  ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options \
  LD_PRELOAD=$(gcc -print-file-name=libasan.so) R_LIBS="$package/library" \
    Rscript --vanilla scripts/testthat-summary.R "sanitizers"
fi
echo "Sanitizers: no findings."
