# The native routines count observations in 32 bits: a longer `values` is
# refused before anything of its length is allocated.
check_observation_count <- function(values, name = "values") {
  n <- length(values)
  if (n > .Machine$integer.max) {
    stop("`", name, "` has ", format(n, scientific = FALSE), " elements: at most ",
         .Machine$integer.max, " are supported.", call. = FALSE)
  }
}
