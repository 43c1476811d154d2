#!/usr/bin/env bash
# Installs what is missing for building Brismolt (`runtime`) or for building
# and testing it (`test`) on a Debian machine with R: R packages from Debian's
# r-cran-* builds, and the C++ test tools. Installing needs root (or sudo).
set -euo pipefail

purpose=${1:-test}
r_packages=(Rcpp)
# R CMD build renders the vignettes (scripts/example.sh installs the built
# package, so that the vignette is installed too) and R CMD check rebuilds
# them.
[ -d vignettes ] && r_packages+=(knitr rmarkdown)
debian_packages=()
if [ "$purpose" = test ]; then
  r_packages+=(testthat roxygen2 future future.apply progressr gmp generics)
  debian_packages+=(cmake g++ libgtest-dev)
  # The sanitizer, valgrind and fuzzing checks: clang with its libFuzzer and
  # sanitizer runtimes (g++ brings its own ASan and UBSan).
  debian_packages+=(clang-14 libclang-rt-14-dev valgrind)
fi

missing=()
for pkg in "${r_packages[@]}"; do
  if ! Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" >/dev/null 2>&1; then
    missing+=("r-cran-$(echo "$pkg" | tr '[:upper:]' '[:lower:]')")
  fi
done
for pkg in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
