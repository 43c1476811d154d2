# Failing calls must unwind every view they made: Rcpp keeps each view's
# object on its own precious list (one pairlist cell per view), so a call
# that skipped a destructor, or an R error that jumped over the C++ frames,
# leaves one or more pairlists behind per call.

preserved_counts <- function() {
  memory <- gc()
  c(pairlist = memory.profile()[["pairlist"]], cells = memory["Ncells", "used"])
}

# Each kind of failure, with the message that shows it failed where intended.
failing_calls <- list(
  `bad values` = list(function() call_routine("a", 1:2, c(1, 1)), "not compatible"),
  `bad weights` = list(function() call_routine(c(1, 2), 1:2, "a"), "not compatible"),
  `bad groups` = list(function() call_routine(c(1, 2), list(1, 2), c(1, 1)), "not compatible"),
  `short groups` = list(function() call_routine(c(1, 2, 3), 1:2, c(1, 1, 1)), "`groups` has 2"),
  `short weights` = list(function() call_routine(c(1, 2, 3), 1:3, c(1, 1)), "`weights` has 2"),
  `short coerced groups` = list(function() call_routine(1:3, c(1, 2), c(TRUE, TRUE, TRUE)),
                                "`groups` has 2"),
  `too-long values` = list(function() call_routine(1:2^31, 1L, 1), "at most"),
  `error coercing values` = list(function() call_routine(c(1 + 1i, 2), 1:2, c(1, 1)),
                                 "imaginary parts discarded"),
  `error coercing weights` = list(function() call_routine(1:2, c(1, 2), c(1 + 1i, 2)),
                                  "imaginary parts discarded"),
  `error coercing groups` = list(function() call_routine(1:2, c(1 + 1i, 2), c(1, 1)),
                                 "imaginary parts discarded"),
  `unknown BRISMOLT_PATH` = list(function() {
    with_statistic_path("fastest", call_routine(1:2, c(1, 2), c(1L, 1L)))
  }, "BRISMOLT_PATH")
)

ignore_error <- function(code) tryCatch(code, error = function(condition) NULL)

test_that("10^4 failing calls of each kind leave nothing preserved", {
  skip_on_cran()
  jit_level <- compiler::enableJIT(0)
  # Under warn = 2, R's own coercion warning ("imaginary parts discarded")
  # becomes an R error raised in the middle of the routine.
  old_options <- options(warn = 2)
  on.exit({
    options(old_options)
    compiler::enableJIT(jit_level)
  }, add = TRUE)
  # valgrind runs R some fifty times slower, and sets a smaller count.
  calls <- as.numeric(Sys.getenv("BRISMOLT_LEAK_TEST_CALLS", "1e4"))
  for (kind in names(failing_calls)) {
    fail <- failing_calls[[kind]][[1]]
    expect_error(fail(), failing_calls[[kind]][[2]], label = kind)
    for (k in 1:300) ignore_error(fail())
    before <- preserved_counts()
    for (k in seq_len(calls)) ignore_error(fail())
    growth <- preserved_counts() - before
    cat(sprintf("\n%-24s pairlists %+d, cells %+d after %d calls", kind,
                growth[["pairlist"]], growth[["cells"]], calls))
    # A leak is at least one pairlist per call; allow for R's own noise.
    bound <- max(calls / 100, 20)
    expect_lt(growth[["pairlist"]], bound, label = paste(kind, "pairlists"))
    expect_lt(growth[["cells"]], bound, label = paste(kind, "cells"))
  }
})
