# Monte Carlo p-values: the simulated null against the exact one, and the
# random streams that make them reproducible.

monte_carlo_cases <- list(
  untied = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4), g = c(1, 1, 2, 2, 3, 3, 3),
                w = c(1, 1, 1, 1, 1, 1, 1)),
  tied_across_four_groups = list(x = c(5, 5, 1, 5, 2, 2, 1, 5, 3),
                                 g = c(4, 1, 2, 3, 1, 4, 3, 2, 2), w = rep(1, 9)),
  weights_and_zeros = list(x = c(0.5, 1, 1, 2, 7, 3), g = c(2, 1, 2, 3, 1, 3),
                           w = c(3, 0, 2, 1, 2, 1)),
  signed_zeros_and_infinities = list(x = c(-Inf, 0, -0, Inf, 2, Inf), g = c(3, 1, 2, 1, 2, 3),
                                     w = c(2, 1, 3, 1, 2, 2))
)

simulated <- function(case, B) {
  margins <- Brismolt:::frequency_margins(case$x, as.integer(factor(case$g)), case$w)
  unlist(Brismolt:::simulate_null(list(margins), B, progress = FALSE))
}

test_that("the replicate routine refuses margins that are no table", {
  simulate <- function(levels, groups, B = 1L) {
    .Call("rcpp_monte_carlo_statistics", levels, groups, B, PACKAGE = "Brismolt")
  }
  # Margins that force one table give its S every time.
  expect_identical(simulate(c(2L, 3L), c(5L, 0L), 3L), c(0, 0, 0))
  expect_identical(simulate(4L, c(1L, 3L), 2L), c(1.5, 1.5))
  expect_identical(simulate(integer(), integer(), 2L), c(0, 0))
  expect_identical(simulate(1:2, c(2L, 1L), 0L), numeric())
  for (margins in list(list(1:2, 2L), list(c(-1L, 2L), 1L), list(c(1L, NA), 2:1),
                       list(c(.Machine$integer.max, 1L), c(.Machine$integer.max, 1L)))) {
    expect_error(simulate(margins[[1]], margins[[2]]), "margins must be non-negative")
  }
  expect_error(simulate(c(1, 2), 3L), "must be an integer vector")
  for (B in list(-1L, NA_integer_, 1:2, 2)) {
    expect_error(simulate(1:2, 3L, B), "must be one non-negative integer")
  }
})

test_that("the simulated null is the permutation distribution of the expanded data", {
  set.seed(21)
  B <- 20000
  for (name in names(monte_carlo_cases)) {
    case <- monte_carlo_cases[[name]]
    s <- simulated(case, B)
    expect_length(s, B)
    moments <- brismolt_test(case$x, case$g, case$w, method = "asymptotic")
    # Four standard errors of the mean, and of the variance (whose relative
    # standard error is about sqrt(2 / B) for a distribution this close to
    # normal).
    expect_lt(abs(mean(s) - moments$null.mean), 4 * sqrt(moments$null.variance / B),
              label = name)
    expect_lt(abs(var(s) / moments$null.variance - 1), 5 * sqrt(2 / B), label = name)
    # The whole distribution: by the DKW inequality the empirical CDF is
    # within 0.02 of the enumerated one but with probability 2 exp(-16).
    enumerated <- enumerated_null(case$x, case$g, case$w)
    support <- sort(unique(c(s, enumerated)))
    expect_true(all(s %in% enumerated), label = name)
    expect_lt(max(abs(ecdf(s)(support) - ecdf(enumerated)(support))), 0.02, label = name)
  }
})

test_that("heavy weights and many groups keep the null moments", {
  # Levels far heavier than the groups are split by hypergeometric draws;
  # more than 16 groups take the tree-based bookkeeping. Too large to
  # enumerate, so the exact moments stand for the law.
  set.seed(23)
  B <- 20000
  cases <- list(
    heavy = list(x = c(1, 2, 2, 3, 4, 5, 6), g = c(1, 2, 1, 2, 3, 3, 1),
                 w = c(140, 25, 3, 260, 18, 130, 1)),
    many_groups = list(x = rep(1:12, 2), g = c(1:24), w = rep(c(1, 3, 7, 2), 6))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    s <- simulated(case, B)
    moments <- brismolt_test(case$x, case$g, case$w, method = "asymptotic")
    expect_lt(abs(mean(s) - moments$null.mean), 4 * sqrt(moments$null.variance / B),
              label = name)
    expect_lt(abs(var(s) / moments$null.variance - 1), 5 * sqrt(2 / B), label = name)
  }
})

test_that("Monte Carlo p-values agree with exact ones within their error", {
  set.seed(22)
  B <- 20000
  for (sizes in list(c(3, 3, 2), c(2, 6), c(4, 1, 3, 2))) {
    g <- rep(seq_along(sizes), sizes)
    x <- sample(seq_along(g))
    for (alternative in c("two.sided", "increasing", "decreasing")) {
      exact <- brismolt_test(x, g, alternative = alternative, method = "exact")$p.value
      result <- brismolt_test(x, g, alternative = alternative, method = "montecarlo", B = B)
      # Two-sided, twice a tail: twice its bias, and its variance doubled.
      error <- if (alternative == "two.sided") {
        4 * sqrt(2 * exact / B) + 2 / B
      } else {
        4 * sqrt(exact * (1 - exact) / B) + 1 / B
      }
      expect_lt(abs(result$p.value - exact), error,
                label = paste(alternative, paste(sizes, collapse = ",")))
    }
  }
  # The observed table counts among the replicates: p is never below
  # 1 / (1 + B) and always a whole number of replicates over 1 + B.
  result <- brismolt_test(1:12, rep(1:3, each = 4), alternative = "increasing",
                          method = "montecarlo", B = 999)
  expect_gte(result$p.value, 1 / 1000)
  expect_equal(result$p.value * 1000, round(result$p.value * 1000))
  # At the null mean every replicate is at least as extreme in both tails.
  expect_identical(brismolt_test(c(1, 4, 2, 3), c(1, 1, 2, 2), method = "montecarlo",
                                 B = 500)$p.value, 1)
  # All responses tied: one possible S, no simulation needed.
  expect_identical(brismolt_test(rep(2, 6), rep(1:2, 3), method = "montecarlo")$p.value, 1)
})

test_that("the result says Monte Carlo and carries B", {
  set.seed(23)
  result <- brismolt_test(litters$fetal_weight, litters$dose, litters$pups,
                          alternative = "decreasing", method = "montecarlo", B = 300)
  expect_match(result$method, "frequency-weighted (Monte Carlo permutation distribution, B = 300 replicates)",
               fixed = TRUE)
  expect_identical(result$replicates, 300L)
  expect_identical(result$p.value, 1 / 301)
  expect_identical(result$statistic, c(S = brismolt(litters$fetal_weight, litters$dose,
                                                    litters$pups)))
  expect_null(brismolt_test(1:4, c(1, 1, 2, 2))$replicates)
  # The formula method passes B on.
  set.seed(23)
  formula_result <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                                  alternative = "decreasing", method = "montecarlo", B = 300)
  expect_identical(formula_result$p.value, result$p.value)
  # The replicates are kept, and the p-value is their count.
  set.seed(23)
  replicates <- simulated(list(x = litters$fetal_weight, g = litters$dose, w = litters$pups), 300)
  expect_identical(result$null.statistics, replicates)
  expect_identical(result$p.value, (1 + sum(replicates <= result$statistic)) / 301)
  # Quiet outside interactive sessions.
  expect_silent(brismolt_test(1:30, rep(1:3, 10), method = "montecarlo", B = 2000))
})

test_that("a seed gives one p-value, and the caller's generator keeps its kind", {
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]))
  x <- c(2, 5, 3, 3, 8, 6, 5, 9, 7)
  g <- c(1, 1, 1, 2, 2, 2, 3, 3, 3)
  w <- c(2, 1, 4, 1, 3, 2, 1, 1, 2)
  for (kind in c("Mersenne-Twister", "Wichmann-Hill", "L'Ecuyer-CMRG")) {
    RNGkind(kind)
    set.seed(24)
    first <- brismolt_test(x, g, w, method = "montecarlo", B = 1300)
    after_first <- runif(1)
    set.seed(24)
    second <- brismolt_test(x, g, w, method = "montecarlo", B = 1300)
    expect_identical(second$p.value, first$p.value)
    expect_identical(RNGkind()[1], kind)
    # The caller's stream moved on by one draw, as after any random call.
    set.seed(24)
    sample.int(.Machine$integer.max, 1L)
    expect_identical(runif(1), after_first)
  }
  p <- vapply(1:5, function(seed) {
    set.seed(seed)
    brismolt_test(x, g, w, method = "montecarlo", B = 400)$p.value
  }, numeric(1))
  expect_gt(length(unique(p)), 1)
})

test_that("a two-worker plan gives the same p-value as a sequential run", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  x <- c(2, 5, 3, 3, 8, 6, 5, 9, 7, 4, 6, 1)
  g <- factor(rep(c("low", "mid", "high"), each = 4), levels = c("low", "mid", "high"))
  w <- c(2, 1, 4, 1, 3, 2, 1, 1, 2, 5, 1, 3)
  # More than one batch, the last one short.
  B <- 1234
  # Strata draw their replicates one after the other from each batch's stream.
  strata <- rep(c("a", "b"), 6)
  run <- function() {
    set.seed(25)
    c(vapply(c("two.sided", "increasing", "decreasing"), function(alternative) {
      brismolt_test(x, g, w, alternative = alternative, method = "montecarlo", B = B)$p.value
    }, numeric(1)),
    stratified = brismolt_test(x, g, w, method = "montecarlo", B = B, strata = strata)$p.value)
  }
  sequential <- run()
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(run(), sequential)
  future::plan(future::sequential)
  expect_identical(run(), sequential)
})

test_that("batches are bounded in work, and their layout is the data's alone", {
  for (case in list(c(B = 1234, work = 10), c(B = 1000, work = 2e5), c(B = 7, work = 1e8))) {
    sizes <- Brismolt:::batch_sizes(as.integer(case[["B"]]), case[["work"]])
    expect_identical(sum(sizes), as.integer(case[["B"]]))
    expect_true(all(sizes <= 250L))
    expect_true(all(sizes == 1L | sizes * case[["work"]] <= 1e7))
  }
  skip_if_not_installed("future.apply")
  skip_on_cran()
  # Large enough for batches under 250 replicates, of either routine.
  set.seed(3)
  n <- 6e4
  x <- round(rnorm(n), 2)
  g <- rep(1:3, length.out = n)
  w <- runif(n)
  run <- function() {
    set.seed(8)
    c(frequency = brismolt_test(x, g, method = "montecarlo", B = 700)$p.value,
      analytic = brismolt_test(x, g, w, weight_type = "analytic", method = "montecarlo",
                               B = 700)$p.value)
  }
  sequential <- run()
  old_plan <- future::plan(future::multisession, workers = 3)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(run(), sequential)
})

test_that("weights that are not counts and bad B are errors", {
  for (w in list(c(1, 1.5, 2, 1), c(0.5, 0.5, 0.5, 0.5))) {
    expect_error(brismolt_test(1:4, c(1, 1, 2, 2), w, method = "montecarlo"),
                 "whole numbers.*weight_type = \"analytic\"")
  }
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), c(1, 1, 2, 2) * 1e9, method = "montecarlo"),
               "total weight is too large.*method = \"asymptotic\"")
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), c(1, -1, 1, 1), method = "montecarlo"),
               "finite and non-negative")
  for (B in list(0, -5, 10.5, NA, Inf, "100", c(100, 200), NULL, 2^31)) {
    expect_error(brismolt_test(1:4, c(1, 1, 2, 2), method = "montecarlo", B = B),
                 "`B`, the number of Monte Carlo replicates, must be a positive whole number")
  }
  # B given asks for the Monte Carlo method, and is checked as its B.
  expect_error(brismolt_test(1:4, c(1, 1, 2, 2), B = 0),
               "`B`, the number of Monte Carlo replicates, must be a positive whole number")
})

test_that("a Monte Carlo p-value carries the Clopper-Pearson interval of its count", {
  x <- c(2, 5, 3, 3, 8, 6, 5, 9, 7)
  g <- c(1, 1, 1, 2, 2, 2, 3, 3, 3)
  w <- c(2, 1, 4, 1, 3, 2, 1, 1, 2)
  B <- 999
  clopper_pearson <- function(count) {
    as.vector(binom.test(count, B + 1, conf.level = 0.99)$conf.int)
  }
  for (case in list(list(x, "increasing"), list(x, "decreasing"), list(x, "two.sided"),
                    list(rev(x), "two.sided"), list(c(1, 4, 2, 3, 5, 6, 2, 7, 4), "two.sided"))) {
    set.seed(31)
    result <- brismolt_test(case[[1]], g, w, alternative = case[[2]], method = "montecarlo",
                            B = B)
    s <- result$null.statistics
    upper <- 1 + sum(s >= result$statistic)
    lower <- 1 + sum(s <= result$statistic)
    count <- switch(case[[2]], increasing = upper, decreasing = lower,
                    two.sided = min(upper, lower))
    expected <- clopper_pearson(count)
    if (case[[2]] == "two.sided") expected <- pmin(1, 2 * expected)
    interval <- result$p.value.conf.int
    expect_equal(as.vector(interval), expected, tolerance = 1e-10, label = case[[2]])
    expect_identical(attr(interval, "conf.level"), 0.99)
    expect_true(interval[1] <= result$p.value && result$p.value <= interval[2])
  }
  # Every replicate as extreme (all responses tied): the interval reaches 1.
  tied <- brismolt_test(rep(2, 6), rep(1:2, 3), alternative = "increasing",
                        method = "montecarlo", B = B)
  expect_equal(as.vector(tied$p.value.conf.int), clopper_pearson(B + 1))
  # It is printed on the p-value's line; other methods have none.
  set.seed(31)
  printed <- capture.output(print(brismolt_test(x, g, w, method = "montecarlo", B = B)))
  expect_match(printed, "p-value = [0-9.e-]+ \\(99% interval [0-9.e-]+ to [0-9.e-]+\\)$",
               all = FALSE)
  expect_null(brismolt_test(x, g, w)$p.value.conf.int)
  expect_false(any(grepl("interval", capture.output(print(brismolt_test(x, g, w))))))
})
