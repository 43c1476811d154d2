# Overhead of the asymptotic test over the statistic it is built on: the
# ratio time(brismolt_test, asymptotic) / time(brismolt), measured in one run
# on the same data, for untied (rnorm) and tied (rounded) responses, each
# with unit and with frequency weights. Target: at most 1.2 at n = 1e7 and
# 5e7 (check `free -g` first: 5e7 needs about 6 GB).
#
#   Rscript bench/trend_test.R [n] [library]
#
# n defaults to 1e7; library is where Brismolt is installed (default: the
# usual library path).
arguments <- commandArgs(trailingOnly = TRUE)
n <- if (length(arguments) >= 1L) as.numeric(arguments[1]) else 1e7
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[2])
target <- 1.2

set.seed(1)
untied <- rnorm(n)
tied <- round(untied, 1)
groups <- sample.int(5L, n, replace = TRUE)
frequencies <- sample(1:4, n, replace = TRUE)

# The best of a few runs of each, interleaved, so that both see the same
# state of a shared machine.
best_of <- function(runs, ...) {
  calls <- list(...)
  times <- matrix(NA_real_, runs, length(calls), dimnames = list(NULL, names(calls)))
  for (run in seq_len(runs)) {
    for (k in seq_along(calls)) {
      gc()
      times[run, k] <- system.time(calls[[k]]())[["elapsed"]]
    }
  }
  apply(times, 2L, min)
}

runs <- if (n >= 1e6) 3L else 5L
cases <- list(
  "untied, unit" = list(values = untied, weights = NULL),
  "untied, frequency" = list(values = untied, weights = frequencies),
  "tied, unit" = list(values = tied, weights = NULL),
  "tied, frequency" = list(values = tied, weights = frequencies)
)
cat(sprintf("n = %.0f, best of %d runs\n", n, runs))
met <- TRUE
for (name in names(cases)) {
  values <- cases[[name]]$values
  weights <- cases[[name]]$weights
  times <- best_of(
    runs,
    statistic = function() brismolt(values, groups, weights),
    test = function() brismolt_test(values, groups, weights, method = "asymptotic")
  )
  ratio <- times[["test"]] / times[["statistic"]]
  met <- met && ratio <= target
  cat(sprintf("%-18s statistic %7.3f s   test %7.3f s   ratio %5.2f   (target <= %g: %s)\n",
              name, times[["statistic"]], times[["test"]], ratio, target,
              if (ratio <= target) "met" else "NOT met"))
}
cat(if (met) "target met\n" else "target NOT met\n")
