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
               "Unknown argument `alterantive` (did you mean `alternative`?).", fixed = TRUE)
  expect_error(brismolt_test(x, g, NULL, "two.sided", "auto", FALSE, 100, "frequency",
                             FALSE, 0.95, NULL, 1L, 5, foo = 1),
               "An argument given by position is left over", fixed = TRUE)
  data <- data.frame(x = x, g = g)
  expect_error(brismolt_test(x ~ g, data = data, methd = "exact"),
               "Unknown argument `methd` (did you mean `method`?).", fixed = TRUE)
})

test_that("the frequency variance keeps its digits when weight is concentrated", {
  # Two groups: the tie-corrected Mann-Whitney variance
  # W1 W2 (N^3 - sum T^3) / (12 N (N - 1)), with N^3 - sum T^3 written as
  # sum T (N - T) (N + T), whose factors are exact.
  two_group_variance <- function(group_totals, level_totals) {
    n <- sum(level_totals)
    prod(group_totals) * sum(level_totals * (n - level_totals) * (n + level_totals)) /
      (12 * n * (n - 1))
  }
  cases <- list(
    list(x = c(1, 2, 1, 2), g = c(1, 1, 2, 2), w = c(1e9 - 3, 1, 1, 1)),
    list(x = c(1, 2, 3, 1, 3), g = c(1, 1, 1, 2, 2), w = c(2^52 - 7, 1, 2, 1, 3)),
    list(x = c(5, 5, 6, 5), g = c(1, 2, 2, 2), w = c(3, 1e12, 1, 7)),
    list(x = c(1, 2, 3, 4, 5), g = c(1, 2, 2, 2, 2), w = c(1, 1, 1, 1, 4e15))
  )
  for (case in cases) {
    result <- expect_silent(brismolt_test(case$x, case$g, case$w, method = "asymptotic"))
    groups <- tapply(case$w, case$g, sum)
    levels <- tapply(case$w, case$x, sum)
    expect_equal(result$null.variance, two_group_variance(groups, levels), tolerance = 1e-12)
    expect_true(is.finite(result$p.value))
  }
  # The 2 x 2 table's hypergeometric variance, (N - 2)^2 / (N - 1) here.
  expect_equal(brismolt_test(c(1, 2, 1, 2), c(1, 1, 2, 2), c(1e9 - 3, 1, 1, 1))$null.variance,
               (1e9 - 2)^2 / (1e9 - 1), tolerance = 1e-14)
})

test_that("weights too large to count are refused, and analytic ones are scaled", {
  x <- c(3.1, 1.2, 4.5, 2.2, 6.1, 5.5)
  g <- c(1, 1, 2, 2, 3, 3)
  w <- c(1, 3, 2, 5, 4, 2)
  for (factor in c(1e40, 1e90)) {
    expect_error(brismolt_test(x, g, w * factor), "more than 2\\^53.*weight_type = \"analytic\"")
  }
  reference <- brismolt_test(x, g, w, weight_type = "analytic")
  for (factor in c(2^-600, 2^500, 1e-150, 1e150)) {
    scaled <- brismolt_test(x, g, w * factor, weight_type = "analytic")
    expect_equal(scaled$z, reference$z, tolerance = 1e-12)
    expect_equal(scaled$p.value, reference$p.value, tolerance = 1e-12)
  }
})

test_that("classed groups and weights given by name get messages that help", {
  days <- as.Date("2024-01-01") + c(0, 0, 7, 7)
  for (g in list(days, as.POSIXct(days), as.difftime(c(1, 1, 2, 2), units = "days"))) {
    expect_error(brismolt_test(1:4, g),
                 paste0("`g` must be a factor or a numeric, integer or logical vector, not ",
                        "an object of class ", paste0("\"", class(g), "\"", collapse = "/"),
                        ". Convert it to a factor"),
                 fixed = TRUE)
  }
  expect_error(brismolt_test(fetal_weight ~ dose, data = litters, weights = "pups"),
               "`weights` is the string \"pups\": pass the weights themselves", fixed = TRUE)
  expect_error(brismolt_test(litters$fetal_weight, litters$dose, "pups"),
               "weights = pups, as in lm()", fixed = TRUE)
})

test_that("count tables, ordered responses and lists of samples are the test on the rows", {
  set.seed(51)
  dose <- factor(sample(c("0", "1", "2", "3"), 200, replace = TRUE))
  grade <- factor(sample(c("mild", "moderate", "severe"), 200, replace = TRUE),
                  levels = c("mild", "moderate", "severe"), ordered = TRUE)
  fields <- c("statistic", "estimate", "p.value", "null.mean", "null.variance", "z",
              "group.weights")
  by_rows <- brismolt_test(as.integer(grade), dose, alternative = "increasing")
  counts <- table(dose, grade)
  expect_equal(brismolt_test(counts, alternative = "increasing")[fields], by_rows[fields],
               tolerance = 1e-12)
  expect_equal(brismolt_test(unclass(counts), alternative = "increasing")[fields],
               by_rows[fields], tolerance = 1e-12)
  expect_identical(brismolt_test(grade, dose, alternative = "increasing")[fields],
                   by_rows[fields])
  expect_identical(brismolt_test(grade ~ dose, alternative = "increasing")[fields],
                   by_rows[fields])
  samples <- split(as.integer(grade), dose)
  expect_identical(brismolt_test(samples, alternative = "increasing")[fields],
                   brismolt_test(unlist(samples), rep(1:4, lengths(samples)),
                                 alternative = "increasing")[fields])
  expect_identical(brismolt_test(split(grade, dose))$statistic, by_rows$statistic)
  # Monte Carlo on a table deals out its margins.
  set.seed(52)
  expect_lte(brismolt_test(counts, method = "montecarlo", B = 200)$p.value, 1)

  expect_error(brismolt_test(table(dose, grade, grade, grade)), "two-way table")
  expect_error(brismolt_test(matrix(c(1, -1, 2, 3), 2)), "must hold counts")
  expect_error(brismolt_test(matrix(c(1, 0.5, 2, 3), 2)), "must hold counts")
  expect_error(brismolt_test(counts, weight_type = "analytic"), "cannot be given")
  expect_error(brismolt_test(list(1:3)), "at least two groups")
  expect_error(brismolt_test(list(1:3, letters)), "`x[[2]]` must be a numeric vector",
               fixed = TRUE)
})

test_that("the interval's variance is the jackknife's over the units", {
  x <- c(3.1, 1.2, 4.5, 2.2, 6.1, 5.5, 2.2, 4.5, 0.7)
  g <- c(1, 1, 2, 2, 3, 3, 1, 2, 3)
  w <- c(2, 1, 3, 1, 2, 4, 1, 1, 2)
  theta <- function(x, g, w) brismolt(x, g, w) / sum(outer(w, w)[outer(g, g, `<`)])
  jackknife_variance <- function(left_out, copies = rep(1, length(left_out))) {
    units <- sum(copies)
    centre <- sum(copies * left_out) / units
    sum(copies * (left_out - centre)^2) * (units - 1) / units
  }
  half_width <- function(result) {
    estimate <- unname(result$estimate)
    diff(qlogis(result$conf.int)) / 2 / qnorm(0.975) * estimate * (1 - estimate)
  }
  # Analytic weights: each row left out in turn.
  analytic <- brismolt_test(x, g, w, weight_type = "analytic", conf.int = TRUE)
  rows_out <- vapply(seq_along(x), function(u) theta(x[-u], g[-u], w[-u]), numeric(1))
  expect_equal(half_width(analytic)^2, jackknife_variance(rows_out), tolerance = 1e-12)
  # Frequency weights: one observation of a row left out, w of them alike.
  frequency <- brismolt_test(x, g, w, conf.int = TRUE)
  copies_out <- vapply(seq_along(x), function(u) theta(x, g, replace(w, u, w[u] - 1)),
                       numeric(1))
  expect_equal(half_width(frequency)^2, jackknife_variance(copies_out, w), tolerance = 1e-12)
  expanded <- brismolt_test(rep(x, w), rep(g, w), conf.int = TRUE)
  expect_equal(frequency$conf.int, expanded$conf.int, tolerance = 1e-12)
  expect_identical(attr(frequency$conf.int, "conf.level"), 0.95)
  # Inside (0, 1), wider at a higher level.
  wider <- brismolt_test(x, g, w, weight_type = "analytic", conf.int = TRUE, conf.level = 0.99)
  expect_lt(wider$conf.int[1], analytic$conf.int[1])
  expect_gt(wider$conf.int[2], analytic$conf.int[2])
  expect_true(all(analytic$conf.int > 0 & analytic$conf.int < 1))
  # One-sided alternatives get the one-sided bound: the two-sided interval's
  # at twice the tail.
  lower_only <- brismolt_test(x, g, w, "increasing", weight_type = "analytic",
                              conf.int = TRUE, conf.level = 0.95)
  upper_only <- brismolt_test(x, g, w, "decreasing", weight_type = "analytic",
                              conf.int = TRUE, conf.level = 0.95)
  at_90 <- brismolt_test(x, g, w, weight_type = "analytic", conf.int = TRUE,
                         conf.level = 0.9)$conf.int
  expect_equal(as.vector(lower_only$conf.int), c(at_90[1], 1), tolerance = 1e-12)
  expect_equal(as.vector(upper_only$conf.int), c(0, at_90[2]), tolerance = 1e-12)
  expect_identical(attr(lower_only$conf.int, "conf.level"), 0.95)
  expect_true(any(grepl("95 percent confidence interval", capture.output(print(analytic)))))
  expect_null(brismolt_test(x, g)$conf.int)
  for (level in list(0, 1, NA, "0.9", c(0.9, 0.95))) {
    expect_error(brismolt_test(x, g, conf.int = TRUE, conf.level = level), "`conf.level` must be")
  }
})
