# Analytic weights: the rows, each with its weight, are exchangeable across
# the group slots.

# The permutation distribution of S over every arrangement of the group
# labels over the rows (each distinct arrangement stands for the same number
# of permutations), with any real weights.
row_permutation_null <- function(x, g, w) {
  arrangements <- distinct_arrangements(g)
  apply(arrangements, 1L, function(labels) brismolt(x, labels, w, exact = FALSE))
}

test_that("the analytic null moments are those of all row permutations", {
  cases <- list(
    untied = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4, 2.2),
                  g = c(1, 1, 2, 2, 3, 3, 3, 3), w = c(8, 6, 12, 3, 10, 1, 7, 9)),
    tied = list(x = c(1, 2, 2, 3, 3, 3, 1, 2), g = c(1, 1, 2, 2, 2, 3, 3, 3),
                w = c(0.5, 1.25, 3, 2, 7, 1, 0.1, 4)),
    all_tied_but_one = list(x = c(2, 2, 2, 2, 2, 5), g = c(1, 2, 1, 2, 3, 3),
                            w = c(1, 2, 3, 4, 5, 6)),
    two_groups = list(x = c(1, 4, 2, 8, 5, 7), g = c(1, 1, 1, 2, 2, 2),
                      w = c(3.3, 0.2, 1, 1, 2.5, 9)),
    four_groups = list(x = c(5, 5, 1, 5, 2, 2, 1, 3), g = c(4, 1, 2, 3, 1, 4, 3, 2),
                       w = c(2, 3, 5, 7, 11, 13, 17, 19)),
    # Not allowed by the test, but the moments hold for any weights.
    zero_and_negative = list(x = c(1, 3, 2, 2, 6, 4, 5), g = c(1, 2, 3, 1, 2, 3, 3),
                             w = c(1, 0, -2, 4, 0.5, -1, 3)),
    # One row with nearly all the weight: the weight above a level taken as
    # the total less the weight up to it lost the others' weight, and the
    # variance was 24% low at 1e16 and 74% at 1e20.
    dominant = list(x = c(1, 3, 2, 5, 4, 6), g = rep(1:2, each = 3),
                    w = c(1e20, 1, 1, 1, 1, 1)),
    dominant_tied = list(x = c(1, 2, 2, 2, 3, 1, 3), g = c(1, 1, 2, 3, 3, 2, 1),
                         w = c(1, 1e18, 0.5, 3, 1, 2, 1)),
    dominant_near_tiny = list(x = c(1, 3, 2, 5, 4, 6), g = rep(1:2, each = 3),
                              w = c(1e16, 1e-16, 1, 1, 1, 1)),
    three_rows = list(x = c(1, 2, 3), g = c(1, 2, 2), w = c(1, 5, 2)),
    two_rows = list(x = c(2, 1), g = c(1, 2), w = c(4, 3))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expected <- enumerated_moments(row_permutation_null(case$x, case$g, case$w))
    moments <- Brismolt:::analytic_null_moments(case$x, case$g, case$w)
    expect_equal(c(mean = moments$mean, variance = moments$variance), expected,
                 tolerance = 1e-12, label = name)
  }
})

test_that("unit weights give the same moments either way", {
  set.seed(3)
  for (ties in c(5, 1000)) {
    x <- sample(ties, 2000, replace = TRUE)
    g <- sample(1:6, 2000, replace = TRUE)
    ones <- rep(1, 2000)
    analytic <- Brismolt:::analytic_null_moments(x, g, ones)
    frequency <- Brismolt:::null_moments(x, g, ones)
    expect_equal(analytic[c("mean", "variance")], frequency[c("mean", "variance")],
                 tolerance = 1e-12)
  }
})

test_that("rescaling analytic weights leaves z and the p-values unchanged", {
  fields <- c("z", "p.value", "estimate")
  w <- litters$pups
  test <- function(weights, ...) {
    brismolt_test(fetal_weight ~ dose, data = litters, weights = weights,
                  weight_type = "analytic", ...)
  }
  for (alternative in c("two.sided", "decreasing")) {
    reference <- test(w, alternative = alternative)
    # A power of two scales every sum exactly.
    expect_identical(test(w * 4, alternative = alternative)[fields], reference[fields])
    expect_identical(test(w / 1024, alternative = alternative)[fields], reference[fields])
    for (k in c(3.7, 1 / mean(w), 1e-6, 1e6)) {
      expect_equal(test(k * w, alternative = alternative)[fields], reference[fields],
                   tolerance = 1e-12)
    }
  }
  # The litters, not their pups, are the observations: p is far from the
  # frequency-weighted one and of the order of the unweighted one.
  p <- test(w)$p.value
  expect_gt(p, 1e-10)
  expect_lt(p, 1e-8)
})

test_that("the estimate keeps its digits when one group holds nearly all the weight", {
  # Every pair concordant: the concordance probability is 1 at any weights.
  # The weight of the between-group pairs taken as (W^2 - sum W_k^2) / 2
  # lost it: 1.0000108 at r = 1e12, 1.015 at 1e15, Inf from 1e16.
  x <- 1:8
  g <- rep(1:2, each = 4)
  for (r in c(1e12, 1e15, 1e16, 1e100)) {
    w <- rep(c(r, 1), each = 4)
    test <- brismolt_test(x, g, w, weight_type = "analytic")
    expect_identical(unname(test$estimate), 1, label = format(r))
    screen <- brismolt_screen(cbind(x), g, w, weight_type = "analytic")
    expect_identical(screen$estimate, 1, label = format(r))
    expect_identical(screen$z, test$z, label = format(r))
  }
})

test_that("S and its mean are infinite only where their true values are", {
  # Computed on the weights divided by a power of two near the largest, they
  # were multiplied back by its square, which overflows from weights of
  # 2^512 on although S itself is far from the largest double.
  cases <- list(
    "1e200 against 1" = list(x = 1:8, g = rep(1:2, each = 4), w = rep(c(1e200, 1), each = 4),
                             statistic = 16 * 1e200),
    "1e300 against 1" = list(x = 1:8, g = rep(1:2, each = 4), w = rep(c(1e300, 1), each = 4),
                             statistic = 16 * 1e300),
    "1e300 beside 1e-300" = list(x = c(1, 3, 2, 5, 4, 6), g = rep(1:2, each = 3),
                                 w = c(1e300, 1e-300, 1, 1, 1, 1),
                                 statistic = 3 * (1e300 + 1e-300 + 1), mean_finite = TRUE)
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    test <- suppressWarnings(brismolt_test(case$x, case$g, case$w, weight_type = "analytic",
                                           method = "asymptotic"))
    expect_identical(unname(test$statistic), case$statistic, label = name)
    # Near r^2 for the first two, beyond the largest double.
    if (isTRUE(case$mean_finite)) expect_true(is.finite(test$null.mean), label = name)
    screen <- suppressWarnings(brismolt_screen(cbind(case$x), case$g, case$w,
                                               weight_type = "analytic"))
    expect_identical(screen$statistic, case$statistic, label = name)
  }
})

test_that("z and p stay right when the weights' squares span beyond the doubles", {
  # The pair matrix's largest entries are 1e300 times 1, whose squares
  # underflowed on the scale of the largest weight: the variance was 0 and
  # z and p NaN.
  x <- c(1, 3, 2, 5, 4, 6)
  g <- rep(1:2, each = 3)
  w <- c(1e300, 1e-300, 1, 1, 1, 1)
  # The row permutations' z, on weights small enough that S^2 is a double
  # (the 1e-300 row's part is far below S's last place).
  scaled <- w / 2^500
  s <- row_permutation_null(x, g, scaled)
  expected <- (brismolt(x, g, scaled, exact = FALSE) - mean(s)) / sqrt(mean((s - mean(s))^2))
  test <- brismolt_test(x, g, w, weight_type = "analytic", method = "asymptotic")
  expect_equal(test$z, expected, tolerance = 1e-12)
  expect_identical(test$p.value, 2 * pnorm(-abs(test$z)))
  expect_identical(unname(test$estimate), 1)
  # Near 1e600: beyond the largest double, as it is.
  expect_identical(test$null.variance, Inf)
  screen <- brismolt_screen(cbind(x), g, w, weight_type = "analytic")
  expect_identical(screen$z, test$z)
  expect_identical(screen$p.value, test$p.value)
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), c(1e300, 1e-300, 1e-300, 1e-300),
                             weight_type = "analytic"),
               "`weights`: the largest analytic weight is more than 2\\^1200 times")
})

test_that("equal analytic weights are the unweighted test", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 0.3)
  g <- c(1, 1, 2, 2, 3, 3, 1)
  fields <- c("p.value", "z", "estimate", "alternative")
  for (method in c("auto", "exact", "asymptotic")) {
    unweighted <- brismolt_test(x, g, method = method)
    for (weight in c(1, 0.3, 7)) {
      analytic <- brismolt_test(x, g, rep(weight, 7), method = method,
                                weight_type = "analytic")
      expect_identical(analytic[fields], unweighted[fields])
      expect_identical(analytic$statistic, unweighted$statistic * weight^2)
      expect_equal(analytic$null.variance, unweighted$null.variance * weight^4)
      expect_identical(analytic$method, sub("groups", "groups, analytic-weighted",
                                            unweighted$method))
    }
  }
  # Unit weights of both kinds are one test.
  frequency <- brismolt_test(x, g, rep(1, 7), method = "asymptotic")
  analytic <- brismolt_test(x, g, rep(1, 7), method = "asymptotic", weight_type = "analytic")
  expect_identical(analytic[c("statistic", "p.value", "z")], frequency[c("statistic", "p.value", "z")])
})

test_that("weights are checked against their kind", {
  x <- c(1, 2, 3, 4, 5, 6)
  g <- c(1, 1, 2, 2, 3, 3)
  w <- c(1.5, 2, 1, 3, 2, 1)
  expect_error(brismolt_test(x, g, w), "whole numbers.*weight_type = \"analytic\"")
  expect_error(brismolt_test(x, g, w, weight_type = "analytic", method = "exact"),
               "exact distribution needs frequency weights")
  expect_error(brismolt_test(x, g, w, weight_type = "analytic", correct = TRUE),
               "correct = FALSE")
  expect_error(brismolt_test(x, g, -w, weight_type = "analytic"), "non-negative")
  expect_error(brismolt_test(x, g, w, weight_type = "counts"), "`weight_type` must be one of")
  # auto takes the normal approximation for unequal analytic weights.
  expect_match(brismolt_test(x, g, w, weight_type = "analytic")$method,
               "analytic-weighted \\(normal approximation\\)")
})

test_that("analytic Monte Carlo replicates are the row permutation distribution", {
  set.seed(31)
  B <- 20000
  cases <- list(
    tied = list(x = c(1, 2, 2, 3, 3, 3, 1), g = c(1, 1, 2, 2, 2, 3, 3),
                w = c(0.5, 1.25, 3, 2, 7, 1, 4)),
    untied = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3), g = c(2, 1, 2, 1, 3, 3),
                  w = c(8, 6, 12, 3, 10, 1))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    result <- brismolt_test(case$x, case$g, case$w, weight_type = "analytic",
                            method = "montecarlo", B = B, alternative = "increasing")
    s <- result$null.statistics
    enumerated <- row_permutation_null(case$x, case$g, case$w)
    support <- sort(unique(enumerated))
    # Every replicate is a permutation's S (to rounding), and the empirical
    # CDF is within 0.02 of the enumerated one (DKW: all but 2 exp(-16)).
    nearest <- support[findInterval(s, c(-Inf, (support[-1] + support[-length(support)]) / 2))]
    expect_equal(s, nearest, tolerance = 1e-12, label = name)
    expect_lt(max(abs(ecdf(s)(support) - ecdf(enumerated)(support))), 0.02, label = name)
    upper <- mean(enumerated >= result$statistic - 1e-9)
    expect_lt(abs(result$p.value - upper), 4 * sqrt(upper * (1 - upper) / B) + 1 / B,
              label = name)
  }
})

test_that("analytic Monte Carlo keeps the seed, batching and scale rules", {
  x <- litters$fetal_weight
  g <- litters$dose
  w <- litters$pups
  run <- function(weights, B = 1234) {
    set.seed(32)
    brismolt_test(x, g, weights, weight_type = "analytic", method = "montecarlo",
                  B = B, alternative = "two.sided")
  }
  first <- run(w)
  expect_identical(run(w)$p.value, first$p.value)
  expect_match(first$method, "analytic-weighted (Monte Carlo", fixed = TRUE)
  expect_length(first$null.statistics, 1234)
  # Multiplying the weights by a power of two multiplies every replicate.
  expect_identical(run(4 * w)$null.statistics, 16 * first$null.statistics)
  expect_identical(run(4 * w)$p.value, first$p.value)
  routine <- function(values, groups, weights, B = 1L) {
    .Call("rcpp_row_permutation_statistics", values, groups, weights, B,
          PACKAGE = "Brismolt")
  }
  expect_identical(routine(c(1, 2), c(1L, 1L), c(1, 1), 3L), c(0, 0, 0))
  expect_identical(routine(numeric(), integer(), numeric(), 2L), c(0, 0))
  for (groups in list(c(0L, 1L), c(1L, 3L), c(1L, NA))) {
    expect_error(routine(c(1, 2), groups, c(1, 1)), "ranks from 1")
  }
  expect_error(routine(c(1, 2), 1:2, c(1, 1), -1L), "non-negative integer")
  expect_error(routine(c(1, 2), 1L, c(1, 1)), "`groups` has 1 elements")
})
