# Times brismolt(exact = FALSE) on real weights against the sort path on the
# same data with unit weights, and prints one line per speed target: the
# measured ratio, the target and whether it is met. One run, base R only.
# Run after installing the package into a library on .libPaths():
#   R_LIBS=/path/to/lib Rscript bench/inexact_mode.R

library(Brismolt)

# Median seconds per call of f() over a few calls.
median_seconds <- function(f, repeats = 5L) {
  f()
  median(vapply(seq_len(repeats), function(r) system.time(f())[["elapsed"]], numeric(1)))
}

invisible(.Call("rcpp_set_statistic_path", "sort", PACKAGE = "Brismolt"))
set.seed(20261223)
target <- 1.5
for (n in c(1e6, 1e7)) {
  values <- runif(n)
  groups <- sample.int(10L, n, replace = TRUE)
  real_weights <- rexp(n)
  unit_weights <- rep(1, n)
  rounded <- median_seconds(function() {
    .Call("rcpp_brismolt_rounded", values, groups, real_weights, PACKAGE = "Brismolt")
  })
  sorted <- median_seconds(function() {
    .Call("rcpp_brismolt", values, groups, unit_weights, PACKAGE = "Brismolt")
  })
  ratio <- rounded / sorted
  cat(sprintf(paste0("exact = FALSE on real weights / sort path on unit weights, ",
                     "n = 10^%d, 10 groups, tie-free values: %.3f s / %.3f s = %.3f ",
                     "(target <= %.1f) %s\n"),
              round(log10(n)), rounded, sorted, ratio, target,
              if (ratio <= target) "met" else "NOT met"))
}
