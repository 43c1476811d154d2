#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer on the whole testthat suite
# (the package built with them, from a private copy of the tree, and loaded
# into Debian's uninstrumented R with the ASan runtime preloaded) and on the
# C++ core tests. Any finding stops the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/sanitizers
rm -rf "$out" && mkdir -p "$out/tree" "$out/library"

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
asan_options=detect_leaks=0:halt_on_error=1:abort_on_error=0
ubsan_options=halt_on_error=1:print_stacktrace=1

echo "== C++ core tests under ASan+UBSan"
cmake -S core-tests -B "$out/core-tests" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags -O1" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$out/cmake.log"
cmake --build "$out/core-tests" -j "$(nproc)" >>"$out/cmake.log"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=$ubsan_options \
  ctest --test-dir "$out/core-tests" --output-on-failure

echo "== testthat under ASan+UBSan"
# R CMD INSTALL compiles inside src/, so build from a copy of the tree.
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$out/tree"
{
  for suffix in "" 11 14 17; do
    echo "CXX$suffix = g++ $flags"
    echo "CXX${suffix}FLAGS = -g -O1 -Wall"
  done
} >"$out/Makevars"
# The test load fails unless the ASan runtime is loaded first.
R_MAKEVARS_USER=$out/Makevars R CMD INSTALL --no-test-load --no-multiarch \
  -l "$out/library" "$out/tree" >"$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
grep -q -- "-fsanitize=address" "$out/install.log" ||
  { echo "the package was not built with the sanitizers"; cat "$out/install.log"; exit 1; }

ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=$ubsan_options \
LD_PRELOAD=$(gcc -print-file-name=libasan.so) R_LIBS="$out/library" \
  Rscript --vanilla scripts/testthat-summary.R "testthat under sanitizers"
echo "Sanitizers: no findings."
