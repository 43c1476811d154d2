# Conventions shared by every method: rows of weight zero, the continuity
# correction, the two-sided p-value, the null value and the arguments.

test_that("rows of weight zero are absent before any choice", {
  x <- c(3.1, 1.2, 4.5, 2.2, 6.1, 5.5)
  g <- c(1, 1, 2, 2, 3, 3)
  without <- brismolt_test(x, g)
  for (weight_type in c("frequency", "analytic")) {
    with_zero <- brismolt_test(c(x, 9), c(g, 3), weights = c(rep(1, 6), 0),
                               weight_type = weight_type)
    expect_identical(with_zero$p.value, without$p.value)
    expect_match(with_zero$method, "exact permutation distribution")
    expect_identical(brismolt_test(c(x, 9), c(g, 3), c(rep(1, 6), 0), method = "exact",
                                   weight_type = weight_type)$p.value, without$p.value)
  }
  expect_equal(without$p.value, 0.0667, tolerance = 1e-3)
})

test_that("the continuity correction moves S towards the null, as wilcox.test does", {
  x <- c(5, 9, 2, 7, 4, 8, 1, 3, 6, 10, 0, 11)
  g <- rep(1:3, each = 4)
  p <- function(alternative, ...) {
    brismolt_test(x, g, alternative = alternative, ...)$p.value
  }
  expect_equal(p("decreasing", method = "exact"), 0.639, tolerance = 1e-3)
  expect_equal(p("decreasing", method = "asymptotic", correct = TRUE), 0.643, tolerance = 1e-3)
  # Each one-sided correction makes its own p-value larger; two-sided it is
  # twice the smaller corrected tail.
  for (alternative in c("increasing", "decreasing", "two.sided")) {
    expect_gt(p(alternative, method = "asymptotic", correct = TRUE),
              p(alternative, method = "asymptotic"))
  }
  # Two groups: the same as wilcox.test's, whose W is S here.
  a <- c(1.1, 2.3, 0.4, 3.8, 2.9)
  b <- c(2.5, 4.1, 3.3, 5.0, 1.7, 4.4)
  for (alternative in c("greater", "less", "two.sided")) {
    ours <- brismolt_test(c(a, b), rep(1:2, c(5, 6)), alternative = alternative,
                          method = "asymptotic", correct = TRUE)
    theirs <- wilcox.test(b, a, alternative = alternative, exact = FALSE, correct = TRUE)
    expect_equal(ours$p.value, theirs$p.value, tolerance = 1e-12, label = alternative)
  }
})

test_that("two-sided p-values are twice the smaller tail for every method", {
  # A skewed, tied null: the Monte Carlo two-sided p-value doubles the
  # smaller enumerated tail, as the exact and normal methods do.
  x <- c(1, 1, 1, 1, 2, 2, 3)
  g <- c(1, 2, 2, 2, 2, 2, 2)
  w <- c(3, 1, 1, 2, 1, 1, 1)
  enumerated <- enumerated_null(x, g, w)
  observed <- brismolt(x, g, w)
  expected <- min(1, 2 * min(mean(enumerated <= observed), mean(enumerated >= observed)))
  set.seed(41)
  B <- 20000
  result <- brismolt_test(x, g, w, method = "montecarlo", B = B)
  expect_lt(abs(result$p.value - expected), 4 * sqrt(expected / B) + 2 / B)
  # Exact and normal two-sided p-values are twice the one-sided ones.
  for (method in c("exact", "asymptotic")) {
    p <- vapply(c("two.sided", "increasing", "decreasing"), function(alternative) {
      brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3),
                    alternative = alternative, method = method)$p.value
    }, numeric(1))
    expect_equal(p[["two.sided"]], min(1, 2 * min(p[-1])), tolerance = 1e-14)
  }
})

test_that("the null value and the alternative are printed in words", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- c(1, 1, 2, 2, 3, 3)
  words <- c(two.sided = "not equal to", increasing = "greater than",
             decreasing = "less than")
  for (alternative in names(words)) {
    result <- brismolt_test(x, g, alternative = alternative)
    expect_identical(result$null.value, c("concordance probability" = 0.5))
    expect_identical(result$alternative, alternative)
    expect_true(any(grepl(paste("true concordance probability is", words[[alternative]], "0.5"),
                          capture.output(print(result)), fixed = TRUE)))
  }
  expect_identical(brismolt_test(x, g, alternative = "greater")[c("alternative", "p.value")],
                   brismolt_test(x, g, alternative = "increasing")[c("alternative", "p.value")])
  expect_identical(brismolt_test(x, g, alternative = "less")$alternative, "decreasing")
  expect_error(brismolt_test(x, g, alternative = "up"), "`alternative` must be one of")
})

test_that("arguments that no method uses are an error naming them", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- c(1, 1, 2, 2, 3, 3)
  expect_error(brismolt_test(x, g, alterantive = "increasing"),
               "Unused argument: `alterantive`.", fixed = TRUE)
  expect_error(brismolt_test(x, g, NULL, "two.sided", "auto", FALSE, 100, "frequency", 5,
                             foo = 1),
               "Unused arguments: `(unnamed)`, `foo`.", fixed = TRUE)
  data <- data.frame(x = x, g = g)
  expect_error(brismolt_test(x ~ g, data = data, methd = "exact"),
               "Unused argument: `methd`.", fixed = TRUE)
})
