# The plots, read back from the recorded display list of a null device: what
# was drawn where, not how it looks.

# The graphics calls that `expr` records, as a list of argument lists named
# by their C entry points.
recorded_calls <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  force(expr)
  entries <- grDevices::recordPlot()[[1]]
  calls <- lapply(entries, function(entry) as.list(entry[[2]])[-1])
  names(calls) <- vapply(entries, function(entry) {
    routine <- entry[[2]][[1]]
    if (is.list(routine)) routine$name else ""
  }, character(1))
  calls
}

calls_named <- function(calls, name) unname(calls[names(calls) == name])

# The value of a plotting call, drawn on a null device.
drawn <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expr
}
