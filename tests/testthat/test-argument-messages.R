# Calls users get wrong, and what each must answer: an R error that names
# the argument at fault (a misspelt one without evaluating it), before
# anything as large as the data is allocated. One table, one row a call.

test_that("each mistaken call is an error that names what is wrong", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 0.7, 2.8, 3.9)
  g <- rep(1:3, each = 3)
  d <- data.frame(y = x, dose = g, lab = rep(1:3, 3))
  # Pups within litters, each litter within one dose.
  pups <- data.frame(weight = c(3.1, 3.3, 2.9, 3.0, 2.6, 2.8, 2.5, 2.4),
                     dose = rep(1:2, each = 4), litter = rep(1:4, each = 2))
  counts <- as.table(matrix(1:6, 2))
  misspelt <- "Unknown argument `wieghts` \\(did you mean `weights`\\?\\)\\."
  cases <- data.frame(call = I(c(
    # A list or a table holds the groups: no `g`, nothing by position.
    quote(brismolt_test(list(c(1, 2, 3), c(4, 5, 6)), g = c(1, 1, 1, 2, 2, 2))),
    quote(brismolt_test(list(c(1, 2, 3), c(4, 5, 6)), c(1, 1, 1, 1, 1, 10))),
    quote(brismolt_test(counts, g = 1:2)),
    quote(brismolt_test(counts, "increasing")),
    quote(brismolt_null(list(1:3, 4:6), g = 1:6)),
    quote(brismolt_test(y ~ dose, data = d, g = rev(d$dose))),
    quote(brismolt_test(array(x))),
    # Misspelt arguments, never evaluated.
    quote(brismolt_test(fetal_weight ~ dose, data = litters, wieghts = pups)),
    quote(brismolt_test(x, g, wieghts = stop("evaluated"))),
    quote(brismolt_null(fetal_weight ~ dose, data = litters, wieghts = pups)),
    quote(trend_plot(fetal_weight ~ dose, data = litters, wieghts = litters$pups)),
    quote(trend_plot(x, g, wieghts = stop("evaluated"))),
    quote(brismolt_null(brismolt_test(x, g), methdo = "exact")),
    # Choices: one policy, partial matching, the argument named.
    quote(brismolt_test(x, g, method = "exakt")),
    quote(brismolt_test(x, g, method = NA)),
    quote(brismolt_test(x, g, method = "a")),
    quote(brismolt_null(x, g, method = "montecarlo")),
    quote(brismolt_test(x, g, alternative = "sideways")),
    quote(brismolt_screen(cbind(x), g, weight_type = "counts")),
    # Arguments the chosen method does not use.
    quote(brismolt_test(x, g, method = "exact", B = 500)),
    quote(brismolt_test(x, g, method = "asymptotic", B = 500)),
    quote(brismolt_test(x, g, method = "exact", correct = TRUE)),
    quote(brismolt_test(x, g, B = 500, correct = TRUE)),
    quote(brismolt_test(x, g, conf.level = 0.9)),
    quote(brismolt_test(y ~ dose, data = d, conf.level = 0.9)),
    # Sizes checked before anything of their size is made.
    quote(brismolt_screen(1:1e9, 1:3)),
    quote(brismolt_screen(1:3, 1:1e9)),
    quote(brismolt_screen(matrix(1:6, 2), 1:3)),
    quote(brismolt_test(1:2^31, 1:2^31)),
    quote(brismolt_null(1:2^31, 1:2^31)),
    quote(trend_plot(1:2^31, 1:2^31)),
    # Messages that say why, and what to do.
    quote(brismolt_test(x, g, weights = strrep("a", 1e7))),
    quote(brismolt_test(y ~ dose | lab, data = d)),
    quote(brismolt_test(weight ~ dose, data = pups, strata = litter)),
    quote(brismolt_test(x, as.character(g))),
    quote(brismolt_test(factor(g), g))
  )), message = c(
    "`g` cannot be given with a list of samples",
    "With a list of samples every argument after `x` must be named",
    "`g` cannot be given with a table of counts",
    "With a table of counts every argument after `x` must be named",
    "`g` cannot be given with a list of samples",
    "`g` cannot be given with a formula",
    "`g`, the group of each observation, is missing",
    misspelt,
    misspelt,
    misspelt,
    misspelt,
    misspelt,
    "Unknown argument `methdo`\\.",
    "`method` must be one of \"auto\", .* not \"exakt\" \\(did you mean \"exact\"\\?\\)",
    "`method` must be one of \"auto\", .* not NA\\.",
    "`method` = \"a\" is the start of several choices \\(\"auto\", \"asymptotic\"\\)",
    "`method` must be one of \"auto\", \"exact\", \"asymptotic\", not \"montecarlo\"",
    "`alternative` must be one of \"two.sided\", \"increasing\" \\(or \"greater\"\\)",
    "`weight_type` must be one of \"frequency\", \"analytic\", not \"counts\"",
    "`B`, the number of Monte Carlo replicates, is used only by method = \"montecarlo\", not \"exact\"",
    "`B`, .* not \"asymptotic\"",
    "`correct = TRUE` corrects the normal approximation, which method = \"exact\"",
    "`correct = TRUE` .* method = \"montecarlo\"",
    "`conf.level` is the level of the confidence interval: give conf.int = TRUE",
    "`conf.level` is the level",
    "`groups` must have as many rows as `responses` \\(1000000000\\), not 3\\.",
    "`groups` must have as many rows as `responses` \\(3\\), not 1000000000\\.",
    "if its rows are the variables .* pass t\\(responses\\)",
    "`x` has 2147483648 elements: at most 2147483647",
    "`x` has 2147483648 elements",
    "`x` has 2147483648 elements",
    "^`weights` is a string: pass the weights themselves",
    "`formula` must be response ~ group: .* strata = lab\\.",
    "the strata are nested in the groups .* weight_type = \"analytic\"",
    "character vector of numbers.*as.numeric\\(g\\)",
    "`x` is a factor without order: an ordered factor"
  ))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  for (k in seq_len(nrow(cases))) {
    call <- cases$call[[k]]
    expect_error(eval(call), cases$message[k], label = deparse(call)[1])
  }
})

test_that("a B too large for the memory is refused before any replicate", {
  skip_if(available_memory_gb() * 2^30 > 28 * (2^31 - 1), "a machine with that much memory")
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0)
  g <- rep(1:3, each = 2)
  # Refused from the count alone, not after replicates or their seeds.
  expect_error(brismolt_test(x, g, method = "montecarlo", B = 2^31 - 1),
               "`B` = 2147483647 replicates need about 56 GB of memory")
})

test_that("what the mistaken calls meant is what they now do", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 0.7, 2.8, 3.9, 4.1, 5.3, 1.9)
  g <- rep(1:3, each = 4)
  fields <- c("statistic", "p.value", "null.mean", "null.variance")
  as_vector <- brismolt_test(x, g)
  # A one-column matrix response is the response vector.
  expect_identical(brismolt_test(scale(x), g)[fields], brismolt_test(as.vector(scale(x)), g)[fields])
  expect_identical(brismolt_test(matrix(x), g = g)[fields], as_vector[fields])
  expect_identical(brismolt_null(matrix(x), g)$statistic, brismolt_null(x, g)$statistic)
  # A list of samples is unweighted: S = 9, the exact p 0.1 two-sided.
  from_list <- brismolt_test(list(c(1, 2, 3), c(4, 5, 6)))
  expect_identical(unname(from_list$statistic), 9)
  expect_equal(from_list$p.value, 0.1)
  # A three-dimensional array is the three-way table of counts.
  cells <- array(c(3, 1, 2, 4, 0, 2, 5, 1), c(2, 2, 2))
  expect_identical(brismolt_test(cells)[fields], brismolt_test(as.table(cells))[fields])
  expect_identical(brismolt_null(cells)$probability, brismolt_null(as.table(cells))$probability)
  # B asks for Monte Carlo under "auto".
  set.seed(3)
  simulated <- brismolt_test(x, g, B = 200)
  expect_match(simulated$method, "Monte Carlo")
  expect_identical(simulated$replicates, 200L)
  # Partial matching, as match.arg() does, for every choice argument.
  expect_identical(brismolt_test(x, g, alternative = "g")$p.value,
                   brismolt_test(x, g, alternative = "increasing")$p.value)
  expect_identical(brismolt_test(x, g, method = "asym", weight_type = "freq")$p.value,
                   brismolt_test(x, g, method = "asymptotic")$p.value)
  # No environment variable changes a user's call (one once forced the way
  # S is computed, and broke every call when unknown).
  Sys.setenv(BRISMOLT_PATH = "fast")
  on.exit(Sys.unsetenv("BRISMOLT_PATH"), add = TRUE)
  expect_identical(brismolt(1:3, 1:3), 3)
  # All missing is missing numbers, as sum() has it.
  expect_identical(brismolt(c(NA, NA), c(1, 2), na.rm = TRUE), 0)
  expect_identical(brismolt(c(NA, NA), c(1, 2)), NA_real_)
  # The plot's formula looks strata up in data, leaving out the
  # observations whose stratum is missing.
  d <- data.frame(y = x, dose = g, lab = c(NA, rep(1:2, length.out = 11)))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(trend_plot(y ~ dose, data = d, strata = lab),
                   trend_plot(y ~ dose, data = d[-1, ], strata = lab))
})
