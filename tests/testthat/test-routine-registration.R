# Every native routine is registered with its number of arguments: a .Call
# with one argument too few or too many, or none, is an R error, never a
# jump into the routine with arguments that are not there (which crashed R).
# The calls run in a child R process, so that a crash fails this test rather
# than ending the run.

test_that("a call with the wrong number of arguments is an R error, not a crash", {
  skip_on_os("windows")
  routines <- getDLLRegisteredRoutines("Brismolt")$.Call
  expect_true(all(c("rcpp_brismolt", "rcpp_brismolt_rounded", "rcpp_trend_screen") %in%
                    names(routines)))
  arities <- vapply(routines, `[[`, integer(1), "numParameters")
  directory <- tempfile("registration")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  script <- file.path(directory, "child.R")
  report <- file.path(directory, "report.txt")
  writeLines(sprintf('
library(Brismolt, lib.loc = %s)
arities <- %s
messages <- character()
for (routine in names(arities)) {
  for (count in unique(c(0L, arities[[routine]] - 1L, arities[[routine]] + 1L))) {
    if (count < 0L) next
    arguments <- rep(list(c(1, 2, 3)), count)
    message <- tryCatch({
      do.call(.Call, c(list(routine), arguments, list(PACKAGE = "Brismolt")))
      "no error"
    }, error = conditionMessage)
    messages[paste(routine, count)] <- message
  }
}
writeLines(paste(names(messages), messages, sep = "\t"), %s)',
    deparse(dirname(system.file(package = "Brismolt"))), paste(deparse(arities), collapse = ""),
    deparse(report)), script)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  lines <- strsplit(readLines(report), "\t", fixed = TRUE)
  got <- setNames(vapply(lines, `[`, "", 2L), vapply(lines, `[`, "", 1L))
  for (routine in names(arities)) {
    for (count in unique(c(0L, arities[[routine]] - 1L, arities[[routine]] + 1L))) {
      if (count < 0L) next
      expect_match(got[[paste(routine, count)]],
                   sprintf("Incorrect number of arguments \\(%d\\), expecting %d",
                           count, arities[[routine]]),
                   label = paste(routine, "with", count, "arguments"))
    }
  }
  expect_match(got[["rcpp_brismolt 2"]],
               "Incorrect number of arguments (2), expecting 3", fixed = TRUE)
})
