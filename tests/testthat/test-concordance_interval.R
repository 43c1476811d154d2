interval_of <- function(...) as.vector(brismolt_test(..., conf.int = TRUE)$conf.int)

test_that("where the jackknife sees no spread the interval is Clopper-Pearson's on the units", {
  separated <- c(1.1, 2.3, 0.4, 1.8, 0.9, 4.0, 3.2, 5.1, 3.9, 4.4)
  two <- rep(1:2, each = 5)
  # The lower bound at complete separation is exact for any distributions:
  # the 5 pairs of a matching are independent, all concordant with
  # probability theta^5.
  cases <- list(
    "separated" = list(interval_of(separated, two), c(0.025^(1 / 5), 1)),
    "reversed" = list(interval_of(-separated, two), c(0, 1 - 0.025^(1 / 5))),
    "one-sided" = list(interval_of(separated, two, alternative = "increasing"),
                       c(0.05^(1 / 5), 1)),
    "one-sided, the other way" = list(interval_of(separated, two, alternative = "decreasing"),
                                      c(0, 1)),
    "at 90%" = list(interval_of(separated, two, conf.level = 0.9), c(0.05^(1 / 5), 1)),
    # The smaller group's units count.
    "groups of 3 and 7" = list(interval_of(1:10, rep(1:2, c(3, 7))), c(0.025^(1 / 3), 1)),
    # Three groups of 2, 3 and 4: 1 / m = (2 * 7 / 2 + 3 * 4 / 3) / 26.
    "three groups" = list(interval_of(1:9, rep(1:3, 2:4)), c(0.025^(11 / 26), 1)),
    # Frequency weights count their copies, analytic ones their rows.
    "frequency weights" = list(interval_of(1:4, c(1, 1, 2, 2), c(2, 1, 3, 1)),
                               c(0.025^(1 / 3), 1)),
    "analytic weights" = list(interval_of(separated, two, sqrt(1:10) / 3,
                                          weight_type = "analytic"),
                              c(0.025^(1 / 5), 1)),
    "all tied" = list(suppressWarnings(interval_of(rep(3, 10), two, method = "asymptotic")),
                      c(qbeta(0.025, 2.5, 3.5), qbeta(0.975, 3.5, 2.5))),
    # Every unit left out leaves 1/2: the jackknife's variance is 0 in the
    # middle too.
    "balanced groups" = list(interval_of(c(2, 4, 3, 3, 3, 3), c(2, 2, 3, 1, 3, 1)),
                             c(qbeta(0.025, 1, 2), qbeta(0.975, 2, 1)))
  )
  for (name in names(cases)) {
    expect_equal(cases[[name]][[1]], cases[[name]][[2]], tolerance = 1e-12, label = name)
  }
  expect_identical(attr(brismolt_test(separated, two, conf.int = TRUE)$conf.int, "conf.level"),
                   0.95)
  expect_equal(interval_of(1:4, c(1, 1, 2, 2), c(2, 1, 3, 1)),
               interval_of(rep(1:4, c(2, 1, 3, 1)), rep(c(1, 1, 2, 2), c(2, 1, 3, 1))))
})

test_that("every interval has positive width and holds its estimate", {
  set.seed(26)
  for (set in 1:300) {
    groups <- sample(2:4, 1)
    g <- sample(rep(seq_len(groups), length.out = sample(groups:12, 1)))
    levels <- sample(c(1:3, 1000), 1)
    x <- if (levels == 1000) rnorm(length(g)) + (set %% 3) * g else sample.int(levels, length(g), TRUE)
    w <- if (set %% 2 == 0) sample(1:5, length(g), replace = TRUE) else NULL
    weight_type <- if (set %% 4 == 0) "analytic" else "frequency"
    result <- suppressWarnings(brismolt_test(x, g, w, weight_type = weight_type,
                                             method = "asymptotic", conf.int = TRUE))
    interval <- result$conf.int
    label <- paste("data set", set)
    expect_true(interval[1] < interval[2], label = label)
    expect_true(interval[1] >= 0 && interval[2] <= 1, label = label)
    expect_true(interval[1] <= result$estimate && result$estimate <= interval[2], label = label)
  }
})
