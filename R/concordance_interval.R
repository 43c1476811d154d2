# An asymptotic interval for the concordance probability theta = S / P that
# does not assume the null: the jackknife variance over the units, rows with
# analytic weights and the expanded observations with frequency weights. A
# unit that adds s_u to S and p_u to P leaves theta_u = (S - s_u) / (P - p_u)
# behind, and the variance is (N - 1) / N times the sum of the squared
# deviations of the theta_u from their mean. Should leaving a unit out leave
# no between-group pair, its first-order version, the influence
# (s_u - theta p_u) / P, stands in. The interval is built on the logit scale,
# which keeps it inside (0, 1); at an estimate of 0 or 1 it is the estimate
# itself. A one-sided alternative gets the one-sided interval, as
# stats::wilcox.test() gives: up to 1 for "increasing", from 0 for
# "decreasing".
concordance_interval <- function(statistic, pairs, data, weight_type, conf.level,
                                 alternative) {
  theta <- statistic / pairs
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
  quantile <- stats::qnorm(1 - tail)
  interval <- if (theta > 0 && theta < 1) {
    stats::plogis(stats::qlogis(theta) +
                    c(-1, 1) * quantile * sqrt(variance) / (theta * (1 - theta)))
  } else {
    c(theta, theta)
  }
  if (alternative == "increasing") interval[2] <- 1
  if (alternative == "decreasing") interval[1] <- 0
  structure(interval, conf.level = conf.level)
}
