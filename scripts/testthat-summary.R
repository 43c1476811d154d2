# Runs the package's testthat suite against the installed package (from the
# project's root) and prints one line, "<label>: N passed, N failed,
# N skipped", exiting with status 1 on any failure or error, or when no test
# ran at all.
#
#   Rscript --vanilla scripts/testthat-summary.R LABEL [--only REGEX | --skip REGEX]
#
# REGEX is matched against the test files' names without "test-" and ".R":
# `--only` runs just the files it matches, `--skip` all the others.
arguments <- commandArgs(trailingOnly = TRUE)
label <- arguments[1]
filter <- NULL
invert <- FALSE
if (length(arguments) >= 3L) {
  if (!arguments[2] %in% c("--only", "--skip")) {
    stop("the second argument must be --only or --skip, not ", arguments[2])
  }
  filter <- arguments[3]
  invert <- arguments[2] == "--skip"
}
library(testthat)
results <- as.data.frame(test_local(".", reporter = "summary", load_package = "installed",
                                    filter = filter, invert = invert,
                                    stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$passed)
cat(sprintf("%s: %d passed, %d failed, %d skipped\n",
            label, passed, failed, sum(results$skipped)))
quit(status = failed > 0 || passed == 0)
