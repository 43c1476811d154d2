# Argument checks shared by the user-facing functions. Each names the
# argument at fault, as the caller wrote it.

check_values <- function(values, name = "values") {
  if (!is_numeric_response(values)) {
    stop("`", name, "` must be a numeric vector, not ", describe_type(values),
         ".", call. = FALSE)
  }
}

check_weights <- function(weights) {
  if (!is.numeric(weights)) {
    stop("`weights` must be NULL or a numeric vector, not ",
         describe_type(weights), ".", call. = FALSE)
  }
}

check_same_length <- function(x, name, values, values_name = "values") {
  if (length(x) != length(values)) {
    stop("`", name, "` must have the same length as `", values_name, "` (",
         length(values), "), not ", length(x), ".", call. = FALSE)
  }
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    stop("`", name, "` must be TRUE or FALSE.", call. = FALSE)
  }
}

describe_type <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.factor(x)) return("a factor")
  if (is.object(x)) {
    return(paste0("an object of class ", paste0("\"", class(x), "\"", collapse = "/")))
  }
  article <- if (grepl("^[aeiou]", typeof(x))) "an " else "a "
  paste0(article, typeof(x), if (is.atomic(x)) " vector")
}

# Frequency weights: each counts its observation that many times, so it must
# be a finite amount, possibly zero.
check_frequency_weights <- function(weights) {
  if (!all(is.finite(weights) & weights >= 0)) {
    stop("`weights` must be finite and non-negative for the test: they are ",
         "frequencies, an observation of weight w counting as w observations.",
         call. = FALSE)
  }
}
