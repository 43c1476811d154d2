# Test results as one-row data frames, and their registration with generics.

test_that("tidy() keeps the statistic, z, the null moments, the method and the alternative", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- c(1, 1, 2, 2, 3, 3)
  set.seed(3)
  cases <- list(
    exact = brismolt_test(x, g),
    asymptotic = brismolt_test(x, g, method = "asymptotic", alternative = "increasing"),
    `asymptotic, corrected` = brismolt_test(x, g, method = "asymptotic", correct = TRUE),
    `Monte Carlo` = brismolt_test(x, g, c(2, 1, 1, 3, 1, 2), method = "montecarlo", B = 300)
  )
  for (method in names(cases)) {
    result <- cases[[method]]
    row <- Brismolt:::tidy.brismolt_test(result)
    expect_identical(row, data.frame(
      estimate = unname(result$estimate), statistic = unname(result$statistic),
      p.value = result$p.value, z = result$z, null.mean = result$null.mean,
      null.variance = result$null.variance, method = method,
      alternative = result$alternative), label = method)
  }
  summary <- Brismolt:::glance.brismolt_test(cases[["Monte Carlo"]])
  expect_named(summary, c("statistic", "p.value", "z", "null.mean", "null.variance",
                          "method", "alternative", "groups", "total.weight", "replicates",
                          "p.value.low", "p.value.high"))
  expect_identical(unlist(summary[c("groups", "total.weight", "replicates")]),
                   c(groups = 3, total.weight = 10, replicates = 300))
  expect_identical(unlist(summary[c("p.value.low", "p.value.high")]),
                   c(p.value.low = cases[["Monte Carlo"]]$p.value.conf.int[1],
                     p.value.high = cases[["Monte Carlo"]]$p.value.conf.int[2]))
  exact_summary <- Brismolt:::glance.brismolt_test(cases$exact)
  expect_identical(exact_summary$replicates, NA_integer_)
  expect_identical(c(exact_summary$p.value.low, exact_summary$p.value.high), c(NA_real_, NA_real_))
  # Groups left with no weight do not count.
  empty_group <- brismolt_test(1:6, c(1, 1, 2, 2, 3, 3), weights = c(1, 2, 0, 0, 1, 1))
  expect_identical(Brismolt:::glance.brismolt_test(empty_group)$groups, 2L)
})

test_that("the methods are registered with generics, loaded before or after Brismolt", {
  skip_if_not_installed("generics")
  result <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups)
  expect_identical(generics::tidy(result), Brismolt:::tidy.brismolt_test(result))
  expect_identical(generics::glance(result), Brismolt:::glance.brismolt_test(result))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("library(Brismolt)",
               "stopifnot(!isNamespaceLoaded('generics'))",
               "result <- brismolt_test(c(1, 3, 2, 4), c(1, 1, 2, 2))",
               "cat(generics::tidy(result)$method, generics::glance(result)$groups)"),
             script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", libraries))
  expect_identical(output, "exact 2")
})
