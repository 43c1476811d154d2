# The exact conditional test with ties, counts and frequency weights,
# against the enumeration of every table with the observed margins.

# Each case as brismolt_test() takes it: a response, groups and weights, or a
# table of counts (groups in rows, responses in columns).
exact_cases <- list(
  `ties in every group` = list(x = c(1, 1, 2, 2, 3, 1, 2, 2, 3, 3, 2, 3, 3, 3, 1),
                               g = rep(1:3, each = 5)),
  `a group at one level` = list(x = c(1, 1, 1, 1, 2, 3, 2, 3, 3), g = rep(1:3, each = 3)),
  `one-row groups` = list(x = c(1, 2, 2, 3, 1, 3), g = c(1, 1, 1, 2, 3, 3)),
  `frequency weights` = list(x = c(1, 2, 2, 3, 5), g = c(1, 1, 2, 2, 3),
                             weights = c(4, 1, 2, 1, 1)),
  `ordered factor` = list(x = factor(c("lo", "hi", "mid", "mid", "hi", "lo", "hi"),
                                     levels = c("lo", "mid", "hi"), ordered = TRUE),
                          g = c(1, 1, 2, 2, 2, 3, 3)),
  `untied unit weights` = list(x = c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 0.5), g = c(1, 1, 2, 2, 3, 3, 3)),
  `a table with empty cells` = list(table = as.table(matrix(c(2, 0, 1,
                                                              0, 3, 0,
                                                              1, 1, 2), 3, byrow = TRUE))),
  `a 2 x 4 table` = list(table = matrix(c(3, 1, 0, 2,
                                          1, 2, 2, 1), 2, byrow = TRUE)),
  `a table with an empty group` = list(table = matrix(c(1, 2, 1,
                                                        0, 0, 0,
                                                        2, 0, 2), 3, byrow = TRUE))
)

# The table of counts of a case: responses in rows, groups in columns.
case_cells <- function(case) {
  if (!is.null(case$table)) return(t(unclass(case$table)))
  weights <- if (is.null(case$weights)) rep(1, length(case$x)) else case$weights
  unclass(xtabs(weights ~ as.integer(case$x) + case$g))
}

run_case <- function(case, ...) {
  if (!is.null(case$table)) return(brismolt_test(case$table, ...))
  brismolt_test(case$x, case$g, weights = case$weights, ...)
}

test_that("exact p-values equal the enumeration of every table with the margins", {
  for (name in names(exact_cases)) {
    case <- exact_cases[[name]]
    null <- enumerated_table_null(case_cells(case))
    for (alternative in c("two.sided", "increasing", "decreasing")) {
      result <- run_case(case, alternative = alternative, method = "exact")
      expect_equal(result$p.value,
                   enumerated_p_value(null, unname(result$statistic), alternative),
                   tolerance = 1e-12, label = paste(name, alternative))
      expect_match(result$method, "exact permutation distribution", fixed = TRUE)
      # Within the size limit "auto" is exact, ties or not.
      expect_identical(run_case(case, alternative = alternative)$p.value, result$p.value,
                       label = paste(name, alternative, "auto"))
    }
  }
})

test_that("the exact distribution equals the enumeration, sums to 1 and has the null moments", {
  for (name in names(exact_cases)) {
    case <- exact_cases[[name]]
    cells <- case_cells(case)
    null <- enumerated_table_null(cells)
    exact <- Brismolt:::exact_distribution(cells)
    expect_equal(exact$statistic, null$statistic, label = name)
    expect_equal(exact$probability, null$probability, tolerance = 1e-12, label = name)
    expect_equal(sum(exact$probability), 1, tolerance = 1e-14, label = name)
    result <- run_case(case, method = "asymptotic")
    mean <- sum(exact$statistic * exact$probability)
    expect_equal(mean, result$null.mean, tolerance = 1e-12, label = name)
    expect_equal(sum((exact$statistic - mean)^2 * exact$probability), result$null.variance,
                 tolerance = 1e-10, label = name)
  }
})

test_that("a count table, its expanded data and its cells as frequency weights agree", {
  counts <- matrix(c(20, 5, 1,
                     15, 8, 3,
                     9, 10, 7), nrow = 3, byrow = TRUE)
  from_table <- brismolt_test(as.table(counts), alternative = "increasing")
  cells <- which(counts > 0)
  weighted <- brismolt_test(col(counts)[cells], row(counts)[cells], weights = counts[cells],
                            alternative = "increasing")
  expanded <- brismolt_test(rep(col(counts), counts), rep(row(counts), counts),
                            alternative = "increasing")
  expect_match(from_table$method, "exact", fixed = TRUE)
  expect_identical(weighted$p.value, from_table$p.value)
  expect_identical(expanded$p.value, from_table$p.value)
  # Far in the tail the exact p-value stays accurate relative to itself:
  # the observed S at its largest possible value has the probability of the
  # single table that attains it.
  extreme <- matrix(c(3, 0, 0,
                      0, 4, 0,
                      0, 0, 5), 3, byrow = TRUE) * 6
  p <- brismolt_test(as.table(extreme), alternative = "increasing")$p.value
  expect_equal(p, exp(sum(lfactorial(c(18, 24, 30))) * 2 - lfactorial(72) -
                        sum(lfactorial(c(18, 24, 30)))), tolerance = 1e-10)
})

test_that("the exact p-value with ties agrees with Monte Carlo", {
  set.seed(15)
  x <- sample(1:4, 60, replace = TRUE)
  g <- rep(1:3, each = 20)
  x[g == 3] <- pmin(4, x[g == 3] + 1)
  exact <- brismolt_test(x, g, alternative = "increasing", method = "exact")
  simulated <- brismolt_test(x, g, alternative = "increasing", method = "montecarlo",
                             B = 20000)
  standard_error <- sqrt(exact$p.value * (1 - exact$p.value) / 20000)
  expect_lt(abs(simulated$p.value - exact$p.value), 4 * standard_error + 1e-4)
})

test_that("beyond the size limit exact refuses, saying how large, and auto is asymptotic", {
  x <- rep(1:5, times = 30)
  g <- rep(1:3, each = 50)
  old <- options(brismolt.exact_work = 1e4)
  on.exit(options(old))
  expect_error(brismolt_test(x, g, method = "exact"),
               paste0("The exact distribution of S for these 150 observations \\(5 distinct ",
                      "responses in 3 groups\\) needs more than 10000 updates"))
  expect_match(brismolt_test(x, g)$method, "normal approximation", fixed = TRUE)
  # Untied unit weights have their own route, with the same limit, refused
  # from the group sizes before any table is built.
  options(brismolt.exact_work = 0)
  expect_error(brismolt_test(1:20, rep(1:2, 10), method = "exact"),
               paste0("The exact distribution of S for these 20 observations \\(20 distinct ",
                      "responses in 2 groups\\) needs more than 0 updates"))
  expect_match(brismolt_test(1:20, rep(1:2, 10))$method, "saddlepoint approximation",
               fixed = TRUE)
  # The group sizes are counted in the groups' order, not in order of first
  # appearance: sizes 1, 1, 10 count 22 updates, 10, 1, 1 would count 33,
  # and this limit admits 27.
  options(brismolt.exact_work = 2900)
  expect_match(brismolt_test(1:12, c(rep(3, 10), 1, 2), method = "exact")$method,
               "exact permutation distribution", fixed = TRUE)
  options(brismolt.exact_work = "a")
  expect_error(brismolt_test(x, g), "`options(brismolt.exact_work)` must be", fixed = TRUE)
})

test_that("many levels in few groups run by levels, not by the transposed table's states", {
  # 52 distinct weights in 5 groups: transposed, 52 groups of one or two
  # litters would need billions of states.
  result <- brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing")
  expect_match(result$method, "exact permutation distribution", fixed = TRUE)
  expect_gt(result$p.value, 0)
  expect_lt(result$p.value, 1e-9)
})

test_that("analytic weights that differ refuse the exact method; equal ones are unweighted", {
  x <- c(1, 2, 2, 3, 5, 4)
  g <- c(1, 1, 2, 2, 3, 3)
  expect_error(brismolt_test(x, g, weights = c(1, 2, 1, 1, 3, 1), weight_type = "analytic",
                             method = "exact"),
               "The exact distribution needs frequency weights (or analytic weights that are all equal)",
               fixed = TRUE)
  expect_match(brismolt_test(x, g, weights = c(1, 2, 1, 1, 3, 1),
                             weight_type = "analytic")$method, "normal approximation")
  equal <- brismolt_test(x, g, weights = rep(2.5, 6), weight_type = "analytic",
                         method = "exact")
  expect_identical(equal$p.value, brismolt_test(x, g, method = "exact")$p.value)
})
