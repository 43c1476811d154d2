# An independent, deliberately slow reference: the statistic's definition
# written as an R loop. R's scalar `*` and `+` on doubles are single IEEE
# operations, so its result has the same bits as the native loop's.
naive_statistic <- function(values, groups, weights) {
  values <- as.double(values)
  weights <- as.double(weights)
  # R's missing integer is the smallest 32-bit integer to the native code.
  groups <- ifelse(is.na(groups), -2^31, as.double(groups))
  s <- 0
  n <- length(values)
  for (i in seq_len(n)) {
    for (j in seq_len(n)) {
      if (groups[i] >= groups[j] || is.na(values[i]) || is.na(values[j])) next
      if (values[i] < values[j]) {
        s <- s + weights[i] * weights[j]
      } else if (values[i] == values[j]) {
        s <- s + (weights[i] * weights[j]) / 2
      }
    }
  }
  s
}

call_routine <- function(values, groups, weights) {
  .Call("rcpp_brismolt", values, groups, weights, PACKAGE = "Brismolt")
}

# Same bits (so +0 is not -0), element by element, but any NaN matches any
# NaN: R's NA is one NaN among many.
same_bits <- function(x, y) {
  ifelse(is.na(x) | is.na(y), is.na(x) & is.na(y),
         mapply(identical, x, y, MoreArgs = list(num.eq = FALSE)))
}

expect_same_bits <- function(object, expected, label = "result") {
  same <- same_bits(object, expected)
  first <- which(!same)[1]
  expect_true(all(same), label = sprintf(
    "%s: element %d is %a, not %a (%d of %d differ)", label, first,
    object[first], expected[first], sum(!same), length(same)))
}

# Small inputs that mix ordinary numbers with every special value.
random_case <- function(max_n = 25) {
  n <- sample.int(max_n + 1L, 1L) - 1L
  extra <- sample(0:2, 1L)
  special_share <- runif(1L, 0, 0.5)
  draw <- function(count, specials, low, high, round_to = NULL) {
    x <- runif(count, low, high)
    if (!is.null(round_to)) x <- round(x, round_to)
    special <- runif(count) < special_share
    x[special] <- sample(specials, sum(special), replace = TRUE)
    x
  }
  value_specials <- c(NaN, NA, Inf, -Inf, 0, -0, 1, 2, 4.9e-324)
  weight_specials <- c(NaN, NA, Inf, -Inf, 0, -0, 1, -1, 0.5, 3, 1e300, 4.9e-324)
  group_pool <- c(NA_integer_, -7L, 0L, 1L, 2L, 3L, 5L, .Machine$integer.max)
  # Integer and dyadic weights are the ones an exact sum can take; real ones
  # with special values are the ones only a loop can.
  weights <- switch(sample(c("real", "integer", "dyadic"), 1L),
    real = draw(n + extra, weight_specials, -3, 3),
    integer = sample(-3:5, n + extra, replace = TRUE),
    dyadic = sample(-8:20, n + extra, replace = TRUE) / 4
  )
  list(
    values = draw(n, value_specials, -10, 10,
                  round_to = if (runif(1L) < 0.5) 0 else NULL),
    groups = sample(group_pool, n + extra, replace = TRUE),
    weights = weights
  )
}

# Runs `code` with the native code forced onto one way of computing the
# statistic.
with_statistic_path <- function(path, code) {
  force_statistic_path(path)
  on.exit(force_statistic_path("auto"))
  force(code)
}

force_statistic_path <- function(path) {
  invisible(.Call("rcpp_set_statistic_path", path, PACKAGE = "Brismolt"))
}

statistic_paths <- c("auto", "sort", "vector", "scalar", "plain")
