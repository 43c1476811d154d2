# Plots are tested on what was drawn where, not on how it looks.

test_that("the plot of a test draws the null distribution its p-value came from", {
  g <- c(1, 1, 2, 2, 3, 3, 3, 1)
  # Untied, and tied: spikes at the values S takes given the ties.
  samples <- list(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7, 1.5), c(1, 2, 2, 3, 2, 3, 3, 1))
  for (alternative in rep(c("two.sided", "increasing", "decreasing"), 2)) {
    x <- samples[[1 + (alternative == "decreasing")]]
    result <- brismolt_test(x, g, alternative = alternative)
    calls <- recorded_calls(plot(result))
    spikes <- calls_named(calls, "C_plotXY")[[2]]
    s <- spikes[[1]]$x
    null <- brismolt_null(x, g)
    expect_equal(spikes[[1]]$y, null$probability)
    expect_equal(spikes[[1]]$x, null$statistic)
    # The shaded spikes are those at least as extreme, and sum to the p-value.
    shaded <- spikes[[5]] == "#D55E00"
    expect_equal(sum(spikes[[1]]$y[shaded]), result$p.value, label = alternative)
    expect_identical(calls_named(calls, "C_abline")[[1]][[4]], unname(result$statistic))
    title <- calls_named(calls, "C_title")[[1]][[1]]
    expect_match(title, "Exact null distribution of S")
    expect_match(title, paste0("p-value = ", format.pval(result$p.value, digits = 4),
                               " (", alternative, ")"), fixed = TRUE)
  }

  # Within strata: the convolution of the strata's distributions.
  result <- brismolt_test(x, g, strata = c(1, 2, 1, 2, 1, 2, 1, 2))
  spikes <- calls_named(recorded_calls(plot(result)), "C_plotXY")[[2]]
  expect_identical(spikes[[1]]$y, brismolt_null(result)$probability)
  # Ties make this distribution lopsided: the two-sided p-value is twice the
  # shaded tail beyond the observed S, and the other side's shading (as far
  # from the mean) holds less.
  shaded <- spikes[[5]] == "#D55E00"
  beyond <- spikes[[1]]$x >= result$statistic
  expect_equal(2 * sum(spikes[[1]]$y[shaded & beyond]), result$p.value)
  expect_lt(sum(spikes[[1]]$y[shaded & !beyond]), result$p.value / 2)

  # The normal approximation: one shaded tail per side of the alternative.
  for (case in list(list("two.sided", 2L), list("decreasing", 1L))) {
    result <- brismolt_test(fetal_weight ~ dose, data = litters, subset = dose < 0.5,
                            alternative = case[[1]], correct = TRUE, method = "asymptotic")
    calls <- recorded_calls(plot(result))
    expect_length(calls_named(calls, "C_polygon"), case[[2]])
    expect_match(calls_named(calls, "C_title")[[1]][[1]],
                 paste0("normal approximation\nz = -3.027, p-value = ",
                        format.pval(result$p.value, digits = 4)), fixed = TRUE)
  }
})

test_that("a Monte Carlo test's plot is the histogram of its replicates", {
  set.seed(5)
  B <- 400
  result <- brismolt_test(c(2, 1, 3, 2, 5, 1), c(1, 1, 2, 2, 3, 3),
                          weights = c(2, 1, 2, 1, 1, 3), alternative = "increasing",
                          method = "montecarlo", B = B)
  expect_gt(result$p.value, 5 / (B + 1))
  calls <- recorded_calls(plot(result))
  bars <- calls_named(calls, "C_rect")
  expect_length(bars, 2L)
  area <- function(bar) sum((bar[[3]] - bar[[1]]) * (bar[[4]] - bar[[2]]))
  # All replicates, then the extreme ones: the p-value's count over B.
  expect_equal(area(bars[[1]]), 1)
  expect_equal(area(bars[[2]]), (result$p.value * (B + 1) - 1) / B)
  expect_match(calls_named(calls, "C_title")[[1]][[1]],
               "Monte Carlo null distribution of S (B = 400)", fixed = TRUE)
  # The dashed normal curve.
  expect_length(calls_named(calls, "C_plotXY"), 1L)
})

test_that("a test without a null distribution to draw says so", {
  result <- suppressWarnings(brismolt_test(rep(2, 6), rep(1:2, 3), method = "asymptotic"))
  expect_error(recorded_calls(plot(result)), "null variance of S is not positive")
  # All responses tied under Monte Carlo: every replicate is the observed S.
  result <- brismolt_test(rep(2, 6), rep(1:2, 3), method = "montecarlo", B = 50)
  expect_identical(result$null.statistics, rep(result$null.mean, 50))
  expect_silent(recorded_calls(plot(result)))
})

test_that("the weighted median is the median of the expanded data", {
  cases <- list(
    odd_total = list(x = c(3, 1, 2), w = c(1, 1, 1)),
    even_total = list(x = c(4, 1, 3, 2), w = c(1, 1, 1, 1)),
    half_reached_exactly = list(x = c(1, 5, 9), w = c(2, 1, 1)),
    heavy_value = list(x = c(1, 5, 9), w = c(1, 7, 1)),
    zeros_ignored = list(x = c(100, 1, 2, -50), w = c(0, 2, 3, 0)),
    ties = list(x = c(2, 2, 1, 3), w = c(1, 2, 3, 1))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_identical(Brismolt:::weighted_median(case$x, case$w),
                     median(rep(case$x, case$w)), label = name)
  }
  expect_identical(Brismolt:::weighted_median(c(1, 2), c(0, 0)), NA_real_)
})

test_that("the data plot puts groups in order, sizes points by weight and joins medians", {
  dose <- c(0.5, 0.1, 0.5, 0.25, 0.1, NA, 0.25, 0.1)
  y <- c(3, 9, 2, 6, 8, 1, NA, 7)
  n <- c(2, 1, 4, 3, 1, 5, 2, 2)
  set.seed(11)
  seed <- .Random.seed
  calls <- recorded_calls(medians <- trend_plot(y, dose, n))
  expect_identical(.Random.seed, seed)
  # Rows missing the response or the group are left out.
  expect_identical(medians, data.frame(group = c("0.10", "0.25", "0.50"),
                                       weight = c(4, 3, 6), median = c(7.5, 6, 2)))
  points <- calls_named(calls, "C_plotXY")
  expect_equal(sort(round(points[[1]][[1]]$x)), c(1, 1, 1, 2, 3, 3))
  expect_equal(points[[3]][[1]]$y, c(7.5, 6, 2))
  # The largest weight gets the full size, others the share of its area.
  sizes <- points[[1]][[7]]
  expect_equal(sizes, 2.5 * sqrt(c(2, 1, 4, 3, 1, 2) / 4))
  labelled_axis <- Filter(function(axis) !is.null(axis[[3]]), calls_named(calls, "C_axis"))
  expect_identical(labelled_axis[[1]][[3]], c("0.10", "0.25", "0.50"))

  # The formula method: the same picture, with the variables' names.
  frame <- data.frame(y = y, dose = dose, n = n)
  formula_calls <- recorded_calls(trend_plot(y ~ dose, data = frame, weights = n))
  expect_identical(calls_named(formula_calls, "C_plotXY"), points)
  titles <- calls_named(formula_calls, "C_title")[[1]]
  expect_identical(c(titles[[3]], titles[[4]]), c("dose", "y"))

  # A factor's level order, unweighted: every point the same size.
  severity <- factor(c("mild", "severe", "moderate", "mild"),
                     levels = c("mild", "moderate", "severe", "fatal"))
  calls <- recorded_calls(medians <- trend_plot(c(3, 9, 4, 2), severity))
  expect_identical(medians$group, c("mild", "moderate", "severe"))
  expect_identical(medians$median, c(2.5, 4, 9))
  expect_identical(calls_named(calls, "C_plotXY")[[1]][[7]], 2.5)
})

test_that("the data plot reads integer64, dates and durations as brismolt() does", {
  skip_if_not_installed("bit64")
  i64 <- bit64::as.integer64
  x <- c(3, 9, 4, 2, 6, 5)
  g <- c(1, 1, 2, 2, 3, 3)
  w <- c(1, 2, 1, 2, 3, 1)
  plain <- calls_named(recorded_calls(medians <- trend_plot(x, g, w)), "C_plotXY")
  cases <- list(integer64 = quote(trend_plot(i64(x), i64(g), i64(w))),
                Date = quote(trend_plot(as.Date("1970-01-01") + x, g, w)),
                difftime = quote(trend_plot(as.difftime(x, units = "hours"), g, w)))
  for (name in names(cases)) {
    calls <- recorded_calls(classed <- eval(cases[[name]]))
    expect_identical(classed, medians, label = name)
    expect_identical(calls_named(calls, "C_plotXY"), plain, label = name)
  }
  # Past 2^53 only some integers are doubles: refused, not rounded.
  beyond <- i64(c("1", "9007199254740993"))
  for (call in list(quote(trend_plot(beyond, 1:2)), quote(trend_plot(1:2, beyond)),
                    quote(trend_plot(1:2, 1:2, beyond)))) {
    expect_error(recorded_calls(eval(call)),
                 "integer64 vector holding 9007199254740993, which no double",
                 label = deparse(call))
  }
})

test_that("the data plot refuses what it cannot draw, naming the argument", {
  errors <- list(
    list(quote(trend_plot(1:3, c("a", "b", "c"))), "`g` is a character vector"),
    list(quote(trend_plot(letters[1:3], 1:3)), "`x` must be a numeric vector"),
    list(quote(trend_plot(1:3, 1:2)), "`g` must have the same length as `x`"),
    list(quote(trend_plot(1:3, 1:3, c(1, -1, 2))), "`weights` must be finite and non-negative"),
    list(quote(trend_plot(1:3, 1:3, c(1, Inf, 2))), "`weights` must be finite and non-negative"),
    list(quote(trend_plot(1:3, 1:3, spread = 0.5)), "`spread` must be a number"),
    list(quote(trend_plot(c(NA, 1), c(1, NA))), "no complete observations"),
    list(quote(trend_plot(~ dose, data = litters)), "response ~ group")
  )
  for (case in errors) {
    expect_error(recorded_calls(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})
