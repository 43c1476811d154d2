# Failing calls must unwind every view they made: Rcpp keeps each view's
# object on its own precious list (one pairlist cell per view), so a call
# that skipped a destructor, or an R error that jumped over the C++ frames,
# leaves one or more pairlists behind per call.

preserved_counts <- function() {
  memory <- gc()
  c(pairlist = memory.profile()[["pairlist"]], cells = memory["Ncells", "used"])
}

call_rounded <- function(values, groups, weights) {
  .Call("rcpp_brismolt_rounded", values, groups, weights, PACKAGE = "Brismolt")
}

call_tie_totals <- function(values, weights) {
  .Call("rcpp_tie_weight_totals", values, weights, PACKAGE = "Brismolt")
}

call_group_totals <- function(groups, weights) {
  .Call("rcpp_group_weight_totals", groups, weights, PACKAGE = "Brismolt")
}

call_replicates <- function(level_totals, group_totals, replicates = 3L) {
  .Call("rcpp_monte_carlo_statistics", level_totals, group_totals, replicates,
        PACKAGE = "Brismolt")
}

# Each failure of the contract's table, and an unknown forced path.
failing_calls <- c(
  lapply(routine_failures(), function(failure) {
    list(function() call_native(failure$routine, failure$args), failure$message)
  }),
  list(`unknown statistic path` = list(function() {
    with_statistic_path("fastest", call_routine(1:2, c(1, 2), c(1L, 1L)))
  }, "`path` must be one of"))
)

ignore_error <- function(code) tryCatch(code, error = function(condition) NULL)

# A leak is at least one pairlist per call, so 1000 calls show it fifty
# times over the bound below; valgrind, which runs R some fifty times slower,
# sets 100, five times over it.
leak_test_calls <- function() as.numeric(Sys.getenv("BRISMOLT_LEAK_TEST_CALLS", "1000"))

# Runs `call` after a warm-up (R allocates its own caches in the first few
# calls) and expects what stays allocated not to grow with the number of
# calls.
expect_no_growth <- function(call, kind, calls = leak_test_calls()) {
  for (k in seq_len(min(calls, 300))) call()
  before <- preserved_counts()
  for (k in seq_len(calls)) call()
  growth <- preserved_counts() - before
  cat(sprintf("\n%-36s pairlists %+d, cells %+d after %d calls", kind,
              growth[["pairlist"]], growth[["cells"]], calls))
  # A leak is at least one pairlist per call; allow for R's own noise.
  bound <- max(calls / 100, 20)
  expect_lt(growth[["pairlist"]], bound, label = paste(kind, "pairlists"))
  expect_lt(growth[["cells"]], bound, label = paste(kind, "cells"))
}

without_jit <- function(code) {
  jit_level <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit_level))
  force(code)
}

test_that("Many failing calls of each kind leave nothing preserved", {
  skip_on_cran()
  # Under warn = 2, R's own coercion warning ("imaginary parts discarded")
  # becomes an R error raised in the middle of the routine.
  old_options <- options(warn = 2)
  on.exit(options(old_options), add = TRUE)
  without_jit(for (kind in names(failing_calls)) {
    fail <- failing_calls[[kind]][[1]]
    expect_error(fail(), failing_calls[[kind]][[2]], fixed = TRUE, label = kind)
    expect_no_growth(function() ignore_error(fail()), kind)
  })
})

test_that("Many successful calls leave nothing preserved", {
  skip_on_cran()
  values <- c(2, 1, 2, NaN, -0, 0, 5)
  weights <- c(1, 2, 3, 4, 5, 6, 7)
  groups <- c(1L, 2L, 1L, 3L, 2L, 3L, 1L)
  expect_identical(call_tie_totals(values, weights), c(11, 2, 4, 7))
  expect_identical(call_rounded(values, groups, weights), call_routine(values, groups, weights))
  without_jit({
    expect_no_growth(function() call_tie_totals(values, weights), "tie totals")
    expect_no_growth(function() call_tie_totals(as.integer(values[-4]), weights),
                     "tie totals, coerced values")
    expect_no_growth(function() call_rounded(values, groups, weights), "rounded")
    expect_no_growth(function() call_group_totals(groups, weights), "group totals")
    expect_no_growth(function() call_replicates(c(1L, 2L, 1L), c(2L, 2L)), "replicates")
  })
})
