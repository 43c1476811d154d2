# brismolt(exact = FALSE) and its routine rcpp_brismolt_rounded: the exact
# statistic rounded once, judged against rational arithmetic.

call_rounded <- function(values, groups, weights) {
  .Call("rcpp_brismolt_rounded", values, groups, weights, PACKAGE = "Brismolt")
}

# The exact S as a rational, from every contributing pair (finite weights).
exact_statistic <- function(values, groups, weights) {
  ok <- !is.na(values)
  values <- values[ok]; groups <- groups[ok]; weights <- gmp::as.bigq(weights[ok])
  s <- gmp::as.bigq(0)
  for (j in seq_along(values)) {
    lower <- groups < groups[j]
    below <- lower & values < values[j]
    tied <- lower & values == values[j]
    s <- s + weights[j] * (sum(weights[below]) + sum(weights[tied]) / 2)
  }
  s
}

# Whether `got` is the double nearest the rational `exact` (ties to even).
correctly_rounded <- function(got, exact) {
  if (!is.finite(got)) return(FALSE)
  neighbours <- got + c(-1, 1) * 2^(floor(log2(max(abs(got), 2^-1022))) - 52)
  if (got != 0 && abs(got) == 2^floor(log2(abs(got)))) {
    neighbours[if (got > 0) 1 else 2] <- got - sign(got) * 2^(log2(abs(got)) - 53)
  }
  low <- (gmp::as.bigq(got) + gmp::as.bigq(neighbours[1])) / 2
  high <- (gmp::as.bigq(got) + gmp::as.bigq(neighbours[2])) / 2
  inside <- exact > low && exact < high
  on_edge <- exact == low || exact == high
  even <- (abs(got) / 2^(floor(log2(max(abs(got), 2^-1022))) - 52)) %% 2 == 0
  inside || (on_edge && even)
}

test_that("the result is the exact statistic correctly rounded, over 1e-150 to 1e150 with cancellation", {
  skip_if_not_installed("gmp")
  set.seed(11)
  for (trial in 1:60) {
    n <- sample(2:60, 1)
    values <- sample(c(1:6, NA), n, replace = TRUE) + 0
    groups <- sample(1:4, n, replace = TRUE)
    decades <- c(1, 20, 150)[trial %% 3 + 1]
    weights <- sample(c(-1, 1), n, replace = TRUE) * 10^runif(n, -decades, decades)
    if (trial %% 2 == 0) {
      # Twins of opposite weight cancel exactly; one nudge is all that is left.
      values <- c(values, values); groups <- c(groups, groups)
      weights <- c(weights, -weights)
      k <- sample(length(weights), 1)
      weights[k] <- weights[k] * (1 + 2^-52)
    }
    got <- call_rounded(values, groups, weights)
    expect_true(correctly_rounded(got, exact_statistic(values, groups, weights)),
                label = sprintf("trial %d: %a", trial, got))
  }
})

test_that("exact = FALSE equals exact = TRUE where the loop's sum is exact", {
  set.seed(12)
  for (trial in 1:200) {
    case <- random_case()
    n <- length(case$values)
    weights <- sample(-8:20, n, replace = TRUE) / 4
    groups <- case$groups[seq_len(n)]
    expect_same_bits(call_rounded(case$values, groups, weights),
                     call_routine(case$values, groups, weights),
                     label = paste("trial", trial))
  }
  values <- round(rnorm(3000), 1)
  groups <- sample(1:10, 3000, replace = TRUE)
  expect_identical(brismolt(values, groups, exact = FALSE), brismolt(values, groups))
})

test_that("non-finite weights and sums follow the IEEE meaning of the exact sum", {
  cases <- list(
    list("NaN weight in a pair", c(1, 2), 1:2, c(NaN, 1), NaN),
    list("NaN weight in no pair", c(2, 1), 1:2, c(NaN, 1), 0),
    list("infinity times zero", c(1, 2), 1:2, c(Inf, 0), NaN),
    list("infinity", c(1, 2, 3), 1:3, c(Inf, 1, 2), Inf),
    list("minus infinity", c(1, 2), 1:2, c(-Inf, 1), -Inf),
    list("infinities of both signs", c(1, 2, 3), 1:3, c(Inf, 1, -1), NaN),
    list("overflow", c(1, 2), 1:2, c(1e200, 1e200), Inf),
    list("huge products that cancel", c(1, 2, 3), c(1, 2, 2), c(1e200, 1e200, -1e200), 0),
    list("product below the subnormals", c(1, 2), 1:2, c(-1e-200, 1e-200), 0),
    list("NaN response", c(NaN, 1, 2), c(1, 1, 2), c(Inf, 2, 3), 6)
  )
  for (case in cases) {
    expect_same_bits(call_rounded(case[[2]], case[[3]], case[[4]]), case[[5]],
                     label = case[[1]])
  }
})

test_that("the rounded routine converts and cuts its arguments as rcpp_brismolt does", {
  expect_identical(call_rounded(c(0, 2, 1), as.raw(c(1, 2, 2)), c(TRUE, TRUE, FALSE)),
                   call_routine(c(0, 2, 1), as.raw(c(1, 2, 2)), c(TRUE, TRUE, FALSE)))
  expect_identical(call_rounded(c(1, 2), c(1L, 2L, 0L), c(1, 3, NaN)), 3)
  expect_identical(call_rounded(numeric(0), integer(0), numeric(0)), 0)
})

test_that("brismolt() validates `exact` and passes the other arguments on", {
  expect_error(brismolt(1:3, 1:3, exact = NA), "`exact` must be TRUE or FALSE")
  expect_error(brismolt(1:3, 1:3, exact = "no"), "`exact` must be TRUE or FALSE")
  expect_identical(brismolt(c(1, NA, 3), 1:3, exact = FALSE), NA_real_)
  expect_identical(brismolt(c(1, NA, 3), 1:3, c(0.1, 1, 0.3), na.rm = TRUE, exact = FALSE),
                   0.1 * 0.3)
  set.seed(13)
  x <- rnorm(500); g <- sample(1:5, 500, TRUE); w <- rexp(500)
  expect_equal(brismolt(x, g, w, exact = FALSE), brismolt(x, g, w), tolerance = 1e-13)
})
