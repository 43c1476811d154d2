# The screen's worker threads are kept between calls: they must survive an
# interrupt, leave with the package's library when it is unloaded (a new
# pool starting after the reload), and not be counted on in a child made by
# fork() (parallel::mclapply, future's multicore), which has none of them.
# Each runs in a child R process, so that a deadlock shows as a timeout, not
# a hung test run.

pool_fixture <- '
set.seed(3)
values <- matrix(c(rnorm(300 * 5), round(rnorm(300 * 3))), 300, 8)
values[sample(length(values), 40)] <- NA
labels <- matrix(sample(c(0:2, NA), 300 * 120, replace = TRUE, prob = c(3, 3, 3, 1)),
                 300, 120)
weights <- sample(0:3, 300, replace = TRUE)
precision <- runif(300)
screen <- function(threads) suppressWarnings({
  list(brismolt_screen(values, labels, threads = threads),
       brismolt_screen(values, labels, weights, threads = threads, top = 3),
       brismolt_screen(values, labels, precision, weight_type = "analytic",
                       threads = threads))
})
'

test_that("the worker pool survives unloading and reloading the package, and fork()", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(sprintf("library(Brismolt, lib.loc = %s)",
                       deparse(dirname(system.file(package = "Brismolt")))),
               pool_fixture, '
one <- screen(1L)
same <- identical(screen(6L), one)
library_path <- getLoadedDLLs()[["Brismolt"]][["path"]]
unloadNamespace("Brismolt")
same <- c(same, !"Brismolt" %in% names(getLoadedDLLs()))
library(Brismolt, lib.loc = dirname(dirname(dirname(library_path))))
same <- c(same, identical(screen(6L), one))
forked <- parallel::mclapply(1:2, function(k) identical(screen(4L), one), mc.cores = 2L)
same <- c(same, unlist(forked), identical(screen(4L), one))
cat(paste(same, collapse = " "), "\\n", sep = "")'), script)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                    stdout = TRUE, stderr = TRUE, timeout = 120)
  expect_null(attr(output, "status"))
  expect_identical(tail(output, 1), paste(rep("TRUE", 6), collapse = " "))
})

test_that("after an interrupted threaded screen, the pool gives the same tests", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  child <- function(library_path, directory) {
    paste0(child_script_start(library_path, directory), pool_fixture, '
one <- screen(1L)
n <- 10000L
long_values <- matrix(rnorm(n * 128), n, 128)
long_groups <- matrix(sample(0:2, n * 400, replace = TRUE), n, 400)
long_weights <- runif(n)
for (round in 1:2) {', child_round_report('{
    outcome <- tryCatch({
      # Real frequency weights: the slowest sums, through the routine.
      .Call("rcpp_trend_screen", long_values, long_groups, long_weights, n, FALSE, 4L,
            0L, 0L, FALSE, PACKAGE = "Brismolt")
      "finished"
    }, interrupt = function(condition) "interrupted")
    if (identical(screen(4L), one)) outcome else "different tests after it"
  }'), '}
')
  }
  rounds <- interrupted_rounds(child, 2L)
  for (round in seq_along(rounds)) {
    expect_identical(rounds[[round]]$outcome, "interrupted", label = paste("round", round))
  }
})

test_that("the benchmarks' reference kernel gives the screen's S of untied responses on any threads", {
  set.seed(5)
  values <- matrix(rnorm(700 * 19), 700, 19)
  values[sample(length(values), 60)] <- NA
  labels <- matrix(sample(c(-1:1, NA), 700 * 150, replace = TRUE, prob = c(3, 3, 3, 1)),
                   700, 150)
  labels[, 7] <- 4L
  labels[, 9] <- sample(0:40, 700, replace = TRUE)
  screened <- suppressWarnings(brismolt_screen(values, labels, method = "asymptotic"))
  statistic <- ifelse(is.na(screened$statistic), 0, screened$statistic)
  for (threads in c(1L, 3L, 256L)) {
    expect_identical(.Call("rcpp_screen_reference_kernel", values, labels, 700L, threads,
                           PACKAGE = "Brismolt"), statistic)
  }
})
