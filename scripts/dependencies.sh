#!/usr/bin/env bash
# Writes src/core/dependencies.mk: for every object that src/Makevars builds,
# the package's own headers that its source includes, directly or not, so
# that an install in place recompiles the objects a changed header touches.
# Make reads the list as it is, portably; the compiler's preprocessor finds
# the includes (headers outside src/, such as R's and Rcpp's, are left out).
# Run it after adding, removing or moving an #include; `--check` changes
# nothing and fails when the list is not what the sources include.
#   scripts/dependencies.sh [--check]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../src"

mode=write
case ${1:-} in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

compiler=${CXX:-g++}
sources=(rcpp_brismolt.cpp $(sed -n 's|^ *\(core/[^ ]*\.cpp\).*|\1|p' core/sources.mk))

# One rule per object, a header to a line; -MG lists the headers it cannot
# find (R's and Rcpp's, not on this path) instead of failing on them.
dependency_list() {
  cat <<'EOF'
# The package's headers that each object of src/Makevars includes, directly
# or not: make recompiles an object when one of them changes. Written by
# scripts/dependencies.sh, which the tests run to check that it is current;
# run it after changing an #include.
EOF
  local source headers
  for source in "${sources[@]}"; do
    headers=$("$compiler" -std=gnu++17 -Icore -MM -MG "$source" |
      tr -d '\\' | tr ' ' '\n' | grep -E '^core/.*\.h$' | sort -u || true)
    [ -n "$headers" ] || continue
    printf '\n%s:' "${source%.cpp}.o"
    printf ' \\\n  %s' $headers
    printf '\n'
  done
}

if [ "$mode" = write ]; then
  dependency_list >core/dependencies.mk
  exit 0
fi
if ! dependency_list | diff -u core/dependencies.mk - ; then
  echo "src/core/dependencies.mk is not what the sources include:" \
    "run bash scripts/dependencies.sh and commit the result" >&2
  exit 1
fi
echo "dependencies: src/core/dependencies.mk is current"
