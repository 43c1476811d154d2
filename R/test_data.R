# The data of a test: checked, without missing values or weights of zero,
# split into strata with their null moments, and S.

# The checked data of a test (or of its null distribution), split into its
# strata, with the null moments: `data` (see test_data()), `parts` (the
# strata that have between-group pairs, see stratum_parts()) and `moments`
# (their sums, see stratified_moments()), and S as `statistic` when
# `compute_statistic`, on `threads` threads. `correct` is the test's, refused
# with analytic weights that stay analytic (see analytic_weight_policy()).
prepared_test_data <- function(x, g, weights, weight_type, strata, names,
                               compute_statistic = FALSE, correct = FALSE,
                               asymptotic = FALSE, threads = 1L) {
  # Counted first: the group ranks and every conversion are as long as `x`.
  check_observation_count(x, names[1])
  # An ordered factor's levels are the order of the responses.
  if (is.ordered(x)) x <- as.integer(x)
  group_ranks <- checked_group_ranks(x, g, weights, names)
  strata <- stratum_codes(strata, x, names[1])
  x <- as_plain_numbers(x, names[1], response = TRUE)
  if (!is.null(weights)) weights <- as_plain_numbers(weights, "weights")
  data <- test_data(x, group_ranks, weights, weight_type, strata, correct)
  parts <- stratum_parts(data)
  if (compute_statistic && asymptotic && length(parts) == 1L && !data$analytic) {
    # The normal approximation needs nothing the statistic's sort has not
    # found: S and the moments from one native pass.
    moments <- frequency_trend(parts[[1L]], threads)
    statistic <- moments$statistic
  } else {
    # S before the moments: its sort's memory is then never needed next to
    # the vectors of tie totals the moments leave for the garbage collector.
    statistic <- if (compute_statistic) stratified_statistic(parts, threads)
    moments <- stratified_moments(parts)
  }
  if (length(moments$group_sizes) < 2L) {
    stop("The test needs observations of positive weight in at least two ",
         "groups.", call. = FALSE)
  }
  list(data = data, parts = parts, moments = moments, statistic = statistic)
}

# The observations the test uses: those with no missing value and a positive
# weight (a row of weight zero is absent, whatever the method), as doubles,
# weights of one when none are given. Frequency weights must be whole
# numbers. Analytic weights are divided by `scale`: weights that are all
# equal by their value, which makes them unit weights, others by a power of
# two; `correct = TRUE` is refused with the latter (analytic_weight_policy()).
test_data <- function(x, group_ranks, weights, weight_type, strata = NULL,
                      correct = FALSE) {
  values <- as.double(x)
  weighted <- !is.null(weights)
  if (weighted) weights <- as.double(weights)
  # Passes over the data are what the test costs beyond S at large n: each
  # check reads them once, and a copy is made only when rows go.
  if (anyNA(values) || anyNA(group_ranks) || (weighted && anyNA(weights)) ||
      anyNA(strata)) {
    keep <- !(is.na(values) | is.na(group_ranks))
    if (weighted) keep <- keep & !is.na(weights)
    if (!is.null(strata)) keep <- keep & !is.na(strata)
    if (weighted) weights <- weights[keep]
    if (!is.null(strata)) strata <- strata[keep]
    values <- values[keep]
    group_ranks <- group_ranks[keep]
  }
  if (!weighted) {
    return(list(values = values, group_ranks = group_ranks,
                weights = rep(1, length(values)), strata = strata, weighted = FALSE,
                unit_weights = TRUE, analytic = FALSE, scale = 1))
  }
  extremes <- check_test_weights(weights, weight_type)
  if (extremes[1] == 0) {
    keep <- weights != 0
    values <- values[keep]
    group_ranks <- group_ranks[keep]
    weights <- weights[keep]
    if (!is.null(strata)) strata <- strata[keep]
    extremes <- if (length(weights) > 0L) range(weights) else c(1, 1)
  }
  scale <- 1
  analytic <- FALSE
  if (weight_type == "analytic" && length(weights) > 0L) {
    policy <- analytic_weight_policy(weights, correct, extremes)
    analytic <- policy$analytic
    if (analytic) {
      scale <- analytic_weight_scale(weights, extremes)
      weights <- weights / scale
    } else {
      scale <- policy$unit
      weights <- rep(1, length(weights))
    }
  }
  list(values = values, group_ranks = group_ranks, weights = weights, strata = strata,
       weighted = weighted, unit_weights = !analytic && all(extremes == scale),
       analytic = analytic, scale = scale)
}

# The power of two by which analytic weights are divided, so that the
# results are those of the weights given (dividing by it is exact) while the
# moments, of the fourth power of the weights, neither overflow nor
# underflow: one near the largest weight. When the second largest is far
# below it, the pair matrix's largest entries (the largest weight times the
# others) are far below the largest weight squared, and their squares, which
# the variance sums, would underflow on that scale: one near the geometric
# mean of the two largest makes those entries near one instead. The screen's
# native code chooses its scale alike (screen/analytic_pair_test.cpp).
analytic_weight_scale <- function(weights, extremes) {
  top <- floor(log2(extremes[2L]))
  if (extremes[2L] <= extremes[1L] * 2^256) return(2^top)
  second <- floor(log2(max(weights[-which.max(weights)])))
  if (top - second <= 256) return(2^top)
  if (top - second > 1200) {
    stop("`weights`: the largest analytic weight is more than 2^1200 times every ",
         "other, beyond what the moments can hold in double precision.", call. = FALSE)
  }
  # The square of the largest weight, which the sums of squares hold, stays
  # a double.
  2^max(floor((top + second) / 2), top - 500)
}

# x, computed on the weights divided by `scale`, in the units of the weights
# given: x * scale^2 (`power` 2) or x * (scale^2)^2 (`power` 4). Where that
# factor overflows or underflows, one factor of `scale` at a time, which
# overflows or underflows only where the result itself does.
in_given_units <- function(x, scale, power) {
  factor <- if (power == 2) scale^2 else (scale^2)^2
  if (is.finite(factor) && factor >= .Machine$double.xmin) return(x * factor)
  for (k in seq_len(power)) x <- x * scale
  x
}

# S and its null moments for frequency weights from one sort (see
# null_moments()), with each group's row count (`group_rows`).
frequency_trend <- function(data, threads = 1L) {
  .Call("rcpp_frequency_trend", data$values, data$group_ranks, data$weights, threads,
        PACKAGE = "Brismolt")
}

# S over strata: the sum of the strata's S, each the exact sum rounded once
# (the test's S is the mathematical one, not the pair loop's bits).
stratified_statistic <- function(parts, threads = 1L) {
  stratum_statistic <- function(part) {
    correctly_rounded_statistic(part$values, part$group_ranks, part$weights, threads)
  }
  if (length(parts) == 1L) return(stratum_statistic(parts[[1L]]))
  sum(vapply(parts, stratum_statistic, numeric(1)))
}
