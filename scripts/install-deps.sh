#!/usr/bin/env bash
# Installs what is missing on a Debian machine with R for building Brismolt
# (`runtime`), for the quick test tier (`quick`: the R packages the tests
# use, and CMake with GoogleTest for the core's tests) or for every test
# (`test`: the quick tier's, and the tools that the sanitizer, valgrind and
# fuzzing checks, the documentation check and R CMD check --as-cran call):
# R packages from Debian's r-cran-* builds (from CRAN where Debian has none)
# and Debian's packages. Installing needs root (or sudo). It ends by checking
# that every command the chosen tier calls is there, so a missing tool fails
# here rather than half-way through a test run.
#   scripts/install-deps.sh [runtime|quick|test]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/toolchain.sh

purpose=${1:-test}
case $purpose in
  runtime | quick | test) ;;
  *) echo "usage: $0 [runtime|quick|test]" >&2; exit 2 ;;
esac

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

r_packages=(Rcpp)
# R CMD build renders the vignettes (scripts/example.sh installs the built
# package, so that the vignette is installed too) and R CMD check rebuilds
# them.
[ -d vignettes ] && r_packages+=(knitr rmarkdown)
debian_packages=()
commands=(R Rscript g++)
if [ "$purpose" != runtime ]; then
  r_packages+=(testthat future future.apply progressr gmp generics bit64 ggplot2 callr)
  # The C++ core tests.
  debian_packages+=(cmake g++ libgtest-dev)
  commands+=(cmake ctest)
fi
if [ "$purpose" = test ]; then
  # The documentation check.
  r_packages+=(roxygen2)
  # The sanitizer, valgrind and fuzzing checks (clang with its libFuzzer and
  # sanitizer runtimes; g++ brings its own ASan and UBSan).
  # Which clang the release offers is known once its package lists are.
  if [ -z "$(clang_versions_installed)$(clang_versions_offered)" ]; then
    "${as_root[@]}" apt-get update -qq
  fi
  clang=$(clang_version)
  debian_packages+=("clang-$clang" "libclang-rt-$clang-dev" valgrind)
  commands+=("clang++-$clang" valgrind)
  # R CMD check --as-cran: without pandoc, README.md and NEWS.md cannot be
  # checked, which is a NOTE; without checkbashisms, the `cleanup` script
  # cannot be, and without qpdf, the size of the vignettes' PDFs: WARNINGs.
  debian_packages+=(pandoc devscripts)
  commands+=(pandoc checkbashisms)
  if [ -d vignettes ]; then
    debian_packages+=(qpdf)
    commands+=(qpdf)
  fi
fi

has_r_package() {
  Rscript --vanilla -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1
}

missing=()
for pkg in "${r_packages[@]}"; do
  has_r_package "$pkg" || missing+=("r-cran-$(echo "$pkg" | tr '[:upper:]' '[:lower:]')")
done
for pkg in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  available=()
  for pkg in "${missing[@]}"; do
    if apt-cache show "$pkg" >/dev/null 2>&1; then available+=("$pkg"); fi
  done
  if [ ${#available[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
      --no-install-recommends "${available[@]}" >/dev/null
  fi
fi

# R packages that Debian does not build come from CRAN, through R's
# configured repository.
from_cran=()
for pkg in "${r_packages[@]}"; do has_r_package "$pkg" || from_cran+=("'$pkg'"); done
if [ ${#from_cran[@]} -gt 0 ]; then
  echo "Installing from CRAN: ${from_cran[*]}"
  "${as_root[@]}" Rscript --vanilla -e "install.packages(c($(IFS=,; echo "${from_cran[*]}")), quiet = TRUE)"
fi

absent=()
for pkg in "${r_packages[@]}"; do has_r_package "$pkg" || absent+=("R package $pkg"); done
for cmd in "${commands[@]}"; do command -v "$cmd" >/dev/null || absent+=("command $cmd"); done
if [ ${#absent[@]} -gt 0 ]; then
  echo "Still missing after installing: ${absent[*]}" >&2
  exit 1
fi
