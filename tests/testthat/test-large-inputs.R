# Inputs large enough that a wrong choice of way costs hours or gigabytes.
# Each runs in a child R process with a timeout, so that a fall onto the
# quadratic loop fails the test instead of hanging the suite, and under a
# limit on its address space where memory is the point.

# The child's output lines, or "timed out".
run_child <- function(code, memory_gb, seconds) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  library_path <- dirname(system.file(package = "Brismolt"))
  writeLines(c(sprintf("library(Brismolt, lib.loc = %s)", deparse(library_path)), code),
             script)
  command <- sprintf("ulimit -v %.0f && exec %s --vanilla %s", memory_gb * 2^20,
                     shQuote(file.path(R.home("bin"), "Rscript")), shQuote(script))
  output <- suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE,
                                     stderr = TRUE, timeout = seconds))
  if (identical(attr(output, "status"), 124L)) return("timed out")
  output
}

# The child's address space, in GB, once `setup` has run: what a limit on
# it must leave room for. It varies with the machine and the environment
# (threads reserve space of their own), so the limits below are set from it.
setup_address_space_gb <- function(setup) {
  output <- run_child(c(setup, "invisible(gc())", paste0(
    "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmSize', ",
    "readLines('/proc/self/status'), value = TRUE)), '\\n')")), memory_gb = 64, seconds = 60)
  as.numeric(output[length(output)]) / 2^20
}

report <- "cat(tryCatch(format(%s, digits = 17), error = conditionMessage), '\\n')"

test_that("unit weights past 2^26 take the sort path in brismolt() and brismolt_test()", {
  skip_unless_memory(12)
  output <- run_child(c(
    "set.seed(26); n <- 2^26 + 1",
    "values <- as.double(sample.int(1000L, n, replace = TRUE))",
    "groups <- rep(1:3, length.out = n)",
    "rounded <- brismolt(values, groups, exact = FALSE)",
    sprintf(report, "identical(brismolt(values, groups), rounded)"),
    sprintf(report, "identical(unname(brismolt_test(values, groups)$statistic), rounded)")
  ), memory_gb = 10, seconds = 150)
  expect_identical(trimws(output), c("TRUE", "TRUE"))
})

test_that("a shortage of memory is an error, never the quadratic loop", {
  skip_unless_memory(6)
  setup <- c("set.seed(60); n <- 6e7", "values <- runif(n)",
             "groups <- rep(1:2, length.out = n)")
  message <- "not enough memory for the bit-exact sum of 60000000 observations."
  # Unit weights take the sort path, real ones the fast loop, whose working
  # memory (16 and 24 bytes or more an observation) cannot fit in 0.3 GB
  # beyond the inputs.
  unit <- c(setup, "weights <- rep(1, n)")
  sorted <- run_child(c(unit, sprintf(report, "brismolt(values, groups, weights)")),
                      memory_gb = setup_address_space_gb(unit) + 0.3, seconds = 60)
  expect_identical(trimws(sorted), message)
  real <- c(setup, "weights <- runif(n)", "options(brismolt.loop_seconds = Inf)")
  looped <- run_child(c(real, sprintf(report, "brismolt(values, groups, weights)")),
                      memory_gb = setup_address_space_gb(real) + 0.3, seconds = 60)
  expect_identical(trimws(looped), message)
})

test_that("a pair loop estimated past the limit is refused with its estimate", {
  set.seed(13)
  n <- 2e6
  expect_error(brismolt(runif(n), rep(1:2, length.out = n), runif(n)),
               paste("need the O\\(n\\^2\\) loop, estimated at [0-9]+ seconds .*",
                     "`exact = FALSE`.*options\\(brismolt.loop_seconds = Inf\\)"))
  old <- options(brismolt.loop_seconds = 0)
  on.exit(options(old))
  n <- 70000
  values <- runif(n)
  groups <- rep(1:3, length.out = n)
  # Seconds of loop are not "0.0 hours".
  expect_error(brismolt(values, groups, runif(n)),
               "estimated at [0-9]+ seconds \\([0-9]+\\.[0-9] minutes\\)")
  # The sort path and loops of at most 2^16 rows are never refused.
  expect_identical(brismolt(values, groups), brismolt(values, groups, exact = FALSE))
  weights <- runif(2000)
  expect_identical(brismolt(values[1:2000], groups[1:2000], weights),
                   .Call("rcpp_brismolt", values[1:2000], groups[1:2000], weights,
                         PACKAGE = "Brismolt"))
  for (bad in list("a", -1, NA_real_, c(1, 2))) {
    options(brismolt.loop_seconds = bad)
    expect_error(brismolt(1:3, 1:3), "option `brismolt.loop_seconds` must be one non-negative")
  }
  for (bad in list("1", -1, NA_real_, c(1, 2), 1L)) {
    expect_error(.Call("rcpp_brismolt_within", 1:3, 1:3, c(1, 1, 1), bad, 1L,
                       PACKAGE = "Brismolt"),
                 "`loop_seconds` must be one non-negative number.", fixed = TRUE)
  }
})

test_that("lengths are checked, and long arguments cut, before any conversion", {
  skip_unless_memory(4)
  # Each of these needed gigabytes: 1:1e9 converted or expanded in full.
  output <- run_child(c(
    sprintf(report, '.Call("rcpp_brismolt", 1:1e9, 1L, 1, PACKAGE = "Brismolt")'),
    sprintf(report, '.Call("rcpp_brismolt", c(1, 2), 1:2, 1:1e9, PACKAGE = "Brismolt")'),
    sprintf(report, '.Call("rcpp_brismolt_rounded", c(1, 2), 1:1e9, c(1, 3), PACKAGE = "Brismolt")'),
    sprintf(report, '.Call("rcpp_tie_weight_totals", c(1, 1), 1:1e9, PACKAGE = "Brismolt")'),
    sprintf(report, "brismolt(1:2^31, 1:2^31)")
  ), memory_gb = 1.5, seconds = 60)
  expect_identical(trimws(output), c(
    "`weights` has 1 elements but `values` has 1000000000: it must have at least as many.",
    "2", "3", "3",
    "`values` has 2147483648 elements: at most 2147483647 are supported."))
})
