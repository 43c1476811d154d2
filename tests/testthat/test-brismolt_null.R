# The null distribution as an object: against enumeration and the closed-form
# moments, its accessors, and the normal approximation where exact is out of
# reach.

test_that("the exact null distribution is the enumerated one, with the test's moments", {
  cases <- list(
    two_groups = list(x = c(2.5, 1.1, 3.8, 0.2, 4.9), g = c(1, 2, 2, 1, 2), w = NULL),
    three_groups = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4), g = c(1, 1, 2, 2, 3, 3, 3),
                        w = NULL),
    four_groups = list(x = c(8, 3, 6, 1, 7, 2, 5, 4), g = c(4, 1, 2, 3, 1, 4, 3, 2), w = NULL),
    equal_analytic = list(x = c(0.3, 0.9, 0.1, 0.7, 0.5), g = c(1, 1, 2, 2, 3),
                          w = rep(0.3, 5))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    weight_type <- if (is.null(case$w)) "frequency" else "analytic"
    null <- brismolt_null(case$x, case$g, case$w, weight_type = weight_type)
    expect_identical(null$type, "exact", label = name)
    weights <- if (is.null(case$w)) rep(1, length(case$x)) else case$w
    enumerated <- enumerated_row_null(case$x, case$g, weights)
    table <- table(enumerated) / length(enumerated)
    expect_equal(null$statistic, as.numeric(names(table)), tolerance = 1e-14, label = name)
    expect_equal(null$probability, as.vector(table), tolerance = 1e-13, label = name)
    expect_equal(sum(null$probability), 1, tolerance = 1e-14, label = name)
    test <- brismolt_test(case$x, case$g, case$w, weight_type = weight_type)
    mean <- sum(null$statistic * null$probability)
    expect_equal(c(null$mean, null$variance), c(test$null.mean, test$null.variance),
                 label = name)
    expect_equal(c(mean, sum((null$statistic - mean)^2 * null$probability)),
                 c(test$null.mean, test$null.variance), tolerance = 1e-12, label = name)
    expect_equal(brismolt_null(test), null, label = name)
  }
})

test_that("the exact distribution is the enumerated one, for odd and even maxima", {
  for (sizes in list(c(2, 3), c(1, 1, 2), c(3, 2, 2), c(2, 2), c(4, 1, 3))) {
    groups <- rep(seq_along(sizes), sizes)
    s <- enumerated_null(seq_along(groups), groups)
    null <- brismolt_null(seq_along(groups), groups)
    expect_identical(null$statistic, as.numeric(0:max(s)))
    expect_equal(null$probability, tabulate(s + 1, nbins = max(s) + 1) / length(s),
                 label = paste(sizes, collapse = ","))
  }
})

test_that("tied data and counts get the exact distribution when it handles them", {
  counts <- matrix(c(2, 1, 0,
                     1, 1, 2,
                     0, 2, 1), nrow = 3, byrow = TRUE)
  null <- brismolt_null(counts, method = "exact")
  cells <- which(counts > 0, arr.ind = TRUE)
  enumerated <- enumerated_null(cells[, 2], cells[, 1], counts[cells])
  table <- table(enumerated) / length(enumerated)
  expect_equal(null$statistic, as.numeric(names(table)))
  expect_equal(null$probability, as.vector(table), tolerance = 1e-13)
  expect_equal(null$variance, brismolt_test(counts)$null.variance)
})

test_that("the distribution function, quantiles and probabilities fit together", {
  null <- brismolt_null(1:9, c(1, 1, 2, 2, 2, 3, 3, 4, 4))
  s <- null$statistic
  lower <- pbrismolt(s, null)
  upper <- pbrismolt(s, null, lower.tail = FALSE)
  expect_equal(lower, cumsum(null$probability))
  expect_identical(lower[length(s)], 1)
  expect_equal(lower + upper, rep(1, length(s)))
  # Each tail is summed from its own end: the far upper tail keeps its digits.
  expect_identical(upper[length(s) - 1L], null$probability[length(s)])
  expect_identical(pbrismolt(max(s), null, lower.tail = FALSE), 0)
  expect_identical(pbrismolt(c(-1, min(s) - 0.5, NA), null), c(0, 0, NA))
  expect_identical(pbrismolt(min(s) - 1, null, lower.tail = FALSE), 1)
  # Between values the distribution function stays flat.
  expect_identical(pbrismolt(s[3] + 0.5, null), lower[3])
  expect_equal(pbrismolt(s, null, log.p = TRUE), log(lower))
  # The round trip: every possible value is the quantile of its own
  # probability, in both tails.
  expect_identical(qbrismolt(lower, null), s)
  expect_identical(qbrismolt(upper, null, lower.tail = FALSE), s)
  expect_identical(qbrismolt(log(lower), null, log.p = TRUE), s)
  # A quantile is the smallest value whose distribution function reaches p.
  p <- c(0, 0.001, 0.025, 0.3, 0.5, 0.77, 0.975, 1)
  q <- qbrismolt(p, null)
  expect_true(all(pbrismolt(q, null) >= p * (1 - 1e-12)))
  previous <- match(q, s) - 1L
  expect_true(all(previous == 0L | lower[pmax(previous, 1L)] < p))
  expect_identical(qbrismolt(c(0, 1), null), range(s))
  expect_warning(quantiles <- qbrismolt(c(-0.1, 0.5, 1.2, NA), null), "NaNs produced")
  expect_identical(quantiles[c(1, 3, 4)], c(NaN, NaN, NA))
  # Probabilities at the values, zero between and beyond them.
  expect_identical(dbrismolt(s, null), null$probability)
  expect_identical(dbrismolt(c(s[2] + 0.5, -3, max(s) + 1, NA), null), c(0, 0, 0, NA))
  expect_equal(dbrismolt(s[4], null, log = TRUE), log(null$probability[4]))
})

test_that("beyond the exact distribution it is the normal approximation", {
  tied <- brismolt_null(fetal_weight ~ dose, data = litters, weights = pups,
                        weight_type = "analytic")
  test <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                        weight_type = "analytic")
  expect_identical(tied$type, "normal")
  expect_null(tied$statistic)
  expect_identical(c(tied$mean, tied$variance), c(test$null.mean, test$null.variance))
  sd <- sqrt(test$null.variance)
  s <- test$null.mean + c(-2, 0, 1.5) * sd
  expect_identical(dbrismolt(s, tied), dnorm(s, test$null.mean, sd))
  expect_identical(pbrismolt(s, tied, lower.tail = FALSE),
                   pnorm(s, test$null.mean, sd, lower.tail = FALSE))
  expect_identical(qbrismolt(c(0.1, 0.9), tied), qnorm(c(0.1, 0.9), test$null.mean, sd))
  expect_equal(qbrismolt(pbrismolt(s, tied), tied), s)
  # Past the exact distribution's work limit, or asked for: normal, with the
  # same moments; "exact" then says how large the problem is.
  local({
    limits <- options(brismolt.exact_work = 1000)
    on.exit(options(limits))
    large <- brismolt_null(1:101, rep(1:2, c(50, 51)))
    expect_identical(large$type, "normal")
    expect_error(brismolt_null(1:101, rep(1:2, c(50, 51)), method = "exact"),
                 "The exact distribution of S for these 101 observations")
  })
  small <- brismolt_null(1:6, c(1, 1, 2, 2, 3, 3), method = "asymptotic")
  expect_identical(small$type, "normal")
  expect_identical(small$mean, brismolt_null(1:6, c(1, 1, 2, 2, 3, 3))$mean)
  # A test's null is the distribution of its p-value; Monte Carlo tests
  # have the normal approximation beside their replicates.
  expect_identical(brismolt_null(test), structure(tied, class = "brismolt_null"))
  set.seed(7)
  monte_carlo <- brismolt_test(1:6, c(1, 1, 2, 2, 3, 3), method = "montecarlo", B = 100)
  expect_identical(brismolt_null(monte_carlo)$type, "normal")
  expect_error(brismolt_null(1:6, c(1, 1, 2, 2, 3, 3), c(1, 2, 1, 1, 1, 1),
                             weight_type = "analytic", method = "exact"),
               "exact distribution needs")
})

test_that("every data interface gives the same null distribution", {
  counts <- matrix(c(1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1), nrow = 2)
  cells <- which(counts > 0, arr.ind = TRUE)
  by_rows <- brismolt_null(cells[, 2], cells[, 1])
  fields <- c("type", "statistic", "probability", "mean", "variance")
  expect_identical(brismolt_null(counts)[fields], by_rows[fields])
  expect_identical(brismolt_null(as.table(counts))[fields], by_rows[fields])
  frame <- data.frame(y = cells[, 2], g = cells[, 1])
  expect_identical(brismolt_null(y ~ g, data = frame)[fields], by_rows[fields])
  expect_identical(brismolt_null(split(frame$y, frame$g))[fields], by_rows[fields])
  expect_error(brismolt_null(counts, weights = 1:12), "cannot be given")
  expect_error(brismolt_null(1:4, c(1, 1, 2, 2), methd = "exact"), "Unknown argument `methd`")
  expect_error(pbrismolt(1, list(type = "exact")), "`null` must be a null distribution")
  null <- brismolt_null(1:4, c(1, 1, 2, 2))
  expect_error(qbrismolt("0.5", null), "`p` must be a numeric vector, not a character vector")
  expect_error(pbrismolt(list(1), null), "`q` must be a numeric vector")
  expect_error(dbrismolt(1, null, log = NA), "`log` must be TRUE or FALSE")
})

test_that("the null distribution prints and plots what it is", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7.3)
  g <- c(1, 1, 2, 2, 3, 3, 3)
  exact <- brismolt_null(x, g, strata = c(1, 1, 2, 2, 1, 2, 2))
  printed <- capture.output(print(exact))
  expect_match(printed, "exact permutation distribution", all = FALSE)
  expect_match(printed, paste0(length(exact$statistic), " possible values of S, from 0 to "),
               all = FALSE)
  expect_match(printed, "strata: 2", all = FALSE, fixed = TRUE)
  normal <- brismolt_null(fetal_weight ~ dose, data = litters, method = "asymptotic")
  expect_match(capture.output(print(normal)), "normal approximation", all = FALSE)

  picture <- drawn(plot(exact, observed = 5, alternative = "increasing"))
  spikes <- picture$distribution$data
  expect_identical(spikes$height, exact$probability)
  expect_equal(sum(spikes$height[spikes$extreme]), pbrismolt(4, exact, lower.tail = FALSE))
  expect_identical(picture$observed, 5)
  picture <- drawn(plot(normal))
  expect_false(any(picture$distribution$data$extreme))
  expect_match(picture$main, "normal approximation")
  expect_error(drawn(plot(exact, observed = "5")), "`observed` must be NULL")
})
