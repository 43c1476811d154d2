# The number a child R process prints last when it runs `code` (lines of R):
# for the benchmarks that measure in a fresh process (a build of their own,
# or memory figures untouched by the parent's heap). Run from the package
# root.
child_number <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  on.exit(unlink(script))
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                    stdout = TRUE)
  as.numeric(output[length(output)])
}
