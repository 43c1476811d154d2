# SIGINT in each phase of the statistic's routines, not only in their loops
# and sweeps: a child R process starts one call on enough observations for the
# phase to last seconds, and is signalled part-way. The delays put the signal
# in the setup (group ranks, weight scans, pair candidates, the non-finite
# pre-pass, the scatter into buckets) or in the sweep that follows.

phase_cases <- list(
  "pair candidates (real weights, exact)" = list(
    setup = "n <- 1e7; v <- runif(n); g <- sample.int(3L, n, TRUE); w <- runif(n)",
    routine = "rcpp_brismolt", delays = c(0.5, 2)),
  "sort path (unit weights past 2^26)" = list(
    setup = paste("n <- 2^27; v <- as.double(sample.int(1e6, n, TRUE));",
                  "g <- rep(1:3, length.out = n); w <- rep(1, n)"),
    routine = "rcpp_brismolt", delays = c(0.3, 1.5)),
  "rounded: ranking and bucketing" = list(
    setup = "n <- 1e8; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    routine = "rcpp_brismolt_rounded", delays = c(0.3, 1.5)),
  "rounded: the non-finite pre-pass" = list(
    setup = paste("n <- 5e7; v <- runif(n); g <- rep(1:3, length.out = n);",
                  "w <- runif(n); w[n] <- Inf"),
    routine = "rcpp_brismolt_rounded", delays = 1)
)

phase_child <- function(library_path, directory, case) {
  c(sprintf("library(Brismolt, lib.loc = %s)", deparse(library_path)),
    "set.seed(1)", case$setup,
    sprintf("writeLines(as.character(Sys.getpid()), file.path(%s, 'ready'))",
            deparse(directory)),
    sprintf(paste0("outcome <- tryCatch({.Call(%s, v, g, w, PACKAGE = 'Brismolt'); ",
                   "'finished'}, interrupt = function(condition) 'interrupted')"),
            deparse(case$routine)),
    sprintf(paste0("writeLines(c(outcome, format(as.numeric(Sys.time()), digits = 17)), ",
                   "file.path(%s, 'result'))"), deparse(directory)))
}

test_that("SIGINT interrupts every phase of the statistic within about a second", {
  skip_unless_memory(8)
  package_path <- system.file(package = "Brismolt")

  for (name in names(phase_cases)) {
    case <- phase_cases[[name]]
    for (delay in case$delays) {
      directory <- tempfile("phase")
      dir.create(directory)
      script <- file.path(directory, "child.R")
      writeLines(phase_child(dirname(package_path), directory, case), script)
      system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
              wait = FALSE, stdout = FALSE, stderr = FALSE)
      label <- sprintf("%s, signalled after %g s", name, delay)
      expect_true(wait_for_file(file.path(directory, "ready"), 120), label = label)
      pid <- as.integer(readLines(file.path(directory, "ready")))
      Sys.sleep(delay)
      signalled_at <- as.numeric(Sys.time())
      tools::pskill(pid, tools::SIGINT)
      reported <- wait_for_file(file.path(directory, "result"), 60)
      if (!reported) tools::pskill(pid, tools::SIGKILL)
      expect_true(reported, label = label)
      result <- readLines(file.path(directory, "result"))
      latency <- as.numeric(result[2]) - signalled_at
      cat(sprintf("\ninterrupt latency, %s: %.3f s\n", label, latency))
      expect_identical(result[1], "interrupted", label = label)
      expect_lt(latency, 2, label = label)
      unlink(directory, recursive = TRUE)
    }
  }
})
