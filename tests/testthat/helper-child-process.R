# For the tests that run a child R process: waiting for a file it writes,
# the memory the machine has free, and the skip for machines or runs that
# cannot host large inputs.
# Under AddressSanitizer (its runtime preloaded, and so inherited by the
# child) the child reserves terabytes of shadow address space, which no
# address-space limit admits, and needs several times the memory.

# Whether `path` has a line within `seconds`.
wait_for_file <- function(path, seconds) {
  deadline <- Sys.time() + seconds
  while (!file.exists(path) || length(readLines(path, warn = FALSE)) == 0) {
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.01)
  }
  TRUE
}

available_memory_gb <- function() {
  meminfo <- tryCatch(readLines("/proc/meminfo"), error = function(e) character())
  line <- grep("^MemAvailable:", meminfo, value = TRUE)
  if (length(line) == 0) return(0)
  as.numeric(gsub("[^0-9]", "", line)) / 2^20
}

skip_unless_memory <- function(gb) {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(grepl("libasan", Sys.getenv("LD_PRELOAD")), "large inputs under AddressSanitizer")
  skip_if(available_memory_gb() < gb, sprintf("needs %g GB of free memory", gb))
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
}

# The child's side of interrupted_rounds(), as R code: the start of its
# script, which loads the package from `library_path` and reports to
# `directory`, and the report around each round's call, `outcome` the code
# that makes the call and gives "finished" or "interrupted". Before the call
# the child has the native interrupt poll numbered `marked_polls[round]`
# write "runningN", which interrupted_rounds() waits for. The report counts
# the pairlists preserved before and after the call, with the functions it
# uses already loaded.
child_script_start <- function(library_path, directory) {
  sprintf('
library(Brismolt, lib.loc = %s)
compiler::enableJIT(0)
directory <- %s
preserved_pairlists <- function() { gc(); memory.profile()[["pairlist"]] }
mark_poll <- function(round) {
  invisible(.Call("rcpp_mark_interrupt_poll", file.path(directory, paste0("running", round)),
                  marked_polls[round], PACKAGE = "Brismolt"))
}',
          deparse(library_path), deparse(directory))
}

child_round_report <- function(outcome) {
  paste0('
  mark_poll(round)
  before <- preserved_pairlists()
  writeLines(as.character(Sys.getpid()), file.path(directory, paste0("ready", round)))
  outcome <- ', outcome, '
  stopped_at <- as.numeric(Sys.time())
  after <- preserved_pairlists()
  writeLines(c(outcome, format(stopped_at, digits = 17), before, after),
             file.path(directory, paste0("result", round)))
')
}

# Runs `script(library_path, directory)`, the text of a child R script that
# writes "readyN" (its pid) before round N's call and "resultN" (the
# outcome, the time it stopped, the pairlists before and after) after it,
# and sends SIGINT in each round once the call has reached its native
# interrupt poll numbered `marked_polls[N]`: a point in its work, however
# fast or loaded the machine. Returns the outcome, latency and pairlists
# left of each round. The child's script is built from child_script_start()
# and child_round_report().
interrupted_rounds <- function(script, marked_polls) {
  package_path <- system.file(package = "Brismolt")
  directory <- tempfile("interrupt")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  script_file <- file.path(directory, "child.R")
  writeLines(c(paste("marked_polls <-", deparse(as.double(marked_polls))),
               script(dirname(package_path), directory)), script_file)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script_file)),
          wait = FALSE, stdout = FALSE, stderr = FALSE)
  rounds <- length(marked_polls)
  last_result <- file.path(directory, paste0("result", rounds))
  outcomes <- vector("list", rounds)
  for (round in seq_len(rounds)) {
    in_directory <- function(name) file.path(directory, paste0(name, round))
    started <- wait_for_file(in_directory("ready"), 120)
    expect_true(started, label = sprintf("round %d: the child started the call", round))
    if (!started) break
    if (round == 1) {
      pid <- as.integer(readLines(in_directory("ready")))
      on.exit(if (!file.exists(last_result)) tools::pskill(pid, tools::SIGKILL),
              add = TRUE, after = FALSE)
    }
    marked <- wait_for_file(in_directory("running"), 120)
    expect_true(marked, label = sprintf("round %d: the call reached poll %.0f", round,
                                        marked_polls[round]))
    if (!marked) break
    expect_false(file.exists(in_directory("result")),
                 label = sprintf("round %d: the call is still running", round))
    signalled_at <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    reported <- wait_for_file(in_directory("result"), 60)
    expect_true(reported, label = sprintf("round %d: the child reported back", round))
    if (!reported) break
    result <- readLines(in_directory("result"))
    outcomes[[round]] <- list(outcome = result[1],
                              latency = as.numeric(result[2]) - signalled_at,
                              pairlists_left = as.integer(result[4]) - as.integer(result[3]))
  }
  outcomes
}
