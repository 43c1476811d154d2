# The longest pair loop brismolt(exact = TRUE) starts unasked: the option
# brismolt.loop_seconds, a minute by default.
loop_seconds <- function() {
  seconds <- getOption("brismolt.loop_seconds", 60)
  if (!is.numeric(seconds) || length(seconds) != 1L || is.na(seconds) ||
      seconds < 0) {
    stop("option `brismolt.loop_seconds` must be one non-negative number ",
         "(Inf for no limit), not ", deparse(seconds), ".", call. = FALSE)
  }
  as.double(seconds)
}
