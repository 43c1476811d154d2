# Speed of the fast pair loop against the plain loop, each timed once in this
# run, at n = 20000 with 5 groups and real-valued weights. Run it with the
# package installed in a library on .libPaths(), e.g.
#   R_LIBS=/path/to/lib Rscript bench/pair_loop.R
library(Brismolt)

statistic_by <- function(path, values, groups, weights) {
  .Call("rcpp_set_statistic_path", path, PACKAGE = "Brismolt")
  on.exit(.Call("rcpp_set_statistic_path", "auto", PACKAGE = "Brismolt"))
  .Call("rcpp_brismolt", values, groups, weights, PACKAGE = "Brismolt")
}

seconds_by <- function(path, values, groups, weights) {
  result <- NULL
  elapsed <- system.time(result <- statistic_by(path, values, groups, weights))[["elapsed"]]
  list(seconds = elapsed, result = result)
}

set.seed(20000)
n <- 20000L
values <- rnorm(n)
weights <- rexp(n)
unsorted_groups <- sample(5L, n, replace = TRUE)
sorted_groups <- sort(unsorted_groups)

# Load every path's code and touch the inputs before timing.
for (path in c("plain", "vector", "scalar")) {
  statistic_by(path, values[1:200], unsorted_groups[1:200], weights[1:200])
}

targets <- list(
  list(label = "vector loop, unsorted groups", path = "vector",
       groups = unsorted_groups, target = 12),
  list(label = "vector loop, sorted groups", path = "vector",
       groups = sorted_groups, target = 6),
  list(label = "scalar loop, unsorted groups", path = "scalar",
       groups = unsorted_groups, target = 4)
)

plain_by_groups <- list()
for (t in targets) {
  key <- if (identical(t$groups, sorted_groups)) "sorted" else "unsorted"
  if (is.null(plain_by_groups[[key]])) {
    plain_by_groups[[key]] <- seconds_by("plain", values, t$groups, weights)
  }
  plain <- plain_by_groups[[key]]
  fast <- seconds_by(t$path, values, t$groups, weights)
  if (!identical(fast$result, plain$result)) {
    stop(sprintf("%s: %.17g differs from the plain loop's %.17g",
                 t$label, fast$result, plain$result))
  }
  speedup <- plain$seconds / fast$seconds
  cat(sprintf("%-30s %6.1fx the plain loop (%.3f s vs %.3f s), target >= %gx: %s\n",
              t$label, speedup, fast$seconds, plain$seconds, t$target,
              if (speedup >= t$target) "met" else "NOT met"))
}
