# Times the sort path against R's order() on the same values and prints one
# line per speed target: the measured ratio, the target and whether it is met.
# Run from the package root after installing the package into a library on
# .libPaths():
#   R_LIBS=/path/to/lib Rscript bench/sort_path.R

library(Brismolt)

source(file.path("bench", "median_seconds.R"))

sort_path_ratio <- function(values, groups) {
  weights <- rep(1, length(values))
  sorted <- function() {
    .Call("rcpp_brismolt", values, groups, weights, PACKAGE = "Brismolt")
  }
  ordered <- function() order(values)
  median_seconds(sorted) / median_seconds(ordered)
}

invisible(.Call("rcpp_set_statistic_path", "sort", PACKAGE = "Brismolt"))
set.seed(20261222)
groups_of <- function(n) sample.int(10L, n, replace = TRUE)

targets <- list(
  list(label = "n = 10^6, 10 groups, unit weights, tie-free values",
       values = runif(1e6), target = 0.6),
  list(label = "n = 10^6, 10 groups, unit weights, 1000 distinct values",
       values = sample(runif(1000), 1e6, replace = TRUE), target = 0.35),
  list(label = "n = 10^5, 10 groups, unit weights, tie-free values",
       values = runif(1e5), target = 1.0)
)
for (t in targets) {
  ratio <- sort_path_ratio(t$values, groups_of(length(t$values)))
  cat(sprintf("sort path / order(values), %s: %.3f (target <= %.2f) %s\n",
              t$label, ratio, t$target,
              if (ratio <= t$target) "met" else "NOT met"))
}
