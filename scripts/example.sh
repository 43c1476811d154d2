#!/usr/bin/env bash
# Installs what is missing, installs Brismolt with its vignette into your R
# library, so that library(Brismolt) finds it in R from then on, and runs it
# on the bundled litters data. The library is the first of .libPaths() that you can write
# to (root: the site library; with R_LIBS set: the first directory in it),
# or else your personal library R_LIBS_USER, made if it does not exist yet.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh runtime
library=$(Rscript --vanilla -e '
writable <- .libPaths()[file.access(.libPaths(), 2L) == 0L]
if (length(writable) == 0L) {
  writable <- path.expand(Sys.getenv("R_LIBS_USER"))
  dir.create(writable, recursive = TRUE, showWarnings = FALSE)
}
cat(writable[1L])
')
mkdir -p build
# Installed from the built package, so that vignette("brismolt") is there.
rm -f build/Brismolt_*.tar.gz
{ (cd build && R CMD build --no-manual ..) &&
  R CMD INSTALL --no-multiarch -l "$library" build/Brismolt_*.tar.gz; } >build/install.log 2>&1 ||
  { cat build/install.log; exit 1; }

R_LIBS="$library${R_LIBS:+:$R_LIBS}" Rscript --vanilla -e '
library(Brismolt)
s <- with(litters, brismolt(fetal_weight, dose, weights = pups))
pairs <- with(litters, sum(outer(pups, pups)[outer(dose, dose, "<")]))
cat(sprintf("litters: %d litters at %d doses, weighted by their numbers of pups\n",
            nrow(litters), length(unique(litters$dose))))
cat(sprintf("weighted pair statistic S = %s\n", format(s)))
cat(sprintf("share of the weighted between-dose pairs in which the higher dose has the heavier litter: %.3f\n",
            s / pairs))
by_litter <- brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing")
cat(sprintf("trend test for weight falling with dose, each litter counted once: z = %.2f, p-value = %s\n",
            by_litter$z, format.pval(by_litter$p.value, digits = 3)))
by_pups <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                         weight_type = "analytic", alternative = "decreasing")
cat(sprintf("the same with each litter weighted by its pups (analytic weights): z = %.2f, p-value = %s\n",
            by_pups$z, format.pval(by_pups$p.value, digits = 3)))
'
if Rscript --vanilla -e 'quit(status = !requireNamespace("Brismolt", quietly = TRUE))' >/dev/null 2>&1; then
  echo "Brismolt is installed in $library: library(Brismolt) loads it in R."
else
  echo "Brismolt is installed in $library, which R does not search by default:"
  echo "set R_LIBS=$library (or call .libPaths(\"$library\") in R) before library(Brismolt)."
fi
