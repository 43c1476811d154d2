# The versions of the tools the test scripts install and call, in one place;
# sourced by scripts/install-deps.sh and the scripts that call them.
#
# clang builds the fuzzer and brings its libFuzzer and sanitizer runtimes
# (libclang-rt-N-dev). The pinned version is used where it is installed or
# the Debian release offers it, else the newest one that is; CLANG_VERSION
# chooses another.
clang_pinned_version=14

clang_versions_installed() {
  compgen -c clang++- | sed -n 's/^clang++-\([0-9][0-9]*\)$/\1/p' | sort -n -u
}

clang_versions_offered() {
  apt-cache pkgnames libclang-rt- 2>/dev/null |
    sed -n 's/^libclang-rt-\([0-9][0-9]*\)-dev$/\1/p' | sort -n -u
}

clang_version() {
  if [ -n "${CLANG_VERSION:-}" ]; then
    echo "$CLANG_VERSION"
    return
  fi
  local installed offered
  installed=$(clang_versions_installed)
  offered=$(clang_versions_offered)
  if printf '%s\n' $installed $offered | grep -qx "$clang_pinned_version"; then
    echo "$clang_pinned_version"
  elif [ -n "$installed" ]; then
    echo "$installed" | tail -n 1
  elif [ -n "$offered" ]; then
    echo "$offered" | tail -n 1
  else
    echo "$clang_pinned_version"
  fi
}
