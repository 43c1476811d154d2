test_that("published worked examples are reproduced", {
  # Hollander & Wolfe, Nonparametric Statistical Methods, 2nd ed. (1999),
  # Section 6.2, Example 6.2: pieces produced under no, rough and accurate
  # information on performance (Hundal's data), with ties. The book gives
  # J = 79, mean 54 and, with the variance that ignores ties (153),
  # J* = 2.02, P = .0217. The tie-corrected z is a little larger; base R's
  # Kendall test computes the same tie-corrected variance independently
  # (Kendall's S between group and response is 2 (S - E)).
  pieces <- c(40, 35, 38, 43, 44, 41, 38, 40, 47, 44, 40, 42, 48, 40, 45, 43, 46, 44)
  information <- factor(rep(c("none", "rough", "accurate"), each = 6),
                        levels = c("none", "rough", "accurate"))
  result <- brismolt_test(pieces, information, alternative = "increasing",
                          method = "asymptotic")
  expect_identical(result$statistic, c(S = 79))
  expect_identical(result$null.mean, 54)
  # The book's variance is the package's for untied responses in groups of
  # the same sizes, and with it the package gives the book's J*.
  untied <- brismolt_test(seq_along(pieces), information, method = "asymptotic")
  expect_equal(untied$null.variance, 153)
  expect_equal(round(unname(result$statistic - untied$null.mean) / sqrt(untied$null.variance), 2),
               2.02)
  expect_lt(result$null.variance, 153)
  kendall <- cor.test(pieces, as.integer(information), method = "kendall",
                      exact = FALSE, alternative = "greater")
  expect_equal(result$z, unname(kendall$statistic), tolerance = 1e-12)
  expect_equal(result$p.value, kendall$p.value, tolerance = 1e-12)
  expect_match(result$method, "normal approximation")

  # Hollander & Wolfe, Nonparametric Statistical Methods, 1st ed. (1973),
  # pp. 68-70, the example of R's ?wilcox.test: permeability of the human
  # chorioamnion at 12-26 weeks (y) and at term (x); two groups, no ties,
  # exact. Published W = 35, one-sided P = .1272.
  x <- c(0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46)
  y <- c(1.15, 0.88, 0.90, 0.74, 1.21)
  weeks <- factor(rep(c("12-26", "term"), c(5, 10)), levels = c("12-26", "term"))
  result <- brismolt_test(c(y, x), weeks, alternative = "increasing")
  expect_identical(result$statistic, c(S = 35))
  expect_equal(round(result$p.value, 4), 0.1272)
  expect_match(result$method, "exact")
  expect_equal(brismolt_test(c(y, x), weeks)$p.value, 2 * result$p.value)

  # R's ?wilcox.test example on the airquality data: ozone in May against
  # August, with ties, normal approximation with continuity correction.
  # Published W = 127.5, p-value = 0.0001208; S counts the other way round,
  # 26 * 26 - 127.5.
  result <- brismolt_test(Ozone ~ Month, data = airquality,
                          subset = Month %in% c(5, 8), correct = TRUE,
                          method = "asymptotic")
  expect_identical(result$statistic, c(S = 26 * 26 - 127.5))
  expect_equal(signif(result$p.value, 4), 0.0001208)
  expect_match(result$method, "with continuity correction")

  # Sachs, Angewandte Statistik, 8th ed. (1997), p. 402: three untied
  # groups of five, exact. S = 59 by hand; the exact one-sided p-value was
  # cross-checked against an independent classical implementation.
  x <- c(106, 114, 116, 127, 145, 110, 125, 143, 148, 151, 136, 139, 149, 160, 174)
  result <- brismolt_test(x, gl(3, 5), alternative = "increasing")
  expect_identical(result$statistic, c(S = 59))
  expect_equal(result$p.value, 0.01196423, tolerance = 1e-6)
})

test_that("unit weights with ties agree with base R's Kendall test", {
  set.seed(11)
  for (k in 1:20) {
    n <- sample(10:60, 1)
    # Many ties, or a few.
    x <- if (k %% 2 == 0) sample(1:6, n, replace = TRUE) else round(rnorm(n), 1)
    g <- sample(1:sample(2:5, 1), n, replace = TRUE)
    if (length(unique(g)) < 2) next
    # Kendall's test corrects towards zero whatever the alternative, which
    # is the direction-aware correction only for two-sided tests.
    for (correct in c(FALSE, TRUE)) {
      alternative <- if (correct) "two.sided" else "decreasing"
      result <- brismolt_test(x, g, alternative = alternative, correct = correct,
                              method = "asymptotic")
      kendall <- cor.test(x, g, method = "kendall", exact = FALSE, continuity = correct,
                          alternative = if (correct) "two.sided" else "less")
      expect_equal(result$z, unname(kendall$statistic), tolerance = 1e-12)
      expect_equal(result$p.value, kendall$p.value, tolerance = 1e-12)
    }
  }
})

test_that("frequency weights are replicated rows", {
  set.seed(12)
  for (k in 1:10) {
    n <- 15
    x <- round(rnorm(n), 1)
    g <- sample(c(0.1, 0.25, 0.5), n, replace = TRUE)
    w <- sample(0:4, n, replace = TRUE)
    alternative <- sample(c("two.sided", "increasing", "decreasing"), 1)
    weighted <- brismolt_test(x, g, w, alternative = alternative)
    replicated <- brismolt_test(rep(x, w), rep(g, w), alternative = alternative)
    fields <- c("statistic", "estimate", "p.value", "null.mean", "null.variance", "z")
    expect_equal(weighted[fields], replicated[fields], tolerance = 1e-12)
    # The estimate is S over the weight of all between-group pairs.
    pairs <- sum(outer(w, w)[outer(g, g, `<`)])
    expect_equal(unname(weighted$estimate), brismolt(x, g, w) / pairs)
  }
})

test_that("the formula method looks weights up in data and drops NA jointly", {
  data <- data.frame(y = c(2.1, 3.5, NA, 1.9, 4.2, 5.0, 3.3, 6.1),
                     dose = c(0, 0, 1, 1, 2, NA, 2, 2),
                     n = c(3, 1, 2, 2, NA, 1, 4, 2))
  complete <- data[c(1, 2, 4, 7, 8), ]
  result <- brismolt_test(y ~ dose, data = data, weights = n)
  expected <- brismolt_test(complete$y, complete$dose, complete$n)
  expect_equal(result[c("statistic", "p.value", "null.variance")],
               expected[c("statistic", "p.value", "null.variance")])
  expect_identical(result$data.name, "y by dose, weighted by n")
  # The default method removes the same rows.
  default <- with(data, brismolt_test(y, dose, n))
  expect_equal(default$p.value, expected$p.value)
  expect_identical(default$data.name, "y and dose, weighted by n")
  # subset, unweighted, and the arguments of the default method.
  subset_result <- brismolt_test(y ~ dose, data = data, subset = dose < 2,
                                 alternative = "decreasing", method = "exact")
  expect_equal(subset_result$p.value,
               brismolt_test(c(2.1, 3.5, 1.9), c(0, 0, 1), alternative = "decreasing")$p.value)
  expect_error(brismolt_test(y ~ dose + n, data = data), "one group variable")
  expect_error(brismolt_test(~ dose, data = data), "response ~ group")
  data$label <- c("a", "a", "b", "b", "c", "c", "c", "c")
  expect_error(brismolt_test(y ~ label, data = data), "`label` is a character vector.*factor")
})

test_that("groups are ordered as in brismolt(), and empty levels are harmless", {
  x <- c(1, 3, 2, 5, 4, 6)
  up <- factor(c("low", "low", "mid", "mid", "high", "high"),
               levels = c("low", "mid", "high"))
  with_empty <- factor(up, levels = c("none", "low", "mid", "vhigh", "high"), ordered = TRUE)
  expected <- brismolt_test(x, as.integer(up))
  for (g in list(up, with_empty, c(0.1, 0.1, 0.25, 0.25, 0.5, 0.5))) {
    result <- brismolt_test(x, g)
    expect_identical(result$statistic, expected$statistic)
    expect_identical(result$p.value, expected$p.value)
  }
  expect_identical(brismolt_test(x, with_empty)$statistic, c(S = 10))
  expect_identical(brismolt_test(c(1, 2, 3), c(FALSE, TRUE, TRUE))$statistic, c(S = 2))
})

test_that("auto is exact whenever the exact distribution is within the limit, ties or not", {
  set.seed(13)
  method_of <- function(...) brismolt_test(...)$method
  expect_match(method_of(rnorm(100), rep(1:4, 25)), "exact")
  expect_match(method_of(rnorm(300), rep(1:4, 75)), "exact")
  expect_match(method_of(rnorm(2000), rep(1:4, 500)), "saddlepoint approximation")
  expect_match(method_of(c(1, 2, 2, 3), c(1, 1, 2, 2)), "exact")
  expect_match(method_of(c(1, 2, 3, 4), c(1, 1, 2, 2), c(1, 2, 1, 1)), "exact")
  expect_match(method_of(c(1, 2, 3, 4), c(1, 1, 2, 2), c(1, 2, 1, 1), weight_type = "analytic"),
               "normal approximation")
  expect_match(method_of(sample(1:5, 3000, TRUE), rep(1:3, 1000)), "normal approximation")
  expect_match(method_of(rnorm(101), rep(1:4, length.out = 101), method = "exact"), "exact")
  expect_error(brismolt_test(rnorm(2000), rep(1:4, 500), method = "exact"),
               "needs more than .* updates of a probability")
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), c(1, 2, 1, 1), weight_type = "analytic",
                             method = "exact"),
               "needs frequency weights.*method = \"montecarlo\"")
})

test_that("a two-sided p-value never exceeds 1", {
  # S exactly at its null mean: each tail holds more than half.
  x <- c(1, 4, 2, 3)
  g <- c(1, 1, 2, 2)
  expect_identical(brismolt_test(x, g, method = "exact")$p.value, 1)
  expect_identical(brismolt_test(x, g, method = "asymptotic")$p.value, 1)
  # The continuity correction stops at zero instead of crossing it.
  near <- brismolt_test(c(2, 3, 1, 3), c(1, 1, 2, 2), correct = TRUE, method = "asymptotic")
  expect_identical(near$statistic - near$null.mean, c(S = -0.5))
  expect_identical(near$z, 0)
  expect_identical(near$p.value, 1)
})

test_that("counts are doubles: z is right at 7e4 and 1e7 observations", {
  # Two groups and two values: a 2 x 2 table of frequencies, for which the
  # count of the lower value in group 1 is hypergeometric and
  # V = W1 W2 Ta Tb / (4 (N - 1)). Integer-typed weights would overflow any
  # product of counts taken in 32 bits.
  for (total in c(7e4, 1e7)) {
    cells <- as.integer(c(0.3, 0.2, 0.1, 0.4) * total)
    n <- as.double(cells)
    result <- brismolt_test(c(1, 2, 1, 2), c(1, 1, 2, 2), weights = cells)
    w1 <- 0.5 * total
    ta <- 0.4 * total
    variance <- w1 * w1 * ta * (total - ta) / (4 * (total - 1))
    s <- n[1] * n[4] + (n[1] * n[3] + n[2] * n[4]) / 2
    expect_identical(result$statistic, c(S = s))
    expect_equal(result$null.variance, variance, tolerance = 1e-14)
    expect_equal(result$z, (s - w1 * w1 / 2) / sqrt(variance), tolerance = 1e-14)
  }
})

test_that("the result prints as an htest", {
  result <- brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3),
                          alternative = "increasing")
  expect_s3_class(result, c("brismolt_test", "htest"), exact = TRUE)
  printed <- capture.output(print(result))
  expect_true(any(grepl("^S = 10, p-value = 0[.]08", printed)))
  expect_true(any(grepl("alternative hypothesis: true concordance probability is greater than 0.5",
                        printed, fixed = TRUE)))
  expect_true(any(grepl("concordance probability", printed)))
  # print.htest's layout, with the alternative in the words it has for it.
  as_htest <- unclass(result)
  as_htest$alternative <- "greater"
  class(as_htest) <- "htest"
  expect_identical(printed, capture.output(print(as_htest)))
})

test_that("invalid input is an error that names the argument", {
  expect_error(brismolt_test(c("1", "2"), 1:2), "`x` must be a numeric vector")
  expect_error(brismolt_test(1:4, c("a", "a", "b", "b")), "`g` is a character vector.*factor\\(g")
  expect_error(brismolt_test(1:3, 1:2), "`g` must have the same length as `x` (3), not 2", fixed = TRUE)
  expect_error(brismolt_test(1:2, 1:2, 1), "`weights` must have the same length as `x`")
  expect_error(brismolt_test(1:2, 1:2, c("1", "1")), "`weights` must be NULL or a numeric")
  for (bad in list(c(1, -1), c(1, Inf), c(1, -Inf))) {
    expect_error(brismolt_test(1:2, 1:2, bad), "`weights` must be finite and non-negative")
  }
  expect_error(brismolt_test(1:4, 1:4, correct = NA), "`correct` must be TRUE or FALSE")
  expect_error(brismolt_test(1:4, 1:4, alternative = "up"), "`alternative` must be one of")
  expect_error(brismolt_test(1:4, rep(1, 4)), "at least two groups")
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), c(1, 1, 0, 0)), "at least two groups")
  expect_error(brismolt_test(c(1, NA), c(1, 2)), "at least two groups")
  # All responses tied: the normal approximation has no variance; the exact
  # distribution is the one value S takes.
  expect_warning(all_tied <- brismolt_test(rep(3, 6), rep(1:3, 2), method = "asymptotic"),
                 "not positive")
  expect_identical(all_tied$p.value, NaN)
  expect_identical(brismolt_test(rep(3, 6), rep(1:3, 2))$p.value, 1)
})

test_that("real-valued analytic weights get the correctly rounded S", {
  set.seed(8)
  x <- rnorm(300)
  g <- sample(1:3, 300, replace = TRUE)
  w <- runif(300)
  expect_identical(unname(brismolt_test(x, g, w, weight_type = "analytic")$statistic),
                   brismolt(x, g, w, exact = FALSE))
  expect_identical(unname(brismolt_test(x, g)$statistic), brismolt(x, g))
})
