# Stratified tests against full enumeration of the permutations within
# strata, and the identities that tie them to the plain test.

# Everything in a result but its description of the data.
without_data_name <- function(result) {
  result$data.name <- NULL
  result$strata <- NULL
  result
}

stratified_cases <- list(
  untied = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4, 2.2, 7.7, 1.9),
                g = c(1, 2, 2, 3, 1, 3, 1, 2, 1, 2), s = c(1, 1, 1, 1, 1, 2, 2, 2, 2, 2),
                w = NULL),
  tied_three_strata = list(x = c(1, 2, 2, 3, 1, 1, 2, 3, 3, 2, 1),
                           g = c(1, 1, 2, 2, 1, 2, 2, 3, 1, 2, 2),
                           s = c("a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c"),
                           w = NULL),
  frequency_weights = list(x = c(1, 2, 2, 4, 5, 1, 3, 3), g = c(1, 2, 3, 1, 3, 2, 1, 2),
                           s = c(2, 2, 2, 2, 2, 1, 1, 1), w = c(2, 1, 3, 1, 2, 2, 1, 2))
)

test_that("S and its moments are those of the permutations within strata", {
  for (name in names(stratified_cases)) {
    case <- stratified_cases[[name]]
    weights <- if (is.null(case$w)) rep(1, length(case$x)) else case$w
    enumerated <- enumerated_stratified_null(case$x, case$g, case$s, weights)
    result <- brismolt_test(case$x, case$g, case$w, method = "asymptotic", strata = case$s)
    expect_equal(c(mean = result$null.mean, variance = result$null.variance),
                 enumerated_moments(enumerated), tolerance = 1e-12, label = name)
    by_stratum <- vapply(split(seq_along(case$x), case$s), function(r) {
      brismolt(case$x[r], case$g[r], weights[r])
    }, numeric(1))
    expect_identical(result$statistic, c(S = sum(by_stratum)), label = name)
    expect_identical(result$strata, length(unique(case$s)))
    expect_match(result$method, paste("within", length(unique(case$s)), "strata"))
  }
  # Analytic weights: the rows, keeping their weights, permuted within strata.
  x <- c(0.9, 1.3, 1.1, 0.7, 1.6, 1.2, 0.8, 1.0, 1.4)
  g <- c(1, 1, 2, 2, 3, 1, 2, 2, 3)
  s <- c(1, 1, 1, 1, 1, 2, 2, 2, 2)
  w <- c(5, 8, 2, 6, 9, 4, 7, 3, 11)
  enumerated <- enumerated_stratified_null(x, g, s, w, rows = TRUE)
  result <- brismolt_test(x, g, w, weight_type = "analytic", strata = s)
  expect_equal(c(mean = result$null.mean, variance = result$null.variance),
               enumerated_moments(enumerated), tolerance = 1e-12)
})

test_that("the exact distribution is the convolution of the strata's", {
  case <- stratified_cases$untied
  enumerated <- enumerated_stratified_null(case$x, case$g, case$s)
  null <- brismolt_null(case$x, case$g, strata = case$s)
  expect_identical(null$type, "exact")
  table <- table(enumerated) / length(enumerated)
  expect_equal(null$statistic, as.numeric(names(table)))
  expect_equal(null$probability, as.vector(table), tolerance = 1e-13)
  # Every direction, at observed values across the whole range.
  for (shift in 0:3) {
    x <- case$x + shift * (case$g - 2)
    observed <- brismolt_test(x, case$g, strata = case$s)$statistic
    lower <- mean(enumerated <= observed)
    upper <- mean(enumerated >= observed)
    p <- vapply(c("decreasing", "increasing", "two.sided"), function(alternative) {
      brismolt_test(x, case$g, alternative = alternative, strata = case$s)$p.value
    }, numeric(1))
    expect_equal(unname(p), c(lower, upper, min(1, 2 * min(lower, upper))),
                 tolerance = 1e-13, label = paste("shift", shift))
  }
  expect_match(brismolt_test(case$x, case$g, strata = case$s)$method, "exact")
})

test_that("the exact distribution of tied strata is the enumerated one", {
  for (name in c("tied_three_strata", "frequency_weights")) {
    case <- stratified_cases[[name]]
    weights <- if (is.null(case$w)) rep(1, length(case$x)) else case$w
    enumerated <- enumerated_stratified_null(case$x, case$g, case$s, weights)
    null <- brismolt_null(case$x, case$g, case$w, strata = case$s, method = "exact")
    table <- table(enumerated) / length(enumerated)
    expect_equal(null$statistic, as.numeric(names(table)), label = name)
    expect_equal(null$probability, as.vector(table), tolerance = 1e-13, label = name)
    observed <- brismolt(case$x, case$g, weights)
    result <- brismolt_test(case$x, case$g, case$w, alternative = "increasing",
                            method = "exact", strata = case$s)
    expect_equal(result$p.value, mean(enumerated >= result$statistic), tolerance = 1e-13,
                 label = name)
  }
})

test_that("one stratum is the plain test, and a stratum with one group adds nothing", {
  x <- c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4, 2.2, 7.7)
  g <- c(1, 2, 2, 3, 1, 3, 1, 2, 3)
  w <- c(2, 1, 3, 1, 2, 2, 1, 4, 1)
  tests <- list(
    exact = function(...) brismolt_test(x, g, ...),
    asymptotic = function(...) brismolt_test(x, g, w, correct = TRUE, ...),
    analytic = function(...) brismolt_test(x, g, w, weight_type = "analytic", ...),
    interval = function(...) brismolt_test(x, g, w, conf.int = TRUE, ...),
    montecarlo = function(...) {
      set.seed(41)
      brismolt_test(x, g, w, alternative = "increasing", method = "montecarlo", B = 600,
                    ...)
    },
    analytic_montecarlo = function(...) {
      set.seed(42)
      brismolt_test(x, g, w, weight_type = "analytic", method = "montecarlo", B = 300, ...)
    }
  )
  for (name in names(tests)) {
    plain <- tests[[name]]()
    expect_identical(without_data_name(tests[[name]](strata = rep("only", 9))),
                     without_data_name(plain), label = name)
  }
  # A stratum whose observations are all in one group has no between-group
  # pair: the test is that of the other strata alone.
  lone <- c(x, 10, 0.1, 5)
  lone_groups <- c(g, 2, 2, 2)
  lone_weights <- c(w, 3, 1, 2)
  strata <- rep(c("a", "b"), c(9, 3))
  for (method in c("asymptotic", "exact")) {
    weights <- if (method == "exact") NULL else lone_weights
    expect_identical(
      without_data_name(brismolt_test(lone, lone_groups, weights, method = method,
                                      strata = strata)),
      without_data_name(brismolt_test(x, g, weights[1:9], method = method)), label = method)
  }
  expect_identical(brismolt_null(lone, lone_groups, strata = strata)[c("statistic", "probability")],
                   brismolt_null(x, g)[c("statistic", "probability")])
})

test_that("Monte Carlo permutes within strata, reproducibly", {
  case <- stratified_cases$tied_three_strata
  enumerated <- enumerated_stratified_null(case$x, case$g, case$s)
  set.seed(43)
  B <- 20000
  result <- brismolt_test(case$x, case$g, method = "montecarlo", B = B, strata = case$s)
  s <- result$null.statistics
  expect_true(all(s %in% enumerated))
  # By the DKW inequality, within 0.02 but with probability 2 exp(-16).
  support <- sort(unique(enumerated))
  expect_lt(max(abs(ecdf(s)(support) - ecdf(enumerated)(support))), 0.02)
  upper <- 1 + sum(s >= result$statistic)
  lower <- 1 + sum(s <= result$statistic)
  expect_identical(result$p.value, min(1, 2 * min(upper, lower) / (B + 1)))
  set.seed(43)
  again <- brismolt_test(case$x, case$g, method = "montecarlo", B = B, strata = case$s)
  expect_identical(again$null.statistics, s)
})

test_that("strata come from the data in the formula method, and tables give them", {
  frame <- data.frame(y = c(2, 5, 3, 3, 8, 6, 5, 9, 7, 4, 6, 1, NA),
                      dose = c(1, 1, 2, 2, 3, 3, 1, 2, 3, 1, 2, 3, 1),
                      n = c(2, 1, 4, 1, 3, 2, 1, 1, 2, 5, 1, 3, 1),
                      site = c(1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, NA, 2))
  by_formula <- brismolt_test(y ~ dose, data = frame, weights = n, strata = site)
  complete <- frame[!is.na(frame$y) & !is.na(frame$site), ]
  by_vectors <- brismolt_test(complete$y, complete$dose, complete$n, strata = complete$site)
  expect_identical(without_data_name(by_formula), without_data_name(by_vectors))
  expect_identical(by_formula$data.name, "y by dose, weighted by n, stratified by site")
  # Missing strata are removed as other missing values are.
  expect_identical(without_data_name(brismolt_test(frame$y, frame$dose, frame$n,
                                                   strata = frame$site)),
                   without_data_name(by_vectors))
  expect_identical(without_data_name(brismolt_test(y ~ dose, data = frame, weights = n,
                                                   strata = site, subset = dose < 3)),
                   without_data_name(brismolt_test(y ~ dose, data = frame[frame$dose < 3, ],
                                                   weights = n, strata = site)))
  # A three-way table: groups, responses and strata.
  counts <- xtabs(n ~ dose + y + site, data = complete)
  from_table <- brismolt_test(counts, alternative = "increasing")
  expected <- brismolt_test(complete$y, complete$dose, complete$n, strata = complete$site,
                            alternative = "increasing")
  fields <- c("statistic", "estimate", "p.value", "null.mean", "null.variance", "z",
              "group.weights", "strata")
  expect_identical(from_table[fields], expected[fields])
})

test_that("strata that cannot be used are refused, naming the argument", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- c(1, 1, 2, 2, 3, 3)
  s <- c(1, 1, 1, 2, 2, 2)
  frame <- data.frame(x = x, g = g, s = s)
  errors <- list(
    list(quote(brismolt_test(x, g, strata = 1:5)),
         "`strata` must have the same length as `x` (6), not 5"),
    list(quote(brismolt_test(x, g, strata = list(1, 2, 3, 4, 5, 6))),
         "`strata` must be NULL or a factor, character, numeric or logical vector"),
    list(quote(brismolt_test(x, g, strata = cbind(s, s))), "`strata` must be NULL or a factor"),
    list(quote(brismolt_test(x, g, strata = s, conf.int = TRUE)),
         "`conf.int = TRUE` is not available with `strata`"),
    list(quote(brismolt_test(x ~ g, data = frame, strata = "s")),
         "`strata` is the string \"s\": pass the strata themselves"),
    list(quote(brismolt_test(table(g, x), strata = c(1, 2))),
         "A table's strata are its third dimension"),
    list(quote(brismolt_test(x, g, strata = 1:6)),
         "in at least one stratum, observations of positive weight in at least two groups"),
    list(quote(brismolt_null(x, g, strata = s[-1])), "`strata` must have the same length")
  )
  for (case in errors) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
})
