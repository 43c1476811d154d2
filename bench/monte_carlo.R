# Cost of one Monte Carlo replicate of brismolt_test() against one call of
# the statistic on the same data: the ratio
#   (time(method = "montecarlo", B) - time(method = "asymptotic")) / B
#     / time(brismolt),
# measured in one run (the asymptotic test is what the Monte Carlo test also
# does before its replicates). Target: at most 1.
#
#   Rscript bench/monte_carlo.R [library]
#
# library is where Brismolt is installed (default: the usual library path).
# Runs sequentially, whatever future plan a profile may set.
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
options(brismolt.progress = FALSE)
target <- 1

# The best of a few runs, each repeating f until it takes at least 0.2 s, so
# that calls far shorter than the clock's resolution are still measured.
best_of <- function(runs, f) {
  repeats <- 1L
  while ((elapsed <- system.time(for (k in seq_len(repeats)) f())[["elapsed"]]) < 0.2) {
    repeats <- repeats * 4L
  }
  times <- elapsed / repeats
  for (run in seq_len(runs - 1L)) {
    gc()
    times[run + 1L] <- system.time(for (k in seq_len(repeats)) f())[["elapsed"]] / repeats
  }
  min(times)
}

set.seed(1)
make_case <- function(n, groups, values, weights, B) {
  list(values = values(n), groups = sample.int(groups, n, replace = TRUE),
       weights = weights(n), B = B)
}
unit <- function(n) NULL
cases <- list(
  "n = 1e3, untied, unit weights, 3 groups" =
    make_case(1e3, 3L, rnorm, unit, 2000),
  "n = 1e4, untied, unit weights, 5 groups" =
    make_case(1e4, 5L, rnorm, unit, 1000),
  "n = 1e4, untied, unit weights, 50 groups" =
    make_case(1e4, 50L, rnorm, unit, 1000),
  "n = 1e4, untied, weights 1-20 (litter sizes), 5 groups" =
    make_case(1e4, 5L, rnorm, function(n) sample(1:20, n, replace = TRUE), 500),
  "n = 1e4, untied, weights 1-20, 50 groups" =
    make_case(1e4, 50L, rnorm, function(n) sample(1:20, n, replace = TRUE), 200),
  "n = 1e5, 1000 distinct values, weights 1-4, 5 groups" =
    make_case(1e5, 5L, function(n) sample.int(1000L, n, replace = TRUE),
              function(n) sample(1:4, n, replace = TRUE), 1000),
  "n = 1e4, untied, weights 1-2000, 5 groups" =
    make_case(1e4, 5L, rnorm, function(n) sample(1:2000, n, replace = TRUE), 200),
  "n = 50, 10 distinct values, weights 1-1e4 (a table), 5 groups" =
    make_case(50, 5L, function(n) sample.int(10L, n, replace = TRUE),
              function(n) sample(1:1e4, n, replace = TRUE), 5000)
)

cat("Monte Carlo replicate / one call of the statistic, same data, one run\n")
met <- TRUE
for (name in names(cases)) {
  case <- cases[[name]]
  runs <- if (length(case$values) >= 1e5) 3L else 5L
  statistic <- best_of(runs, function() {
    brismolt(case$values, case$groups, case$weights)
  })
  asymptotic <- best_of(runs, function() {
    brismolt_test(case$values, case$groups, case$weights, method = "asymptotic")
  })
  monte_carlo <- best_of(3L, function() {
    brismolt_test(case$values, case$groups, case$weights, method = "montecarlo",
                  B = case$B)
  })
  replicate <- max(monte_carlo - asymptotic, 0) / case$B
  ratio <- replicate / statistic
  met <- met && ratio <= target
  cat(sprintf("%-62s B = %4d  statistic %.2e s  replicate %.2e s  ratio %5.2f  (%s)\n",
              name, case$B, statistic, replicate, ratio,
              if (ratio <= target) "met" else "NOT met"))
}
cat(if (met) "target met\n" else "target NOT met\n")
