# Classed vectors as the plain numbers the native routines read. An
# integer64 (bit64) vector is a double vector holding 64-bit integers' bits:
# it is converted, exactly or not at all. Date, POSIXct and difftime
# responses are their numbers (days, seconds, the difftime's own units),
# which order the responses as the dates, times and durations do.

is_numeric_response <- function(x) {
  is.numeric(x) || inherits(x, c("Date", "POSIXct", "difftime"))
}

as_plain_numbers <- function(x, name, response = FALSE) {
  if (inherits(x, "integer64")) return(integer64_as_double(x, name))
  if (response && inherits(x, c("Date", "POSIXct", "difftime"))) {
    return(as.double(unclass(x)))
  }
  x
}

integer64_as_double <- function(x, name) {
  if (!requireNamespace("bit64", quietly = TRUE)) {
    stop("`", name, "` is an integer64 vector; converting it needs the bit64 ",
         "package.", call. = FALSE)
  }
  # bit64 warns of any value past 2^53; whether it lost anything is checked
  # here.
  numbers <- suppressWarnings(as.double(x))
  # Below 2^53 in magnitude every integer is a double; above, only some.
  large <- which(abs(numbers) >= 2^53)
  if (length(large) > 0) {
    exact <- suppressWarnings(bit64::as.integer64(numbers[large]) == x[large])
    if (!all(exact %in% TRUE)) {
      stop("`", name, "` is an integer64 vector holding ",
           as.character(x[large][!(exact %in% TRUE)][1]), ", which no double ",
           "holds exactly; convert it with as.double() if its rounding is ",
           "acceptable.", call. = FALSE)
    }
  }
  numbers
}
