# Test results as one-row data frames, and their registration with generics.

test_that("tidy() keeps the statistic, the intervals, the methods, the weights and the sizes", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- c(1, 1, 2, 2, 3, 3)
  set.seed(3)
  cases <- list(
    exact = brismolt_test(x, g, conf.int = TRUE),
    normal = brismolt_test(x, g, method = "asymptotic", alternative = "increasing"),
    normal = brismolt_test(x, g, method = "asymptotic", correct = TRUE),
    montecarlo = brismolt_test(x, g, c(2, 1, 1, 3, 1, 2), method = "montecarlo", B = 300),
    normal = brismolt_test(x, g, c(2, 1, 1, 3, 1, 2.5), weight_type = "analytic"),
    exact = brismolt_test(x, g, strata = c(1, 1, 1, 2, 2, 2))
  )
  for (k in seq_along(cases)) {
    result <- cases[[k]]
    row <- Brismolt:::tidy.brismolt_test(result)
    interval <- if (is.null(result$conf.int)) c(NA, NA) else result$conf.int
    p_interval <- if (is.null(result$p.value.conf.int)) c(NA, NA) else result$p.value.conf.int
    expect_identical(row, data.frame(
      estimate = unname(result$estimate), statistic = unname(result$statistic),
      p.value = result$p.value, conf.low = as.numeric(interval[1]),
      conf.high = as.numeric(interval[2]), z = result$z, null.mean = result$null.mean,
      null.variance = result$null.variance, method = result$method,
      alternative = result$alternative, p.value.method = names(cases)[k],
      p.value.low = as.numeric(p_interval[1]), p.value.high = as.numeric(p_interval[2]),
      weight.type = result$weight.type,
      n = c(6, 6, 6, 10, 6, 6)[k], strata = c(1L, 1L, 1L, 1L, 1L, 2L)[k]), label = k)
    expect_identical(as.data.frame(result), row, label = k)
  }
  expect_false(anyNA(Brismolt:::tidy.brismolt_test(cases[[1]])[c("conf.low", "conf.high")]))
  # A p-value method the result names itself is reported as it is.
  saddlepoint <- cases[[2]]
  saddlepoint$p.value.method <- "saddlepoint"
  expect_identical(as.data.frame(saddlepoint)$p.value.method, "saddlepoint")

  summary <- Brismolt:::glance.brismolt_test(cases[[4]])
  expect_identical(summary[names(Brismolt:::tidy.brismolt_test(cases[[4]]))],
                   Brismolt:::tidy.brismolt_test(cases[[4]]))
  expect_identical(unlist(summary[c("groups", "total.weight", "replicates")]),
                   c(groups = 3, total.weight = 10, replicates = 300))
  expect_identical(unlist(summary[c("p.value.low", "p.value.high")]),
                   c(p.value.low = cases[[4]]$p.value.conf.int[1],
                     p.value.high = cases[[4]]$p.value.conf.int[2]))
  exact_summary <- Brismolt:::glance.brismolt_test(cases[[1]])
  expect_identical(exact_summary$replicates, NA_integer_)
  expect_identical(c(exact_summary$p.value.low, exact_summary$p.value.high), c(NA_real_, NA_real_))
  # Groups left with no weight do not count.
  empty_group <- brismolt_test(1:6, c(1, 1, 2, 2, 3, 3), weights = c(1, 2, 0, 0, 1, 1))
  expect_identical(Brismolt:::glance.brismolt_test(empty_group)$groups, 2L)
})

test_that("a table of litter tests by weighting tells its rows apart", {
  tests <- list(
    brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing"),
    brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                  weight_type = "analytic", alternative = "decreasing"),
    brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                  alternative = "decreasing"))
  table <- do.call(rbind, lapply(tests, as.data.frame))
  expect_identical(table$weight.type, c("frequency", "analytic", "frequency"))
  expect_identical(table$n, c(56, 56, sum(litters$pups)))
  expect_identical(table$p.value.method, c("exact", "normal", "normal"))
  expect_identical(as.data.frame(tests[[1]], row.names = "litters")$n, 56)
  expect_identical(rownames(as.data.frame(tests[[1]], row.names = "litters")), "litters")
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
               "cat(generics::tidy(result)$p.value.method, generics::glance(result)$groups)"),
             script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", libraries))
  expect_identical(output, "exact 2")
})
