# An asymptotic interval for the concordance probability theta = S / P that
# does not assume the null: the jackknife variance over the units, rows with
# analytic weights and the expanded observations with frequency weights. A
# unit that adds s_u to S and p_u to P leaves theta_u = (S - s_u) / (P - p_u)
# behind, and the variance is (N - 1) / N times the sum of the squared
# deviations of the theta_u from their mean. Should leaving a unit out leave
# no between-group pair, its first-order version, the influence
# (s_u - theta p_u) / P, stands in. The interval is built on the logit scale,
# which keeps it inside (0, 1). Where the jackknife sees no spread (see
# jackknife_sees_spread()) it is bounded_units_interval() instead. A
# one-sided alternative gets the one-sided interval, as stats::wilcox.test()
# gives: up to 1 for "increasing", from 0 for "decreasing".
concordance_interval <- function(statistic, pairs, data, weight_type, conf.level,
                                 alternative) {
  # S and P are summed apart: with analytic weights the ratio of a complete
  # separation can miss 1 by a rounding.
  theta <- min(max(statistic / pairs, 0), 1)
  weights <- data$weights
  ranks <- match(data$group_ranks, sort(unique(data$group_ranks)))
  row_contributions <- .Call("rcpp_row_pair_contributions", data$values, ranks, weights,
                             PACKAGE = "Brismolt")
  group_totals <- group_weight_totals(ranks, weights)
  row_pairs <- weights * (sum(weights) - group_totals[ranks])
  frequency <- weight_type == "frequency"
  # With frequency weights each of a row's w copies adds 1/w of the row's.
  copies <- if (frequency) weights else rep(1, length(weights))
  unit_contributions <- row_contributions / copies
  unit_pairs <- row_pairs / copies
  units <- sum(copies)
  left_pairs <- pairs - unit_pairs
  deviations <- if (all(left_pairs > 0)) {
    left_out <- (statistic - unit_contributions) / left_pairs
    left_out - sum(copies * left_out) / units
  } else {
    (unit_contributions - theta * unit_pairs) / pairs
  }
  variance <- sum(copies * deviations^2) * (units - 1) / units
  tail <- if (alternative == "two.sided") (1 - conf.level) / 2 else 1 - conf.level
  group_units <- if (frequency) group_totals else group_weight_totals(ranks, copies)
  effective <- effective_units(group_totals, group_units)
  interval <- if (jackknife_sees_spread(theta, variance, effective, data$values, ranks)) {
    stats::plogis(stats::qlogis(theta) +
                    c(-1, 1) * stats::qnorm(1 - tail) * sqrt(variance) /
                      (theta * (1 - theta)))
  } else {
    bounded_units_interval(theta, effective, tail)
  }
  if (alternative == "increasing") interval[2] <- 1
  if (alternative == "decreasing") interval[1] <- 0
  structure(interval, conf.level = conf.level)
}

# Whether the jackknife variance says how far theta may be from its
# estimate. It does not when every between-group pair is concordant, every
# one discordant or every one tied (the responses all equal): every unit
# left out leaves the same estimate, so the variance is 0 whatever theta is.
# Nor when a balanced pattern of groups does the same in the middle, which
# rounding can leave a few ulps above 0: a standard deviation below 1e-8 of
# the largest any distributions allow (see effective_units()) is read as 0.
jackknife_sees_spread <- function(theta, variance, effective, values, ranks) {
  highs <- as.vector(tapply(values, ranks, max))
  lows <- as.vector(tapply(values, ranks, min))
  before <- seq_len(length(highs) - 1L)
  separated <- all(cummax(highs)[before] < lows[-1L]) ||
    all(cummin(lows)[before] > highs[-1L])
  tied <- max(highs) == min(lows)
  !separated && !tied && sqrt(variance) > 1e-8 * sqrt(theta * (1 - theta) / effective)
}

# The number of units m for which theta (1 - theta) / m bounds the variance
# of the estimate whatever the distributions of the groups: for two groups,
# the smaller group's number of units (the bound of Birnbaum and Klose for
# the two-sample concordance); for more, the harmonic mean of the smaller
# group's units over the pairs of groups, weighted by their share of the
# between-group pairs (the estimate is that weighted mean of the pairs'
# estimates). `group_weights` are the groups' total weights, `group_units`
# their numbers of units.
effective_units <- function(group_weights, group_units) {
  by_units <- order(group_units)
  weights <- group_weights[by_units]
  units <- group_units[by_units]
  # Each group is the smaller one of its pairs with the groups after it.
  later <- rev(cumsum(rev(weights))) - weights
  sum(weights * later) / sum(weights * later / units)
}

# The Clopper-Pearson interval for theta m successes in m trials, m the
# effective units: at an estimate of 1 its lower bound tail^(1 / m) is exact
# for any distributions, since m disjoint pairs of a matching between two
# groups are independent and all concordant with probability theta^m (for
# more groups it is at most the pairs' own exact bounds averaged by their
# share of the pairs, which is an exact bound for theta).
# `tail` is the probability each side leaves out.
bounded_units_interval <- function(theta, units, tail) {
  successes <- theta * units
  c(if (successes > 0) stats::qbeta(tail, successes, units - successes + 1) else 0,
    if (successes < units) stats::qbeta(1 - tail, successes + 1, units - successes) else 1)
}
