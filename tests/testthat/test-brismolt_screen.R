# brismolt_screen(): every test is the single test of its pair, whatever the
# shape of the columns, the threads or the future plan.

# The single test of each pair as a row of the screen, by the method that
# gave the row's p-value (`methods`, in the screen's order): NA throughout
# where it refuses the pair (fewer than two groups), NaN z and p where it
# warns. The continuity correction is the normal approximation's only.
single_tests <- function(responses, groups, weights = NULL, methods, correct = FALSE, ...) {
  responses <- as.data.frame(responses)
  groups <- if (is.data.frame(groups)) groups else as.data.frame(groups)
  test_method <- c(normal = "asymptotic", exact = "exact", saddlepoint = "saddlepoint")
  rows <- lapply(seq_along(responses), function(i) {
    lapply(seq_along(groups), function(j) {
      method <- methods[(i - 1L) * length(groups) + j]
      method <- if (is.na(method)) "asymptotic" else test_method[[method]]
      test <- tryCatch(
        suppressWarnings(brismolt_test(responses[[i]], groups[[j]], weights,
                                       method = method,
                                       correct = correct && method == "asymptotic", ...)),
        error = function(e) {
          expect_match(conditionMessage(e), "at least two groups")
          NULL
        })
      if (is.null(test)) return(c(NA, NA, NA, NA))
      c(test$statistic, test$estimate, test$z, test$p.value)
    })
  })
  matrix(unlist(rows), ncol = 4, byrow = TRUE)
}

expect_single_tests <- function(screen, responses, groups, weights = NULL, ...,
                                label = "") {
  expected <- single_tests(responses, groups, weights, screen$p.method, ...)
  expect_identical(screen$statistic, unname(expected[, 1]), label = label)
  expect_identical(screen$estimate, unname(expected[, 2]), label = label)
  expect_identical(screen$z, unname(expected[, 3]), label = label)
  expect_identical(screen$p.value, unname(expected[, 4]), label = label)
}

set.seed(16)
n <- 60
genotypes <- matrix(rbinom(n * 5, 2, 0.4), n, 5, dimnames = list(NULL, paste0("snp", 1:5)))
genotypes[c(3, 17), 2] <- NA
genotypes[, 4] <- 1L
traits <- cbind(height = rnorm(n), score = round(rnorm(n)), flat = 2)
traits[c(5, 9), "height"] <- NA
doses <- data.frame(dose = sample(c(0, 0.1, 0.25, 0.5), n, replace = TRUE),
                    level = factor(sample(c("low", "mid", "high"), n, replace = TRUE),
                                   levels = c("low", "mid", "high", "none")),
                    treated = sample(c(TRUE, FALSE, NA), n, replace = TRUE),
                    far = sample(c(-5e8L, 3L, 2e9L), n, replace = TRUE))
counts <- sample(c(0, 1, 2, 5, NA), n, replace = TRUE, prob = c(1, 4, 2, 1, 1))
pups <- c(NA, 0, round(runif(n - 2, 1, 12)))
# Equal but in the rows where "height" is missing.
nearly_equal <- replace(rep(1.5, n), c(5, 9), c(4, 0.25))

screen_cases <- list(
  "a vector against a factor" = list(traits[, "score"], doses$level),
  "a matrix against genotypes, NA and one group" = list(traits, genotypes),
  "a data frame against mixed columns" = list(as.data.frame(traits), doses),
  "genotypes as doubles" = list(traits, genotypes + 0),
  "a matrix of doses" = list(traits, as.matrix(doses[c("dose", "far")])),
  "count weights with zeros and NA" = list(traits, genotypes, counts),
  "analytic weights with zeros and NA" = list(traits, genotypes, pups / 3, "analytic"),
  "analytic weights against mixed columns" = list(as.data.frame(traits), doses, pups,
                                                  "analytic"),
  "analytic weights equal in some pairs" = list(traits, genotypes, nearly_equal, "analytic"),
  "equal analytic weights" = list(traits, genotypes, replace(rep(2.5, n), 7, NA), "analytic"),
  "equal analytic weights beside zeros" = list(traits, genotypes,
                                               replace(rep(2.5, n), c(3, 7), c(0, NA)),
                                               "analytic"),
  "one response against one group" = list(traits[, 1, drop = FALSE], genotypes[, 1])
)

test_that("every test of a screen is the single test of its pair", {
  for (name in names(screen_cases)) {
    case <- screen_cases[[name]]
    weights <- if (length(case) > 2) case[[3]]
    weight_type <- if (length(case) > 3) case[[4]] else "frequency"
    positive <- weights[!is.na(weights) & weights > 0]
    # The continuity correction has no meaning for unequal analytic weights.
    corrections <- if (weight_type == "analytic" && any(positive != positive[1])) {
      FALSE
    } else {
      c(FALSE, TRUE)
    }
    for (alternative in c("two.sided", "increasing", "decreasing")) {
      for (correct in corrections) {
        screen <- suppressWarnings(brismolt_screen(case[[1]], case[[2]], weights,
                                                   weight_type = weight_type,
                                                   alternative = alternative,
                                                   correct = correct))
        expect_single_tests(screen, case[[1]], case[[2]], weights,
                            weight_type = weight_type,
                            alternative = alternative, correct = correct,
                            label = paste(name, alternative, correct))
      }
    }
  }
})

test_that("columns are named as given, or made up, response by response", {
  screen <- suppressWarnings(brismolt_screen(traits, genotypes))
  expect_named(screen, c("response", "group", "statistic", "estimate", "z", "p.value",
                         "p.method"))
  expect_identical(screen$response, factor(rep(colnames(traits), each = ncol(genotypes)),
                                            levels = colnames(traits)))
  expect_identical(screen$group, factor(rep(colnames(genotypes), ncol(traits)),
                                         levels = colnames(genotypes)))
  unnamed <- brismolt_screen(unname(traits[, 1:2]), doses$dose)
  expect_identical(as.character(unnamed$response), c("response1", "response2"))
  expect_identical(as.character(unnamed$group), c("group1", "group1"))
  expect_identical(as.character(brismolt_screen(traits[, 1], doses[c("dose", "level")])$group),
                   c("dose", "level"))
  # Repeated and missing names are told apart; top keeps every level.
  twice <- brismolt_screen(traits[, 1:2], cbind(a = doses$dose, a = doses$far, 1), top = 1)
  expect_identical(levels(twice$group), c("a", "a.1", "group3"))
  expect_identical(levels(twice$response), c("height", "score"))
})

test_that("tests without a p-value are flagged once per screen", {
  warnings <- character()
  screen <- withCallingHandlers(brismolt_screen(traits, genotypes), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_length(warnings, 2)
  expect_match(warnings[1], "^3 test\\(s\\) with observations of positive weight in fewer than two groups")
  expect_match(warnings[2], "^4 test\\(s\\) whose null variance of S is not positive")
  expect_true(all(is.na(screen[screen$group == "snp4", c("statistic", "z", "p.value")])))
  expect_true(all(is.nan(screen$p.value[screen$response == "flat" & screen$group != "snp4"])))
  expect_silent(brismolt_screen(traits[, 1:2], genotypes[, -4]))
})

test_that("top keeps each response's smallest p-values, in order", {
  set.seed(3)
  markers <- matrix(rbinom(200 * 40, 2, 0.3), 200, 40)
  outcomes <- matrix(rnorm(200 * 3), 200, 3) + markers[, 1:3]
  for (alternative in c("two.sided", "increasing", "decreasing")) {
    every <- brismolt_screen(outcomes, markers, alternative = alternative)
    every$p.adjusted <- p.adjust(every$p.value, "bonferroni")
    expected <- every[order(every$response, every$p.value, -abs(every$z)), ]
    expected <- expected[ave(seq_along(expected$p.value), expected$response,
                             FUN = seq_along) <= 5, ]
    rownames(expected) <- NULL
    expect_identical(brismolt_screen(outcomes, markers, alternative = alternative,
                                     top = 5, adjust = "bonferroni"),
                     expected)
  }
  # More than there are group columns keeps them all.
  expect_identical(nrow(brismolt_screen(outcomes, markers, top = 100)), 120L)
})

test_that("adjust applies p.adjust over all tests", {
  set.seed(4)
  screen <- brismolt_screen(matrix(rnorm(300), 100, 3), sample(1:4, 100, replace = TRUE),
                            adjust = "BH")
  expect_identical(screen$p.adjusted, p.adjust(screen$p.value, "BH"))
  expect_error(brismolt_screen(matrix(rnorm(300), 100, 3), rep(1:4, 25), top = 2,
                               adjust = "holm"),
               "`adjust = \"holm\"` needs every p-value")
})

test_that("asymptotic p-values are pnorm()'s to the bit, far into the tails, and adjust as p.adjust() does", {
  set.seed(8)
  n <- 800
  groups <- rep(1:40, each = 20)
  # From a perfect trend (z near 41, beyond which pnorm() gives 0) through
  # p-values near the smallest normal double and every other size to none
  # at all.
  noise <- c(0, 10^seq(-2.5, 2, length.out = 159))
  responses <- vapply(noise, function(s) seq_len(n) + s * n * rnorm(n), numeric(n))
  for (alternative in c("two.sided", "increasing", "decreasing")) {
    screen <- brismolt_screen(responses, groups, alternative = alternative, adjust = "BH",
                              method = "asymptotic")
    expected <- switch(alternative,
                       two.sided = 2 * pnorm(-abs(screen$z)),
                       increasing = pnorm(screen$z, lower.tail = FALSE),
                       decreasing = pnorm(screen$z))
    expect_true(any(expected == 0) == (alternative != "decreasing"))
    expect_true(any(expected > 0 & expected < 1e-300) == (alternative != "decreasing"))
    expect_identical(screen$p.value, expected)
    expect_identical(screen$p.adjusted, p.adjust(expected, "BH"))
  }
})

test_that("the thread count changes nothing", {
  set.seed(5)
  markers <- matrix(rbinom(3000 * 150, 2, 0.3), 3000, 150)
  markers[sample(length(markers), 500)] <- NA
  outcomes <- matrix(round(rnorm(3000 * 4), 1), 3000, 4)
  weights <- sample(c(1, 2, 3, NA), 3000, replace = TRUE)
  for (weight_type in c("frequency", "analytic")) {
    for (top in list(NULL, 7)) {
      one <- brismolt_screen(outcomes, markers, weights, weight_type, top = top)
      expect_identical(brismolt_screen(outcomes, markers, weights, weight_type, top = top,
                                       threads = 2), one)
      expect_identical(brismolt_screen(outcomes, markers, weights, weight_type, top = top,
                                       threads = 7), one)
    }
  }
})

test_that("a two-worker plan gives the screen of a sequential run", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  set.seed(6)
  markers <- matrix(rbinom(500 * 30, 2, 0.3), 500, 30)
  outcomes <- matrix(rnorm(500 * 3), 500, 3)
  sequential <- list(brismolt_screen(outcomes, markers),
                     brismolt_screen(outcomes, markers, top = 4, threads = 2))
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(list(brismolt_screen(outcomes, markers),
                        brismolt_screen(outcomes, markers, top = 4, threads = 2)),
                   sequential)
})

test_that("arguments that make no screen are errors naming the argument", {
  x <- matrix(rnorm(20), 10, 2)
  g <- rep(1:2, 5)
  expect_error(brismolt_screen(x, g, weight_type = "relative"), "`weight_type` must be one of")
  expect_error(brismolt_screen(x, g, 1:10, weight_type = "analytic", correct = TRUE),
               "`correct = TRUE` shifts S by half a pair")
  expect_error(brismolt_screen(x, rep(c("a", "b"), 5)), "`groups` is a character vector")
  expect_error(brismolt_screen(x, data.frame(g = g, h = letters[1:10])),
               "`groups\\$h` is a character vector")
  expect_error(brismolt_screen(data.frame(a = 1:10, b = letters[1:10]), g),
               "column \"b\" is a character vector")
  expect_error(brismolt_screen("a", 1), "`responses` must be a numeric vector")
  expect_error(brismolt_screen(x, 1:9), "as many rows as `responses` \\(10\\), not 9")
  expect_error(brismolt_screen(x, g, 1:9), "`weights` must have one element per row of `responses` \\(10\\), not 9")
  expect_error(brismolt_screen(x, g, c(-1, rep(1, 9))), "finite and non-negative")
  # Frequency weights count observations, as in the single test.
  expect_error(brismolt_screen(x, g, rep(0.5, 10)), "must be whole numbers")
  expect_error(brismolt_screen(x, g, "a"), "pass the weights themselves")
  for (top in list(0, 1.5, NA, "3", 1:2)) {
    expect_error(brismolt_screen(x, g, top = top), "`top` must be NULL or a positive")
  }
  for (threads in list(0, 2.5, NA, 1025)) {
    expect_error(brismolt_screen(x, g, threads = threads), "`threads` must be a whole number")
  }
  expect_error(brismolt_screen(x, g, adjust = "nonsense"), "`adjust` must be one of")
  expect_error(brismolt_screen(x, g, correct = NA), "`correct` must be TRUE or FALSE")
})

test_that("auto screens exact where that costs nothing and by the saddlepoint beyond", {
  set.seed(21)
  # Untied responses: a small design exact throughout, a large one exact in
  # its far tails only; tied responses normal.
  small <- brismolt_screen(matrix(rnorm(18 * 30), 18, 30), rep(0:2, each = 6))
  expect_true(all(small$p.method == "exact"))
  n <- 600
  genotypes <- matrix(rbinom(n * 3, 2, 0.3), n, 3)
  rising <- genotypes[, 1] * 20 + rnorm(n)
  traits <- cbind(rising = rising, flat = rnorm(n), tied = round(rnorm(n)))
  screen <- brismolt_screen(traits, genotypes)
  expect_identical(screen$p.method[screen$response == "tied"], rep("normal", 3))
  expect_identical(screen$p.method[screen$response == "flat"], rep("saddlepoint", 3))
  expect_identical(screen$p.method[1], "exact")
  expect_lt(screen$p.value[1], 1e-100)
  # With `top`, the best by the p-values given.
  best <- brismolt_screen(traits, genotypes, top = 1)
  expect_identical(best$p.value, vapply(split(screen$p.value, screen$response),
                                        min, numeric(1))[levels(best$response)],
                   ignore_attr = TRUE)
  # The continuity correction is the normal approximation's.
  expect_true(all(brismolt_screen(traits, genotypes, correct = TRUE)$p.method == "normal"))
})
