# Group labels as integer ranks that keep their order: the level codes of a
# factor, FALSE < TRUE for logicals, and the ranks of the distinct values for
# numbers (passing doubles such as doses 0.1, 0.25, 0.5 straight to the
# native routine would truncate them all to group 0). Missing labels stay NA.
rank_groups <- function(groups, name = "groups") {
  check_groups(groups, name)
  if (is.factor(groups) || is.integer(groups) || is.logical(groups)) {
    return(as.integer(groups))
  }
  groups <- as_plain_numbers(groups, name)
  # sort() drops NA and NaN: only the distinct values are ever copied.
  match(groups, sort(unique(groups)))
}

check_groups <- function(groups, name = "groups") {
  if (is.factor(groups)) return(invisible())
  if (is.character(groups)) {
    present <- groups[!is.na(groups)]
    if (length(present) > 0L && !anyNA(suppressWarnings(as.numeric(present)))) {
      stop("`", name, "` is a character vector of numbers, whose alphabetical ",
           "order (\"10\" before \"9\") is not their order.\nConvert it to ",
           "numbers with as.numeric(", name, ").", call. = FALSE)
    }
    stop("`", name, "` is a character vector, whose alphabetical order is ",
         "rarely the order of the groups.\nConvert it to a factor with the ",
         "levels in order, e.g. factor(", name,
         ", levels = c(\"low\", \"mid\", \"high\")).", call. = FALSE)
  }
  if (!is.numeric(groups) && !is.logical(groups)) {
    # Dates, times and other classed vectors are refused whatever they are
    # stored as; their order is that of a factor or of their numbers.
    hint <- if (is.null(oldClass(groups))) "" else {
      paste0(" Convert it to a factor with the levels in order, e.g. factor(", name,
             "), or to numbers with as.numeric(", name, ").")
    }
    stop("`", name, "` must be a factor or a numeric, integer or logical vector, ",
         "not ", describe_type(groups), ".", hint, call. = FALSE)
  }
}
