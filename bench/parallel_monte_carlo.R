# Cost of how a parallel Monte Carlo test hands its replicates to the
# workers of a future plan, measured in one run on the same workers:
#   "shares"  the package's way: batches bounded in work (so that a worker
#             abandoned by an interrupt stops within one), each worker given
#             its share of them at once, every batch first checking that the
#             session still waits;
#   "250s"    the former way: batches of 250 replicates whatever their work,
#             each worker given its share at once, nothing checked;
#   "singly"  batches of 250 handed out one at a time (future.chunk.size = 1),
#             the other way to bound what an interrupt leaves running.
# Prints the seconds of each (the best of 3; of one run "singly") and their
# ratios to "250s".
# Target: "shares" / "250s" at most 1.1.
#
#   Rscript bench/parallel_monte_carlo.R [workers] [library]
#
# workers defaults to 4; library is where Brismolt is installed (default: the
# usual library path).
arguments <- commandArgs(trailingOnly = TRUE)
workers <- if (length(arguments) >= 1L) as.integer(arguments[1]) else 4L
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[2])
# The workers load the package from the session's library paths.
if (!is.na(arguments[2])) .libPaths(c(arguments[2], .libPaths()))
if (!requireNamespace("future.apply", quietly = TRUE)) {
  cat("skipped: needs the future.apply package\n")
  quit(status = 0)
}
options(brismolt.progress = FALSE)
target <- 1.1
future::plan(future::multisession, workers = workers)

best_of_3 <- function(f) min(vapply(1:3, function(run) system.time(f())[["elapsed"]], 1))

# The former dispatch: batches of 250, one stream each, as the package's own
# streams are made.
former_batches <- function(inputs, B, chunk_size = NULL) {
  sizes <- rep(250L, B %/% 250L)
  set.seed(1)
  seeds <- Brismolt:::batch_seeds(sample.int(.Machine$integer.max, 1L), length(sizes))
  future.apply::future_lapply(sizes, Brismolt:::simulate_batch, inputs = inputs,
                              future.seed = seeds, future.chunk.size = chunk_size)
}

set.seed(1)
cases <- list(
  "n = 1e6, untied, unit weights, 4 groups" = list(
    n = 1e6, B = 1000, weights = function(n) NULL, analytic = FALSE),
  "n = 1e5, untied, unit weights, 4 groups" = list(
    n = 1e5, B = 1e4, weights = function(n) NULL, analytic = FALSE),
  "n = 1e5, untied, analytic weights, 4 groups" = list(
    n = 1e5, B = 1e4, weights = runif, analytic = TRUE),
  "n = 1e3, untied, unit weights, 4 groups" = list(
    n = 1e3, B = 2e5, weights = function(n) NULL, analytic = FALSE)
)

cat(sprintf("%d multisession workers, seconds and ratio to \"250s\"\n", workers))
met <- TRUE
for (name in names(cases)) {
  case <- cases[[name]]
  x <- rnorm(case$n)
  ranks <- rep(1:4, length.out = case$n)
  w <- case$weights(case$n)
  inputs <- list(if (case$analytic) {
    Brismolt:::row_permutation_inputs(x, ranks, w)
  } else {
    Brismolt:::frequency_margins(x, ranks, rep(1, case$n))
  })
  former <- best_of_3(function() former_batches(inputs, case$B))
  shares <- best_of_3(function() Brismolt:::simulate_null(inputs, case$B, progress = FALSE))
  singly <- system.time(former_batches(inputs, case$B, chunk_size = 1L))[["elapsed"]]
  met <- met && shares / former <= target
  cat(sprintf("%-45s B = %6d  250s %6.2f  shares %6.2f (%4.2f)  singly %6.2f (%4.2f)\n",
              name, case$B, former, shares, shares / former, singly, singly / former))
}
future::plan(future::sequential)
cat(if (met) "target met\n" else "target NOT met\n")
