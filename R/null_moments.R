# Null mean and variance of the weighted statistic S when each weight is a
# frequency: an observation of weight w stands for w identical observations,
# and every assignment of the expanded observations to groups of the observed
# sizes is equally likely. The moments are the classical tie-corrected ones
# with counts replaced by weight totals, which is also how non-integer
# weights are treated.
#
# Everything is computed in doubles: with counts as 32-bit integers the cubes
# below overflow from about 1300 observations on.
null_moments <- function(values, group_ranks, weights,
                         unit_weights = all(weights == 1)) {
  total <- sum(weights)
  group_totals <- group_weight_totals(group_ranks, weights)
  tie_totals <- tie_weight_totals(values, weights, unit_weights)

  between_group_pairs <- (total^2 - sum(group_totals^2)) / 2
  mean <- between_group_pairs / 2
  variance <-
    (cubic_term(total) - sum(cubic_term(group_totals)) -
       sum(cubic_term(tie_totals))) / 72 +
    product_term(group_totals, tie_totals, falling_factorial_3, total,
                 36 * falling_factorial_3(total)) +
    product_term(group_totals, tie_totals, falling_factorial_2, total,
                 8 * falling_factorial_2(total))
  list(mean = mean, variance = variance,
       between_group_pairs = between_group_pairs,
       group_sizes = group_totals[group_totals > 0],
       distinct_values = if (unit_weights) {
         length(values) - sum(tie_totals - 1)
       } else {
         sum(tie_totals > 0)
       })
}

cubic_term <- function(t) t * (t - 1) * (2 * t + 5)
falling_factorial_2 <- function(t) t * (t - 1)
falling_factorial_3 <- function(t) t * (t - 1) * (t - 2)

# One of the two tie-correction products. It vanishes whenever either sum is
# zero, which must also hold when the denominator is zero (two observations
# in all), where the plain quotient would be 0/0.
product_term <- function(group_totals, tie_totals, term, total, denominator) {
  numerator <- sum(term(group_totals)) * sum(term(tie_totals))
  if (numerator == 0) return(0)
  numerator / denominator
}

# Total weight of each group, in the order of the groups, each summed in
# order of position.
group_weight_totals <- function(group_ranks, weights) {
  .Call("rcpp_group_weight_totals", group_ranks, weights, PACKAGE = "Brismolt")
}

# Total weight at each distinct value (+0 and -0 are one value, as they tie
# in the statistic), from one radix sort in the native code. With unit
# weights only values that occur more than once are returned, since a single
# observation adds nothing to any tie term.
tie_weight_totals <- function(values, weights, unit_weights) {
  totals <- .Call("rcpp_tie_weight_totals", values, weights, PACKAGE = "Brismolt")
  if (unit_weights) totals[totals > 1] else totals
}
