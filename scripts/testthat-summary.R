# Runs the package's testthat suite against the installed package (from the
# project's root) and prints one line, "<label>: N passed, N failed,
# N skipped", exiting with status 1 on any failure or error.
#
#   Rscript --vanilla scripts/testthat-summary.R LABEL [SKIPPED_FILES]
#
# SKIPPED_FILES is a regular expression of test files to leave out.
arguments <- commandArgs(trailingOnly = TRUE)
label <- arguments[1]
skipped <- if (length(arguments) >= 2L) arguments[2] else NULL
library(testthat)
results <- as.data.frame(test_local(".", reporter = "summary", load_package = "installed",
                                    filter = skipped, invert = !is.null(skipped),
                                    stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%s: %d passed, %d failed, %d skipped\n",
            label, sum(results$passed), failed, sum(results$skipped)))
quit(status = failed > 0)
