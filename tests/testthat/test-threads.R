# `threads =` of brismolt() and brismolt_test(): the same bits for every
# number of threads. The fixtures are small, so the tests hand the threads
# blocks of a few rows (a hook for the tests alone); the package's own
# blocks would keep them on one thread.

with_small_thread_blocks <- function(rows, code) {
  .Call("rcpp_set_statistic_block_rows", as.integer(rows), PACKAGE = "Brismolt")
  on.exit(.Call("rcpp_set_statistic_block_rows", NULL, PACKAGE = "Brismolt"))
  force(code)
}

thread_fixtures <- function() {
  set.seed(42)
  n <- 1200
  values <- round(rnorm(n), 1)
  few_groups <- sample(1:4, n, replace = TRUE)
  with_na <- values
  with_na[sample(n, 30)] <- NA
  list(
    "unit weights, ties" = list(values, few_groups, NULL),
    "unit weights, untied" = list(rnorm(n), few_groups, NULL),
    "many groups" = list(values, sample(1:70, n, replace = TRUE), NULL),
    "integer weights" = list(values, few_groups, sample(1:9, n, replace = TRUE)),
    "dyadic weights" = list(values, few_groups, sample(c(0.25, 1.5, 3), n, replace = TRUE)),
    "negative and zero weights" = list(values, few_groups, sample(-3:3, n, replace = TRUE)),
    "missing values removed" = list(with_na, few_groups, NULL),
    "few distinct values" = list(sample(1:5, 4000, replace = TRUE),
                                 sample(1:3, 4000, replace = TRUE),
                                 sample(1:4, 4000, replace = TRUE)),
    "real weights" = list(rnorm(300), sample(1:5, 300, replace = TRUE), runif(300))
  )
}

test_that("S has the same bits on 1, 2, 3 and 8 threads on every path", {
  with_small_thread_blocks(3, {
    for (name in names(thread_fixtures())) {
      case <- thread_fixtures()[[name]]
      for (exact in c(TRUE, FALSE)) {
        one <- brismolt(case[[1]], case[[2]], case[[3]], na.rm = TRUE, exact = exact)
        for (threads in c(2, 3, 8)) {
          expect_identical(
            brismolt(case[[1]], case[[2]], case[[3]], na.rm = TRUE, exact = exact,
                     threads = threads),
            one, label = sprintf("%s, exact = %s, %d threads", name, exact, threads))
        }
      }
    }
  })
})

test_that("the test is identical on every number of threads", {
  set.seed(7)
  x <- round(rnorm(900), 1)
  g <- sample(1:4, 900, replace = TRUE)
  w <- sample(1:3, 900, replace = TRUE)
  centre <- sample(c("a", "b"), 900, replace = TRUE)
  with_small_thread_blocks(2, {
    for (threads in c(2, 3, 8)) {
      expect_identical(brismolt_test(x, g, threads = threads), brismolt_test(x, g))
      expect_identical(brismolt_test(x, g, w, strata = centre, threads = threads),
                       brismolt_test(x, g, w, strata = centre))
      expect_identical(brismolt_test(x ~ g, threads = threads, method = "asymptotic"),
                       brismolt_test(x ~ g, method = "asymptotic"))
    }
  })
})

test_that("`threads` is checked and named", {
  message <- "`threads` must be a whole number from 1 to 1024."
  for (bad in list(0, 1.5, -1, NA, NA_integer_, Inf, 2000, c(1, 2), "2", TRUE, NULL)) {
    expect_error(brismolt(1:3, 1:3, threads = bad), message, fixed = TRUE)
    expect_error(brismolt_test(1:6, rep(1:2, 3), threads = bad), message, fixed = TRUE)
  }
  expect_identical(brismolt(1:3, 1:3, threads = 2L), brismolt(1:3, 1:3))
})

test_that("no weights are unit weights on every way of computing S", {
  set.seed(3)
  values <- c(round(rnorm(500), 1), NA)
  groups <- sample(1:4, 501, replace = TRUE)
  on.exit(.Call("rcpp_set_statistic_path", "auto", PACKAGE = "Brismolt"))
  for (path in c("auto", "sort", "scalar", "plain")) {
    .Call("rcpp_set_statistic_path", path, PACKAGE = "Brismolt")
    for (threads in c(1, 3)) {
      expect_identical(brismolt(values, groups, na.rm = TRUE, threads = threads),
                       brismolt(values, groups, rep(1, 501), na.rm = TRUE),
                       label = paste(path, threads))
    }
  }
  expect_identical(brismolt(values, groups), NA_real_)
  expect_identical(brismolt(1, 1L), 0)
  expect_identical(brismolt(numeric(0), integer(0)), 0)
})

# A child R process computes S of 2 * 10^7 observations on four threads,
# call after call, and receives SIGINT in each of two rounds once the calls
# have polled for an interrupt a few times.
threaded_child_script <- function(library_path, directory) {
  paste0(child_script_start(library_path, directory), '
set.seed(1)
values <- rnorm(2e7)
groups <- sample.int(5L, 2e7, replace = TRUE)
run <- function() {
  tryCatch({
    for (k in 1:200) {
      .Call("rcpp_brismolt_within", values, groups, NULL, Inf, 4L, PACKAGE = "Brismolt")
    }
    "finished"
  }, interrupt = function(condition) "interrupted")
}
for (round in 1:2) {', child_round_report("run()"), '}
')
}

test_that("SIGINT stops a threaded statistic at once, as a catchable interrupt", {
  skip_unless_memory(2)
  rounds <- interrupted_rounds(threaded_child_script, c(8, 8))
  for (round in seq_along(rounds)) {
    expect_identical(rounds[[round]]$outcome, "interrupted", label = paste("round", round))
    expect_lt(rounds[[round]]$latency, 2)
  }
})
