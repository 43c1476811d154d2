test_that("unit weights give the sum of pairwise Mann-Whitney counts", {
  set.seed(5)
  values <- round(rnorm(60), 1) # ties within and across groups
  groups <- sample(1:4, 60, replace = TRUE)
  mann_whitney <- 0
  for (a in 1:3) for (b in (a + 1):4) {
    mann_whitney <- mann_whitney + suppressWarnings(
      wilcox.test(values[groups == b], values[groups == a])$statistic)
  }
  expect_equal(brismolt(values, groups), unname(mann_whitney))
})

test_that("the result is a plain numeric scalar", {
  values <- c(x = 1, y = 2, z = 3)
  result <- brismolt(values, factor(c("a", "b", "c")))
  expect_identical(result, 3)
  expect_identical(brismolt(numeric(0), integer(0)), 0)
  expect_identical(brismolt(c(1, 2), c(1, 1)), 0)
})

test_that("the bundled litters data give their documented statistic", {
  s <- with(litters, brismolt(fetal_weight, dose, pups))
  expect_identical(s, with(litters, naive_statistic(fetal_weight, match(dose, sort(unique(dose))), pups)))
  # Heavier litters at lower doses: far fewer concordant than discordant pairs.
  discordant <- with(litters, brismolt(-fetal_weight, dose, pups))
  expect_lt(s, discordant / 2)
})

test_that("numeric groups are ranked by value, not truncated", {
  expect_identical(brismolt(c(1, 2, 3), c(0.1, 0.25, 0.5)), 3)
  set.seed(6)
  values <- rnorm(50)
  doses <- sample(c(0, 0.1, 0.25, 0.5, 1), 50, replace = TRUE)
  weights <- runif(50)
  expected <- brismolt(values, doses, weights)
  expect_identical(brismolt(values, exp(doses), weights), expected)
  expect_identical(brismolt(values, match(doses, sort(unique(doses))), weights), expected)
  expect_identical(brismolt(values, factor(doses), weights), expected)
  decreasing <- factor(doses, levels = sort(unique(doses), decreasing = TRUE))
  expect_identical(brismolt(values, -doses, weights), brismolt(values, decreasing, weights))
})

test_that("a factor's levels give the order of its groups", {
  values <- c(1, 2, 3, 4)
  up <- factor(c("low", "low", "high", "high"), levels = c("low", "high"))
  down <- factor(c("low", "low", "high", "high"), levels = c("high", "low"))
  expect_identical(brismolt(values, up), 4)
  expect_identical(brismolt(values, down), 0)
  expect_identical(brismolt(values, as.ordered(up)), 4)
  with_empty_level <- factor(up, levels = c("none", "low", "mid", "high"))
  expect_identical(brismolt(values, with_empty_level), 4)
  expect_identical(brismolt(values, c(FALSE, FALSE, TRUE, TRUE)), 4)
})

test_that("weights default to one and scale each pair", {
  values <- c(1, 2, 2, 3)
  groups <- c(1, 2, 3, 3)
  expect_identical(brismolt(values, groups), brismolt(values, groups, rep(1, 4)))
  # Pairs (1,2), (1,3), (1,4) and (2,4) are concordant, (2,3) is tied.
  expect_identical(brismolt(values, groups), 4.5)
  expect_identical(brismolt(values, groups, c(2L, 1L, 1L, 1L)), 3 * 2 + 1 + 0.5)
  expect_identical(brismolt(values, groups, c(1, 1, 1, -1)), 1 + 1 - 1 - 1 + 0.5)
})

test_that("missing values give NA unless na.rm drops them jointly", {
  values <- c(1, 2, 3, 4, 5)
  groups <- c(1, 1, 2, 2, 3)
  weights <- c(1, 2, 1, 1, 3)
  cases <- list(
    values = list(c(1, NA, 3, 4, 5), groups, weights),
    nan_values = list(c(1, NaN, 3, 4, 5), groups, weights),
    groups = list(values, c(1, NA, 2, 2, 3), weights),
    factor_groups = list(values, factor(c(1, NA, 2, 2, 3)), weights),
    weights = list(values, groups, c(1, NA, 1, 1, 3))
  )
  complete <- brismolt(values[-2], groups[-2], weights[-2])
  for (name in names(cases)) {
    args <- cases[[name]]
    expect_identical(brismolt(args[[1]], args[[2]], args[[3]]), NA_real_, label = name)
    expect_identical(brismolt(args[[1]], args[[2]], args[[3]], na.rm = TRUE), complete,
                     label = name)
  }
  expect_identical(brismolt(c(NA, 1), c(NA, 2), c(3, NA), na.rm = TRUE), 0)
})

test_that("invalid arguments are errors that name the argument", {
  expect_error(brismolt(c("1", "2"), 1:2), "`values` must be a numeric vector, not a character vector")
  expect_error(brismolt(factor(1:2), 1:2), "`values` must be a numeric vector, not a factor")
  expect_error(brismolt(c(TRUE, FALSE), 1:2), "`values` must be a numeric vector, not a logical vector")
  expect_error(brismolt(1:2, c("a", "b")), "`groups` is a character vector.*factor")
  expect_error(brismolt(1:2, list(1, 2)), "`groups` must be a factor or a numeric")
  expect_error(brismolt(1:2, NULL), "`groups` must be a factor or a numeric, integer or logical vector, not NULL")
  expect_error(brismolt(1:3, 1:2), "`groups` must have the same length as `values` (3), not 2", fixed = TRUE)
  expect_error(brismolt(1:2, 1:2, c("1", "1")), "`weights` must be NULL or a numeric vector")
  expect_error(brismolt(1:2, 1:2, 1), "`weights` must have the same length as `values` (2), not 1", fixed = TRUE)
  expect_error(brismolt(1:2, 1:2, na.rm = NA), "`na.rm` must be TRUE or FALSE")
  expect_error(brismolt(1:2, 1:2, na.rm = c(TRUE, FALSE)), "`na.rm` must be TRUE or FALSE")
})
