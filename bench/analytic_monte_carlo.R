# Cost of one Monte Carlo replicate with analytic weights (a permutation of
# the rows' groups, S summed over the responses sorted once) against one call
# of the statistic on the same data (brismolt(exact = FALSE), which the test
# uses for such weights): time(B replicates) / B / time(statistic), each the
# median of interleaved runs. Target: at most 1.
#
#   Rscript bench/analytic_monte_carlo.R [library]
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
target <- 1
timed <- function(f) {
  gc()
  system.time(f())[["elapsed"]]
}
cases <- list(
  list(n = 1e4, groups = 5L, ties = FALSE),
  list(n = 1e5, groups = 5L, ties = FALSE),
  list(n = 1e5, groups = 50L, ties = FALSE),
  list(n = 1e5, groups = 5L, ties = TRUE),
  list(n = 1e6, groups = 5L, ties = FALSE)
)
met <- TRUE
for (case in cases) {
  set.seed(1)
  n <- case$n
  x <- if (case$ties) round(rnorm(n), 1) else rnorm(n)
  g <- sample.int(case$groups, n, replace = TRUE)
  w <- sample(1:20, n, replace = TRUE) * 1.0
  B <- max(10L, as.integer(2e6 / n))
  ratios <- vapply(1:5, function(run) {
    replicates <- timed(function() {
      .Call("rcpp_row_permutation_statistics", x, g, w, B, PACKAGE = "Brismolt")
    })
    statistic <- timed(function() for (k in 1:10) brismolt(x, g, w, exact = FALSE)) / 10
    replicates / B / statistic
  }, numeric(1))
  ratio <- median(ratios)
  met <- met && ratio <= target
  cat(sprintf("n = %.0e, %2d groups, %-6s replicate / statistic %.2f (range %.2f-%.2f; target <= %g: %s)\n",
              n, case$groups, if (case$ties) "tied" else "untied", ratio, min(ratios),
              max(ratios), target, if (ratio <= target) "met" else "NOT met"))
}
cat(if (met) "target met\n" else "target NOT met\n")
