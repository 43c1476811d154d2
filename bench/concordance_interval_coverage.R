# Coverage of brismolt_test(conf.int = TRUE): the share of simulated data
# sets whose 95% interval holds the true concordance probability.
#
# The first table has three groups of equal size, n = 30 and 300, untied and
# tied responses, unit and analytic weights (litter sizes 1-20, independent of
# the response), without and with a trend. The second has two groups of n
# each, a normal shift of the second, in the shapes where many data sets
# separate the groups completely (every pair concordant): there the
# jackknife sees no spread, and the interval once was the estimate alone.
# "before" is the share that interval covered (the jackknife's interval,
# or the point estimate where the data are separated or all tied), "after"
# the share today's covers, with the simulation error of a share of 95%
# (1.96 times its standard error). Wanted: no cell below 95% by more than
# the simulation error; a cell above it by more is conservative, as it must
# be where most data sets are separated: all of them get one interval, which
# either holds the truth or does not.
#
#   Rscript bench/concordance_interval_coverage.R [data sets] [library]
#
# data sets defaults to 2000 per cell; library is where Brismolt is
# installed (default: the usual library path). Runs on up to 4 cores.
arguments <- commandArgs(trailingOnly = TRUE)
data_sets <- if (length(arguments) >= 1L) as.integer(arguments[1]) else 2000L
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[2])
cores <- min(4L, parallel::detectCores())
nominal <- 0.95
simulation_error <- 1.96 * sqrt(nominal * (1 - nominal) / data_sets)

# The concordance probability of a response at mean b over one at mean a:
# P(X_a < X_b) + P(X_a = X_b) / 2, for normal responses with unit variance,
# untied or rounded to whole numbers.
pair_concordance <- function(a, b, tied) {
  if (!tied) return(stats::pnorm((b - a) / sqrt(2)))
  support <- seq(floor(min(a, b)) - 12, ceiling(max(a, b)) + 12)
  pa <- stats::pnorm(support + 0.5, a) - stats::pnorm(support - 0.5, a)
  pb <- stats::pnorm(support + 0.5, b) - stats::pnorm(support - 0.5, b)
  sum(pa * (1 - cumsum(pb))) + sum(pa * pb) / 2
}

# With weights independent of the responses, the weighted estimand is the
# unweighted one: the pair concordances averaged over the pairs of groups,
# weighted by their numbers of pairs.
true_concordance <- function(means, sizes, tied) {
  total <- 0
  pairs <- 0
  for (k in seq_along(means)) for (l in seq_along(means)) {
    if (k < l) {
      total <- total + sizes[k] * sizes[l] * pair_concordance(means[k], means[l], tied)
      pairs <- pairs + sizes[k] * sizes[l]
    }
  }
  total / pairs
}

# Whether every between-group pair is concordant, every one discordant or
# every one tied, from the groups' extremes in the order of the groups.
no_spread <- function(x, g) {
  highs <- as.vector(tapply(x, g, max))
  lows <- as.vector(tapply(x, g, min))
  before <- seq_len(length(highs) - 1L)
  all(cummax(highs)[before] < lows[-1L]) || all(cummin(lows)[before] > highs[-1L]) ||
    max(highs) == min(lows)
}

# The shares of data sets covered before and after, for groups of `sizes`
# at `means`.
coverage <- function(sizes, means, tied = FALSE, analytic = FALSE) {
  truth <- true_concordance(means, sizes, tied)
  covered <- parallel::mclapply(seq_len(data_sets), function(set) {
    set.seed(set)
    g <- rep(seq_along(sizes), sizes)
    x <- stats::rnorm(length(g), means[g])
    if (tied) x <- round(x)
    w <- if (analytic) sample(1:20, length(g), replace = TRUE) else NULL
    result <- brismolt_test(x, g, w, weight_type = if (analytic) "analytic" else "frequency",
                            method = "asymptotic", conf.int = TRUE)
    interval <- result$conf.int
    after <- interval[1] <= truth && truth <= interval[2]
    before <- if (no_spread(x, g)) unname(result$estimate) == truth else after
    c(before = before, after = after)
  }, mc.cores = cores)
  rowMeans(do.call(cbind, covered))
}

verdict <- function(share) {
  if (share < nominal - simulation_error) return("  (below 95%)")
  if (share > nominal + simulation_error) return("  (above 95%)")
  ""
}

shares <- function(cell) {
  sprintf("%6.1f%%  %6.1f%%%s", 100 * cell[["before"]], 100 * cell[["after"]],
          verdict(cell[["after"]]))
}

cat(sprintf("%d data sets per cell, 95%% intervals, simulation error +/- %.1f%%\n\n",
            data_sets, 100 * simulation_error))
cat("Three groups of n / 3\n")
cat(sprintf("%-5s %-7s %-9s %-8s %7s  %7s\n", "n", "ties", "weights", "trend",
            "before", "after"))
for (n in c(30, 300)) for (tied in c(FALSE, TRUE)) for (analytic in c(FALSE, TRUE)) {
  for (trend in c(FALSE, TRUE)) {
    cell <- coverage(rep(n / 3, 3), (0:2) * if (trend) 0.5 else 0, tied, analytic)
    cat(sprintf("%-5d %-7s %-9s %-8s %s\n", n, if (tied) "tied" else "untied",
                if (analytic) "analytic" else "unit", if (trend) "0.5/grp" else "none",
                shares(cell)))
  }
}

cat("\nTwo groups of n, untied, unit weights, the second shifted\n")
cat(sprintf("%-5s %-6s %-8s %7s  %7s\n", "n", "shift", "theta", "before", "after"))
for (shape in list(c(5, 0), c(5, 1), c(5, 2), c(5, 3), c(10, 2), c(10, 3), c(50, 4))) {
  n <- shape[1]
  shift <- shape[2]
  cell <- coverage(c(n, n), c(0, shift))
  cat(sprintf("%-5d %-6g %-8.4f %s\n", n, shift, pair_concordance(0, shift, FALSE),
              shares(cell)))
}
