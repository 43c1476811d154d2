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

# The line that attaches Brismolt in a child process: from `library_path`,
# or from the usual library path when it is NA.
attach_brismolt_line <- function(library_path) {
  if (is.na(library_path)) return("library(Brismolt)")
  sprintf("library(Brismolt, lib.loc = %s)", deparse(library_path))
}

# Lines of R that run `call` (one line of R) and print by how many bytes the
# peak resident memory rose above the resident size before it (Linux: the
# peak is reset by writing "5" to /proc/self/clear_refs).
peak_memory_lines <- function(call) {
  c("kb <- function(field) {",
    "  line <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', line))",
    "}",
    "writeLines('5', '/proc/self/clear_refs')",
    "before <- kb('VmRSS')",
    sprintf("invisible(%s)", call),
    "cat((kb('VmHWM') - before) * 1024, '\\n')")
}
