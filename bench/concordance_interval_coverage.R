# Coverage of brismolt_test(conf.int = TRUE): the share of simulated data
# sets whose 95% interval holds the true concordance probability, for three
# groups of equal size, n = 30 and 300, untied and tied responses, unit and
# analytic weights (litter sizes 1-20, independent of the response), without
# and with a trend. Wanted: 93-97% in every cell.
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

coverage <- function(n, tied, analytic, trend) {
  sizes <- rep(n / 3, 3)
  means <- (0:2) * if (trend) 0.5 else 0
  truth <- true_concordance(means, sizes, tied)
  covered <- parallel::mclapply(seq_len(data_sets), function(set) {
    set.seed(set)
    g <- rep(1:3, sizes)
    x <- stats::rnorm(n, means[g])
    if (tied) x <- round(x)
    w <- if (analytic) sample(1:20, n, replace = TRUE) else NULL
    interval <- brismolt_test(x, g, w, weight_type = if (analytic) "analytic" else "frequency",
                              method = "asymptotic", conf.int = TRUE)$conf.int
    interval[1] <= truth && truth <= interval[2]
  }, mc.cores = cores)
  mean(unlist(covered))
}

cat(sprintf("%d data sets per cell, 95%% intervals\n", data_sets))
cat(sprintf("%-5s %-7s %-9s %-8s %s\n", "n", "ties", "weights", "trend", "coverage"))
for (n in c(30, 300)) for (tied in c(FALSE, TRUE)) for (analytic in c(FALSE, TRUE)) {
  for (trend in c(FALSE, TRUE)) {
    share <- coverage(n, tied, analytic, trend)
    cat(sprintf("%-5d %-7s %-9s %-8s %.1f%%%s\n", n, if (tied) "tied" else "untied",
                if (analytic) "analytic" else "unit", if (trend) "0.5/grp" else "none",
                100 * share, if (share < 0.93 || share > 0.97) "  (outside 93-97%)" else ""))
  }
}
