#!/usr/bin/env bash
# Installs what is missing, builds Brismolt into a private library under
# build/, and computes the statistic on the bundled litters data.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh runtime
library=build/library
mkdir -p "$library"
R CMD INSTALL --no-multiarch --no-test-load -l "$library" . >build/install.log 2>&1 ||
  { cat build/install.log; exit 1; }
rm -f src/*.o src/*.so

R_LIBS="$library" Rscript --vanilla -e '
library(Brismolt)
s <- with(litters, brismolt(fetal_weight, dose, weights = pups))
pairs <- with(litters, sum(outer(pups, pups)[outer(dose, dose, "<")]))
cat(sprintf("litters: %d litters at %d doses, weighted by their numbers of pups\n",
            nrow(litters), length(unique(litters$dose))))
cat(sprintf("weighted pair statistic S = %s\n", format(s)))
cat(sprintf("share of the weighted between-dose pairs in which the higher dose has the heavier litter: %.3f\n",
            s / pairs))
'
