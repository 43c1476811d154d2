# The saddlepoint approximation of untied null tails, and the choice that
# "auto" makes between it, the exact distribution and the normal one.

# The test's one-sided p-value by `method`, and how it was obtained.
one_sided <- function(x, g, method, ...) {
  result <- brismolt_test(x, g, alternative = "increasing", method = method, ...)
  list(p = result$p.value, how = result$p.value.method)
}

# Untied normal responses rising by `effect` from group to group.
trended_sample <- function(sizes, effect) {
  set.seed(11)
  g <- rep(seq_along(sizes), sizes)
  list(x = stats::rnorm(length(g)) + effect * g, g = g)
}

test_that("auto is exact, the saddlepoint or normal, as the data and their size decide", {
  set.seed(3)
  cases <- list(
    list(x = rnorm(30), g = rep(1:3, 10), how = "exact"),
    list(x = rnorm(2000), g = rep(1:4, 500), how = "saddlepoint"),
    list(x = sample(1:5, 2000, TRUE), g = rep(1:4, 500), how = "normal"),
    list(x = rnorm(30), g = rep(1:3, 10), w = runif(30, 1, 2), type = "analytic",
         how = "normal"),
    list(x = rnorm(30), g = rep(1:3, 10), w = rep(2.5, 30), type = "analytic",
         how = "exact"),
    list(x = rnorm(3000), g = rep(1:3, 1000), strata = rep(1:2, 1500), how = "saddlepoint")
  )
  for (case in cases) {
    result <- brismolt_test(case$x, case$g, case$w,
                            weight_type = if (is.null(case$type)) "frequency" else case$type,
                            strata = case$strata)
    expect_identical(result$p.value.method, case$how)
    expect_match(result$method, c(exact = "exact permutation distribution",
                                  saddlepoint = "saddlepoint approximation",
                                  normal = "normal approximation")[[case$how]], fixed = TRUE)
  }
})

test_that("auto takes the exact tail of a far-out S however large the sample", {
  # 980 against 20, the highest group's lowest response below three of the
  # lower group's: S is 3 below its largest value, and S >= that in the
  # 1 + 1 + 2 + 3 orderings that put partitions of 0 to 3 between the
  # groups, out of choose(1000, 20).
  x <- c(1:980, 977.5, 981:999)
  g <- rep(1:2, c(980, 20))
  expect_identical(unname(brismolt(x, g)), 980 * 20 - 3)
  auto <- one_sided(x, g, "auto")
  expect_identical(auto$how, "exact")
  expect_equal(auto$p, 7 / choose(1000, 20), tolerance = 1e-12)
  normal <- one_sided(x, g, "asymptotic")
  expect_gt(normal$p / auto$p, 1e10)
})

test_that("the saddlepoint tails are within 1% of the exact ones, far into the tails", {
  shapes <- list(c(10, 10, 10), c(20, 10), c(5, 5, 5, 5, 5, 5), c(40, 3, 1), c(60, 60),
                 c(100, 30, 10, 3))
  for (sizes in shapes) {
    largest <- sum(sizes * (rev(cumsum(rev(sizes))) - sizes))
    mean <- largest / 2
    for (share in c(0.05, 0.3, 0.6, 0.9, 1)) {
      s <- round(mean + share * (largest - mean))
      # The exact tail, from the generating function; the approximation
      # alone (no exact shortcut), and as method = "saddlepoint" gives it.
      exact <- Brismolt:::untied_null_exact_tails(list(sizes), s)[1, "upper"]
      pure <- Brismolt:::untied_null_saddlepoint_tails(list(sizes), s)[1, "upper"]
      label <- paste0(paste(sizes, collapse = "/"), " at S = ", s)
      # The approximation alone, away from the end of the support and from
      # groups of a few observations (whose counts are nearly uniform).
      if (largest - s >= 20 && min(sizes) >= 5) {
        expect_lt(abs(pure / exact - 1), 0.01, label = label)
      }
      expect_lt(abs(pure / exact - 1), 0.25, label = label)
      # As method = "saddlepoint" gives it: the exact tail where that is cheap.
      route <- Brismolt:::untied_p_value_route(s, list(sizes), "saddlepoint", sum(sizes))
      expect_lt(abs(route$tails[["upper"]] / exact - 1), 0.01, label = label)
    }
  }
})

test_that("the saddlepoint p-value goes through the test, with strata, both tails", {
  data <- trended_sample(c(300, 300, 300), 0.2)
  result <- brismolt_test(data$x, data$g, method = "saddlepoint")
  expect_identical(result$p.value.method, "saddlepoint")
  tails <- Brismolt:::untied_null_saddlepoint_tails(list(c(300, 300, 300)),
                                                    unname(result$statistic))
  expect_identical(result$p.value, 2 * unname(tails[1, "upper"]))
  expect_identical(brismolt_test(data$x, data$g, method = "saddlepoint",
                                 alternative = "decreasing")$p.value,
                   unname(tails[1, "lower"]))
  # Strata add their cumulant generating functions: two identical strata of
  # the sample against the exact tail of their sum.
  doubled <- list(x = c(data$x, data$x), g = c(data$g, data$g))
  stratified <- brismolt_test(doubled$x, doubled$g, strata = rep(1:2, each = 900),
                              alternative = "increasing", method = "saddlepoint")
  expect_equal(unname(stratified$statistic), 2 * unname(result$statistic))
  exact <- Brismolt:::untied_null_exact_tails(rep(list(c(300, 300, 300)), 2),
                                              2 * unname(result$statistic))
  expect_equal(stratified$p.value, unname(exact[1, "upper"]), tolerance = 5e-3)
  expect_true(stratified$p.value > 0 && stratified$p.value < 1)
})

test_that("the saddlepoint refuses data it does not apply to, naming what to use", {
  expect_error(brismolt_test(c(1, 2, 2, 3, 4, 5), rep(1:2, 3), method = "saddlepoint"),
               "`method = \"saddlepoint\"` needs untied responses of unit weight.*\"exact\"")
  expect_error(brismolt_test(1:6, rep(1:2, 3), weights = c(1, 2, 1, 1, 1, 1),
                             method = "saddlepoint"),
               "needs untied responses of unit weight")
  expect_error(brismolt_test(1:6, rep(1:2, 3), weights = c(1, 2, 1, 1, 1, 1),
                             weight_type = "analytic", method = "saddlepoint"),
               "with unequal analytic weights, use method = \"montecarlo\"")
})

test_that("exact refuses at once where the untied route passes the limit", {
  old <- options(brismolt.exact_work = 1e6)
  on.exit(options(old))
  set.seed(5)
  x <- rnorm(2000)
  g <- rep(1:4, 500)
  expect_error(brismolt_test(x, g, method = "exact"),
               "The exact distribution of S for these 2,000 observations .* needs more than 1e\\+06")
  expect_identical(brismolt_test(x, g)$p.value.method, "saddlepoint")
})

test_that("an untied exact result keeps its group sizes, not its data, for brismolt_null()", {
  set.seed(9)
  x <- rnorm(40)
  g <- rep(1:4, 10)
  result <- brismolt_test(x, g, strata = rep(1:2, each = 20))
  expect_identical(result$p.value.method, "exact")
  expect_null(result$null.tables)
  expect_identical(unclass(result$null.group.sizes), list(c(5, 5, 5, 5), c(5, 5, 5, 5)),
                   ignore_attr = TRUE)
  null <- brismolt_null(result)
  expect_identical(null$type, "exact")
  expect_equal(sum(null$probability), 1, tolerance = 1e-12)
  upper <- sum(null$probability[null$statistic >= result$statistic])
  lower <- sum(null$probability[null$statistic <= result$statistic])
  expect_equal(result$p.value, min(1, 2 * min(lower, upper)), tolerance = 1e-10)
  # A far tail of a large sample is exact while its whole distribution is
  # beyond the limit: nothing is kept, and the null is the normal one.
  old <- options(brismolt.exact_work = 1e6)
  on.exit(options(old))
  far <- c(1:980, 977.5, 981:999)
  large <- brismolt_test(far, rep(1:2, c(980, 20)), method = "exact")
  expect_null(large$null.group.sizes)
  expect_identical(brismolt_null(large)$type, "normal")
})
