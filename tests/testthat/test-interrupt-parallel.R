# An interrupt of a run on the workers of a future plan: the workers stop
# within a second, and the session's next parallel call does not wait for
# work it abandoned. A child R session runs the call on two multisession
# workers; the workers' CPU time (from /proc) growing is the sign that the
# work has started there, and after the interrupt it must stop growing.

worker_cpu_seconds <- function(pids) {
  vapply(pids, function(pid) {
    stat <- tryCatch(readLines(sprintf("/proc/%d/stat", pid), warn = FALSE),
                     error = function(condition) NA_character_)
    # The fields after the command name, whose parentheses may hold spaces:
    # utime and stime are the 12th and 13th of them.
    fields <- strsplit(sub("^.*\\) ", "", stat), " ")[[1]]
    sum(as.numeric(fields[12:13])) / 100
  }, numeric(1))
}

wait_until <- function(condition, seconds) {
  deadline <- Sys.time() + seconds
  while (!condition()) {
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.05)
  }
  TRUE
}

# Runs `long_call` (code, as a string) in a child session under a plan of
# two multisession workers, interrupts it once each worker has computed for
# 0.3 s, and returns how much CPU time the workers used from 1 s to 1.5 s
# after the interrupt, and how long the child's next call, `next_call`, took.
interrupt_parallel_call <- function(long_call, next_call) {
  directory <- tempfile("parallel-interrupt")
  dir.create(directory)
  on.exit(unlink(directory, recursive = TRUE), add = TRUE)
  child <- callr::r_bg(function(library_path, directory, long_call, next_call) {
    # The workers load the package from the child's library paths.
    .libPaths(c(library_path, .libPaths()))
    library(Brismolt)
    options(brismolt.progress = FALSE)
    future::plan(future::multisession, workers = 2)
    # Two futures at once run on the two workers.
    futures <- lapply(1:2, function(k) future::future({
      Sys.sleep(0.5)
      Sys.getpid()
    }))
    writeLines(as.character(vapply(futures, future::value, integer(1))),
               file.path(directory, "workers"))
    outcome <- tryCatch({
      eval(parse(text = long_call))
      "finished"
    }, interrupt = function(condition) "interrupted")
    writeLines(outcome, file.path(directory, "outcome"))
    seconds <- system.time(eval(parse(text = next_call)))[["elapsed"]]
    writeLines(format(seconds), file.path(directory, "next"))
    # The workers stay until their CPU time is read.
    deadline <- Sys.time() + 60
    while (!file.exists(file.path(directory, "measured")) && Sys.time() < deadline) {
      Sys.sleep(0.05)
    }
    future::plan(future::sequential)
  }, args = list(dirname(system.file(package = "Brismolt")), directory, long_call, next_call))
  on.exit(child$kill_tree(), add = TRUE, after = FALSE)
  workers_file <- file.path(directory, "workers")
  expect_true(wait_until(function() file.exists(workers_file) &&
                           length(readLines(workers_file)) == 2L, 60),
              label = "the child started its workers")
  workers <- as.integer(readLines(workers_file))
  started <- worker_cpu_seconds(workers)
  expect_true(wait_until(function() all(worker_cpu_seconds(workers) - started > 0.3), 60),
              label = "the workers computed")
  signalled <- Sys.time()
  tools::pskill(child$get_pid(), tools::SIGINT)
  Sys.sleep(max(0, 1 - as.numeric(Sys.time() - signalled, units = "secs")))
  at_one_second <- worker_cpu_seconds(workers)
  Sys.sleep(0.5)
  idle_cpu <- max(worker_cpu_seconds(workers) - at_one_second)
  file.create(file.path(directory, "measured"))
  expect_true(wait_until(function() file.exists(file.path(directory, "next")), 60),
              label = "the child's next call returned")
  list(outcome = readLines(file.path(directory, "outcome")), idle_cpu = idle_cpu,
       next_seconds = as.numeric(readLines(file.path(directory, "next"))))
}

test_that("an interrupted parallel run leaves its workers idle within a second", {
  skip_on_cran()
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if_not_installed("future.apply")
  skip_if_not_installed("callr")
  skip_if(grepl("libasan", Sys.getenv("LD_PRELOAD")), "child sessions under AddressSanitizer")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  # Each call leaves each worker seconds of work when it is interrupted: a
  # worker's share of the replicates (or group columns) would keep it busy
  # for 5-10 s. The next call is a small run that still goes to the workers.
  next_monte_carlo <- "brismolt_test(1:6, rep(1:2, 3), method = 'montecarlo', B = 5000)"
  calls <- list(
    "Monte Carlo" = "set.seed(1); x <- rnorm(1e5); g <- rep(1:4, length.out = 1e5)
      brismolt_test(x, g, method = 'montecarlo', B = 2e4)",
    "analytic Monte Carlo" = "set.seed(1); x <- rnorm(1e5); g <- rep(1:4, length.out = 1e5)
      brismolt_test(x, g, runif(1e5), weight_type = 'analytic', method = 'montecarlo', B = 2e4)",
    "screen" = "set.seed(1)
      markers <- matrix(sample.int(40, 2e4 * 400, TRUE), 2e4, 400)
      brismolt_screen(matrix(rnorm(2e4 * 20), 2e4, 20), markers, runif(2e4),
                      weight_type = 'analytic', threads = 1)"
  )
  for (name in names(calls)) {
    result <- interrupt_parallel_call(calls[[name]], next_monte_carlo)
    expect_identical(result$outcome, "interrupted", label = name)
    expect_lt(result$idle_cpu, 0.1, label = paste(name, ": the workers' CPU seconds from 1 s to 1.5 s"))
    expect_lt(result$next_seconds, 1, label = paste(name, ": seconds of the next call"))
  }
})
