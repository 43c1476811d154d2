# What the interrupt polls cost on the sort path: the package is installed
# twice under build/poll-cost/, as it is and with the two poll functions of
# src/core/interrupt_poll.h emptied (so that the compiler drops every poll
# and its test), and child processes of the two alternate on the same data,
# so that both see the same state of a shared machine. Prints, per workload
# and n, the ratio of the polled to the unpolled time (median and range over
# the pairs of runs).
#
#   Rscript bench/poll_cost.R [pairs at 10^7] [pairs at 10^8]
#
# Run from the package root; 5 and 3 pairs by default (0 skips that n). Each
# child times its call three times and keeps the fastest.
arguments <- as.integer(commandArgs(trailingOnly = TRUE))
pairs <- c(if (length(arguments) >= 1L) arguments[1] else 5L,
           if (length(arguments) >= 2L) arguments[2] else 3L)
names(pairs) <- c("1e7", "1e8")
source(file.path("bench", "child_number.R"))

root <- file.path("build", "poll-cost")
unlink(root, recursive = TRUE)
dir.create(root, recursive = TRUE)
files <- system2("git", c("ls-files", "--cached", "--others", "--exclude-standard"),
                 stdout = TRUE)

# The tree copied to root/name/tree, edited by `edit`, and installed into
# root/name/library. Returns the library.
install_build <- function(name, edit = identity) {
  tree <- file.path(root, name, "tree")
  library <- file.path(root, name, "library")
  dir.create(library, recursive = TRUE)
  for (file in files) {
    dir.create(file.path(tree, dirname(file)), recursive = TRUE, showWarnings = FALSE)
    file.copy(file, file.path(tree, file))
  }
  edit(tree)
  log <- file.path(root, name, "install.log")
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-multiarch", "-l", shQuote(library), shQuote(tree)),
                    stdout = log, stderr = log, env = "MAKEFLAGS=-j6")
  if (status != 0) stop("installing the ", name, " build failed; see ", log)
  normalizePath(library)
}

# Every poll_interrupt() and poll_every_block() call made empty. Stops if the
# header no longer reads as expected, so that two equal builds are never
# compared.
empty_polls <- function(tree) {
  header <- file.path(tree, "src", "core", "interrupt_poll.h")
  text <- readLines(header)
  polls <- c("  if (poll != nullptr) poll();" = "  static_cast<void>(poll);",
             "  if ((row & (kRowsBetweenPolls - 1)) == 0) poll_interrupt(poll);" =
               "  static_cast<void>(row);\n  static_cast<void>(poll);")
  for (line in names(polls)) {
    at <- which(text == line)
    if (length(at) != 1L) stop("interrupt_poll.h has changed: no line \"", line, "\"")
    text[at] <- polls[[line]]
  }
  writeLines(text, header)
}

libraries <- c(polled = install_build("polled"),
               unpolled = install_build("unpolled", empty_polls))

workloads <- c(
  "sort path, unit weights, 10 groups" =
    ".Call('rcpp_brismolt', values, groups, weights, PACKAGE = 'Brismolt')",
  "tie totals, untied values (one whole-array sort)" =
    ".Call('rcpp_tie_weight_totals', values, weights, PACKAGE = 'Brismolt')")

# The fastest of three calls of `call` in a child on library `library`.
child_seconds <- function(library, n, call) {
  code <- c(sprintf("library(Brismolt, lib.loc = %s)", deparse(library)),
            "invisible(.Call('rcpp_set_statistic_path', 'sort', PACKAGE = 'Brismolt'))",
            "set.seed(20261225)",
            sprintf("n <- %.0f", n),
            "values <- runif(n); groups <- sample.int(10L, n, TRUE); weights <- rep(1, n)",
            sprintf("times <- replicate(3, { gc(); system.time(%s)[['elapsed']] })", call),
            "cat(min(times), '\\n')")
  child_number(code)
}

cat(sprintf("%-50s %5s %9s %9s %7s %15s\n", "workload", "n", "polled", "unpolled",
            "ratio", "range"))
for (workload in names(workloads)) {
  for (size in names(pairs)) {
    if (pairs[[size]] == 0L) next
    n <- as.numeric(size)
    seconds <- matrix(NA_real_, pairs[[size]], 2L, dimnames = list(NULL, names(libraries)))
    for (pair in seq_len(pairs[[size]])) {
      # Alternate which build goes first.
      order <- if (pair %% 2L == 1L) 1:2 else 2:1
      for (k in order) {
        seconds[pair, k] <- child_seconds(libraries[[k]], n, workloads[[workload]])
      }
    }
    ratios <- seconds[, "polled"] / seconds[, "unpolled"]
    cat(sprintf("%-50s %5s %8.3fs %8.3fs %7.3f %7.3f-%.3f\n", workload, size,
                median(seconds[, "polled"]), median(seconds[, "unpolled"]),
                median(ratios), min(ratios), max(ratios)))
  }
}
