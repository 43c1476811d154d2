# Cost of the null moments for analytic weights against one call of the
# statistic on the same data: time(moments) / time(statistic), measured in
# one run, interleaved, each the median of several runs. Target: at most 2 at
# n = 1e7.
#
#   Rscript bench/analytic_moments.R [n] [library]
#
# n defaults to 1e7; library is where Brismolt is installed (default: the
# usual library path). The statistic is the one the test computes for these
# weights (the exact sum rounded once); for reference the unit-weight sort
# path is timed too.
arguments <- commandArgs(trailingOnly = TRUE)
n <- if (length(arguments) >= 1L) as.numeric(arguments[1]) else 1e7
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[2])
target <- 2

set.seed(1)
values <- round(rnorm(n), 3)
untied <- rnorm(n)
groups <- sample.int(5L, n, replace = TRUE)
litter_sizes <- sample(1:20, n, replace = TRUE) * 1.0
real_weights <- rexp(n)
moments <- function(x, w) Brismolt:::analytic_null_moments(x, groups, w)

runs <- if (n >= 1e6) 5L else 9L
timed <- function(f) {
  gc()
  system.time(f())[["elapsed"]]
}
cases <- list(
  "1000 levels, weights 1-20" = list(x = values, w = litter_sizes),
  "untied, rexp weights" = list(x = untied, w = real_weights)
)
cat(sprintf("n = %.0f, median of %d interleaved runs\n", n, runs))
met <- TRUE
for (name in names(cases)) {
  x <- cases[[name]]$x
  w <- cases[[name]]$w
  times <- matrix(NA_real_, runs, 3L, dimnames = list(NULL, c("moments", "statistic", "unit")))
  for (run in seq_len(runs)) {
    times[run, "moments"] <- timed(function() moments(x, w))
    times[run, "statistic"] <- timed(function() brismolt(x, groups, w, exact = FALSE))
    times[run, "unit"] <- timed(function() brismolt(x, groups))
  }
  ratios <- times[, "moments"] / times[, "statistic"]
  ratio <- median(ratios)
  met <- met && ratio <= target
  cat(sprintf(paste0("%-26s moments %6.3f s   statistic %6.3f s   ratio %4.2f ",
                     "(range %4.2f-%4.2f; target <= %g: %s)   unit-weight statistic %6.3f s\n"),
              name, median(times[, "moments"]), median(times[, "statistic"]), ratio,
              min(ratios), max(ratios), target, if (ratio <= target) "met" else "NOT met",
              median(times[, "unit"])))
}
cat(if (met) "target met\n" else "target NOT met\n")
