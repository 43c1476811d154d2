# The null mean, variance and exact distribution against full enumeration of
# the permutation distribution.

test_that("the null mean and variance are the permutation moments", {
  cases <- list(
    untied = list(x = c(3.1, 1.2, 5.5, 4.0, 2.7, 6.3, 0.4),
                  g = c(1, 1, 2, 2, 3, 3, 3), w = NULL),
    few_ties = list(x = c(1, 2, 2, 3, 4, 5, 6, 6, 7), g = c(2, 1, 3, 1, 2, 3, 1, 2, 3),
                    w = NULL),
    tied = list(x = c(1, 2, 2, 3, 3, 3, 1, 2), g = c(1, 1, 2, 2, 2, 3, 3, 3), w = NULL),
    tied_across_four_groups = list(x = c(5, 5, 1, 5, 2, 2, 1, 5, 3),
                                   g = c(4, 1, 2, 3, 1, 4, 3, 2, 2), w = NULL),
    integer_weights = list(x = c(1, 2, 2, 4, 5), g = c(1, 2, 3, 1, 3), w = c(2, 1, 3, 1, 2)),
    weights_and_zeros = list(x = c(0.5, 1, 1, 2, 7, 3), g = c(2, 1, 2, 3, 1, 3),
                             w = c(3, 0, 2, 1, 2, 1)),
    two_groups_all_weighted = list(x = c(1, 2, 3), g = c(1, 2, 2), w = c(3, 2, 4))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    weights <- if (is.null(case$w)) rep(1, length(case$x)) else case$w
    expected <- enumerated_moments(enumerated_null(case$x, case$g, weights))
    result <- brismolt_test(case$x, case$g, case$w, method = "asymptotic")
    expect_equal(c(mean = result$null.mean, variance = result$null.variance),
                 expected, tolerance = 1e-12, label = name)
  }
})

test_that("the exact distribution is the enumerated one", {
  for (sizes in list(c(1, 1), c(2, 3, 2), c(3, 1, 2, 2), c(4, 4), c(1, 5), c(2, 2, 2, 2))) {
    groups <- rep(seq_along(sizes), sizes)
    x <- seq_along(groups)
    arrangements <- distinct_arrangements(groups)
    s <- apply(arrangements, 1L, function(g) brismolt(x, g))
    enumerated <- as.vector(table(factor(s, levels = 0:max(s)))) / length(s)
    distribution <- Brismolt:::untied_distribution(sizes)
    expect_identical(distribution$statistic, 0:max(s) + 0)
    expect_equal(distribution$probability, enumerated,
                 tolerance = 1e-13, label = paste(sizes, collapse = ","))
    # Every observable S, in every direction, through the user-facing test.
    for (observed in unique(s)) {
      g <- arrangements[match(observed, s), ]
      lower <- mean(s <= observed)
      upper <- mean(s >= observed)
      p <- vapply(c("decreasing", "increasing", "two.sided"), function(a) {
        brismolt_test(x, g, alternative = a, method = "exact")$p.value
      }, numeric(1))
      expect_equal(unname(p), c(lower, upper, min(1, 2 * min(lower, upper))),
                   tolerance = 1e-13, label = paste(sizes, collapse = ","))
    }
  }
})

test_that("each group's Mann-Whitney distribution is right far into its tails", {
  # Two groups: the Mann-Whitney count itself, against R's own recursion.
  for (sizes in list(c(5, 7), c(30, 40), c(50, 50), c(3, 120), c(120, 3))) {
    distribution <- Brismolt:::untied_distribution(sizes)
    u <- distribution$statistic
    expect_equal(distribution$probability, dwilcox(u, sizes[1], sizes[2]), tolerance = 1e-12)
  }
  expect_equal(Brismolt:::untied_distribution(c(50, 50))$probability[1], 1 / choose(100, 50))
})
