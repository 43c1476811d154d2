# Argument checks shared by the user-facing functions. Each names the
# argument at fault, as the caller wrote it.

check_values <- function(values, name = "values") {
  if (!is_numeric_response(values)) {
    stop("`", name, "` must be a numeric vector, not ", describe_type(values),
         ".", call. = FALSE)
  }
}

check_weights <- function(weights) {
  if (is.character(weights) && length(weights) == 1L) {
    stop_weights_named(weights)
  }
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

check_conf_level <- function(conf.level) {
  if (!is.numeric(conf.level) || length(conf.level) != 1L || is.na(conf.level) ||
      conf.level <= 0 || conf.level >= 1) {
    stop("`conf.level` must be a single number between 0 and 1.", call. = FALSE)
  }
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    stop("`", name, "` must be TRUE or FALSE.", call. = FALSE)
  }
}

# A column's name instead of the column: the usual slip with `weights`.
stop_weights_named <- function(name) {
  stop("`weights` is the string \"", name, "\": pass the weights themselves ",
       "(in the formula method the column's name unquoted, weights = ", name,
       ", as in lm()).", call. = FALSE)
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

# The test's weights: finite and non-negative, and whole numbers when they
# are frequencies (an observation of weight w counting as w observations).
# Returns the smallest and largest weight.
check_test_weights <- function(weights, weight_type) {
  extremes <- if (length(weights) > 0L) range(weights) else c(0, 0)
  if (!all(is.finite(extremes)) || extremes[1] < 0) {
    stop("`weights` must be finite and non-negative for the test.", call. = FALSE)
  }
  if (weight_type == "frequency" && any(weights != floor(weights))) {
    stop("`weights` are frequencies (an observation of weight w counting as ",
         "w observations) and must be whole numbers; for weights that scale ",
         "each observation's pairs, such as litter sizes, use ",
         "weight_type = \"analytic\".", call. = FALSE)
  }
  # Beyond 2^53 whole numbers are no longer all doubles, and neither the
  # counts nor the moments built from them are exact.
  if (weight_type == "frequency" && sum(weights) > 2^53) {
    stop("The frequency weights add up to more than 2^53 observations, too ",
         "many to count exactly; for weights that are not counts use ",
         "weight_type = \"analytic\".", call. = FALSE)
  }
  extremes
}

# The methods' `...` is for the formula method's arguments: anything left
# over is an argument no method uses, most often a misspelt one.
check_no_unused_arguments <- function(...) {
  if (...length() == 0L) return(invisible())
  labels <- names(list(...))
  if (is.null(labels)) labels <- rep("", ...length())
  labels[labels == ""] <- "(unnamed)"
  stop("Unused argument", if (length(labels) > 1L) "s", ": ",
       paste0("`", labels, "`", collapse = ", "), ".", call. = FALSE)
}
