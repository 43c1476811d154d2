# Work on the workers of a future plan, and its end when the session is
# interrupted.
#
# future.apply hands each worker its share of the tasks at once, in one
# message, and the worker sends the results back in one. An interrupt stops
# the session's wait but not the workers: each would compute the rest of
# its share, and the session's next parallel call would wait for them.
# Handing the tasks out one at a time instead costs an exchange of messages
# per task, and an interrupt that lands within one leaves the worker's
# connection out of sync, which the next call finds as an error. So the
# shares stay whole, and each task first looks for a file that exists while
# the session waits for the work: a worker that sees the session's
# temporary directory (a worker of this machine) but not the file skips the
# task. A worker of another machine cannot tell, and finishes its share.

# Whether the caller has set a future plan other than sequential, with
# future.apply installed to use it.
future_plan_set <- function() {
  requireNamespace("future.apply", quietly = TRUE) && !inherits(future::plan(), "sequential")
}

# `work(running)`, the list of the results of tasks that are given the path
# `running` of a file that exists until the work is done or interrupted.
on_workers <- function(work) {
  running <- tempfile("brismolt-running-")
  if (!file.create(running, showWarnings = FALSE)) running <- NULL
  on.exit(if (!is.null(running)) unlink(running))
  results <- work(running)
  if (any(vapply(results, is.null, logical(1)))) {
    stop("The workers of the future plan skipped tasks: the file ", running,
         " went while they ran. Keep the session's temporary directory, or ",
         "run without a plan (future::plan(future::sequential)).", call. = FALSE)
  }
  results
}

# Whether the task given `running` (NULL when there is no such file) is on a
# worker abandoned by an interrupt.
abandoned <- function(running) {
  !is.null(running) && !file.exists(running) && dir.exists(dirname(running))
}
