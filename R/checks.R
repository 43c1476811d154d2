# Argument checks of the user-facing functions. Each names the
# argument at fault, as the caller wrote it.

check_values <- function(values, name = "values") {
  # All missing, as c(NA, NA) is, is missing numbers as sum() takes them.
  if (!is_numeric_response(values) && !(is.logical(values) && all(is.na(values)))) {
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
  stop_string_for_column("weights", name,
                         "in the formula method the column's name unquoted")
}

# `argument` given as the string `name` where its values belong. The string
# is shown only when it is short enough to be a column's name: a long one
# would fill the console (or, at millions of characters, the C stack).
stop_string_for_column <- function(argument, name, how = "the column's name unquoted") {
  short <- nchar(name, allowNA = TRUE) %in% 1:60
  shown <- if (short) name else "column"
  stop("`", argument, "` is ", if (short) paste0("the string \"", name, "\"") else "a string",
       ": pass the ", argument, " themselves (", how, ", ", argument, " = ", shown,
       if (argument == "weights") ", as in lm()", ").", call. = FALSE)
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
  # One native pass, where range(), floor() and sum() would make three and
  # two vectors as long as the weights.
  summary <- if (length(weights) > 0L) {
    .Call("rcpp_weight_summary", as.double(weights), PACKAGE = "Brismolt")
  } else {
    c(0, 0, 1, 0)
  }
  extremes <- summary[1:2]
  if (!all(is.finite(extremes)) || extremes[1] < 0) {
    stop("`weights` must be finite and non-negative for the test.", call. = FALSE)
  }
  if (weight_type == "frequency" && summary[3] == 0) {
    stop("`weights` are frequencies (an observation of weight w counting as ",
         "w observations) and must be whole numbers; for weights that scale ",
         "each observation's pairs, such as litter sizes, use ",
         "weight_type = \"analytic\".", call. = FALSE)
  }
  # Beyond 2^53 whole numbers are no longer all doubles, and neither the
  # counts nor the moments built from them are exact.
  if (weight_type == "frequency" && summary[4] > 2^53) {
    stop("The frequency weights add up to more than 2^53 observations, too ",
         "many to count exactly; for weights that are not counts use ",
         "weight_type = \"analytic\".", call. = FALSE)
  }
  extremes
}

# The weight policy of the test and the screen, given the positive analytic
# weights of the rows tested. Weights that are all equal are unit weights:
# their test is the unweighted one (exact distribution and continuity
# correction included), S on the scale of their common weight, `unit`.
# Others stay analytic (`analytic` TRUE), and `correct = TRUE`, which shifts
# S by half a pair, is refused with them. A caller that has the smallest and
# largest weight passes them as `extremes`, sparing a pass over the weights.
analytic_weight_policy <- function(positive, correct, extremes = range(positive)) {
  equal <- length(positive) > 0L && extremes[1L] == extremes[2L]
  if (!equal && correct) {
    stop("`correct = TRUE` shifts S by half a pair, which has no meaning for ",
         "analytic weights that are not all equal; use correct = FALSE.",
         call. = FALSE)
  }
  list(analytic = !equal, unit = if (equal) positive[1L])
}

# The methods' `...` is for the formula method's arguments: anything left
# over is an argument no method uses, most often a misspelt one. Only the
# names are read, so that a misspelt argument whose value is a column of
# `data` is reported by its name rather than as an object not found.
# `known` are the real arguments, from which the nearest is suggested.
check_no_unused_arguments <- function(..., .known) {
  labels <- dot_names(...)
  if (length(labels) == 0L) return(invisible())
  if (any(labels == "")) {
    stop("An argument given by position is left over, with no argument to ",
         "take it: give it by name (as in weights = w).", call. = FALSE)
  }
  unknown <- labels[!labels %in% .known]
  if (length(unknown) > 0L) stop_unknown_argument(unknown[1L], .known)
  stop("`", labels[1L], "` is not used with this kind of `x`.", call. = FALSE)
}

# The names of the arguments in `...` ("" for unnamed ones), read from the
# call without evaluating them.
dot_names <- function(...) {
  labels <- names(substitute(list(...)))[-1L]
  if (is.null(labels)) rep("", ...length()) else labels
}

stop_unknown_argument <- function(label, known) {
  nearest <- nearest_name(label, known)
  stop("Unknown argument `", label, "`",
       if (!is.null(nearest)) paste0(" (did you mean `", nearest, "`?)"), ".",
       call. = FALSE)
}

# The real name closest to a misspelt one, by edit distance (a transposition
# costs two), when close enough to be the likely slip; NULL otherwise.
nearest_name <- function(label, known) {
  if (length(known) == 0L) return(NULL)
  distances <- utils::adist(label, known, ignore.case = TRUE)[1L, ]
  best <- which.min(distances)
  if (distances[best] > max(2, nchar(label) %/% 3)) return(NULL)
  known[best]
}

# One policy for every argument that names one of a few choices, as
# match.arg() has it: the whole vector of choices (the default left alone)
# is the first, otherwise one string that is a choice or the start of
# exactly one. `aliases` are other names for choices (c(greater =
# "increasing")), matched alongside them. Messages name the argument.
match_choice <- function(arg, name, choices, aliases = character()) {
  if (identical(arg, choices)) return(choices[1L])
  accepted <- c(choices, names(aliases))
  listed <- paste0("\"", choices, "\"", vapply(choices, function(choice) {
    other <- names(aliases)[aliases == choice]
    if (length(other) == 0L) "" else paste0(" (or \"", other[1L], "\")")
  }, ""), collapse = ", ")
  if (!is.character(arg) || length(arg) != 1L || is.na(arg)) {
    stop("`", name, "` must be one of ", listed, ", not ", describe_choice(arg), ".",
         call. = FALSE)
  }
  at <- pmatch(arg, accepted)
  if (is.na(at)) {
    starts <- accepted[startsWith(accepted, arg)]
    if (length(starts) > 1L && nzchar(arg)) {
      stop("`", name, "` = \"", arg, "\" is the start of several choices (",
           paste0("\"", starts, "\"", collapse = ", "), "): give more of it.",
           call. = FALSE)
    }
    nearest <- nearest_name(arg, accepted)
    stop("`", name, "` must be one of ", listed, ", not \"", arg, "\"",
         if (!is.null(nearest)) paste0(" (did you mean \"", nearest, "\"?)"), ".",
         call. = FALSE)
  }
  matched <- accepted[at]
  if (matched %in% names(aliases)) aliases[[matched]] else matched
}

# The choices of argument `name` of `fun`, from its formals: the one place
# where they are listed.
choices_of <- function(fun, name) eval(formals(fun)[[name]])

describe_choice <- function(arg) {
  if (is.character(arg) && length(arg) == 1L) return("NA")
  if (is.atomic(arg) && length(arg) == 1L) return(format(arg))
  describe_type(arg)
}

# The method, given which of the arguments that only some methods use were
# given: `B` asks for Monte Carlo under "auto" (as the number of
# permutations does in other permutation tests) and is refused with any
# other method; `correct = TRUE` is refused with the methods that have no
# normal approximation to correct; `conf.level` without `conf.int = TRUE`.
method_for_arguments <- function(method, B_given, correct, conf.int, conf_level_given) {
  if (B_given && method == "auto") method <- "montecarlo"
  if (B_given && method != "montecarlo") {
    stop("`B`, the number of Monte Carlo replicates, is used only by method = ",
         "\"montecarlo\", not \"", method, "\".", call. = FALSE)
  }
  if (correct && method %in% c("exact", "saddlepoint", "montecarlo")) {
    stop("`correct = TRUE` corrects the normal approximation, which method = \"",
         method, "\" does not use; use correct = FALSE.", call. = FALSE)
  }
  if (conf_level_given && !conf.int) {
    stop("`conf.level` is the level of the confidence interval: give ",
         "conf.int = TRUE with it.", call. = FALSE)
  }
  method
}

stop_groups_missing <- function() {
  stop("`g`, the group of each observation, is missing: give it, or give ",
       "`x` as a formula, a table of counts or a list of samples.", call. = FALSE)
}

# Whether `...` gives the groups, as `g` or as the second argument by
# position: a one-column matrix (scale(x)) or a one-dimensional array is
# then a response vector, not a table of counts.
groups_given <- function(...) {
  labels <- dot_names(...)
  "g" %in% labels || (length(labels) > 0L && labels[1L] == "")
}

# A list of samples, a table of counts and a formula hold the groups
# themselves: a `g`, or an argument by position beyond the method's own
# (which would otherwise be taken as the next argument of the test), is
# refused rather than read as something else. `own` names the method's
# arguments before `...`.
check_no_groups_given <- function(..., holder, own = "`x`") {
  labels <- dot_names(...)
  if ("g" %in% labels) {
    stop("`g` cannot be given with ", holder, ", which holds the groups itself.",
         call. = FALSE)
  }
  if (any(labels == "")) {
    stop("With ", holder, " every argument after ", own, " must be named; ",
         "an argument given by position is left over.", call. = FALSE)
  }
}

# The native routines count observations in 32 bits: a longer `values` is
# refused before anything of its length is allocated.
check_observation_count <- function(values, name = "values") {
  n <- length(values)
  if (n > .Machine$integer.max) {
    stop("`", name, "` has ", format(n, scientific = FALSE), " elements: at most ",
         .Machine$integer.max, " are supported.", call. = FALSE)
  }
}

# `alternative` as one of the three names, "greater" and "less" (the names of
# stats::wilcox.test() and others) standing for "increasing" and "decreasing".
match_alternative <- function(alternative) {
  match_choice(alternative, "alternative", c("two.sided", "increasing", "decreasing"),
               aliases = c(greater = "increasing", less = "decreasing"))
}

# Checks the response, groups and weights (named by `names` in messages) and
# returns the group ranks.
checked_group_ranks <- function(x, g, weights, names) {
  if (is.factor(x)) {
    stop("`", names[1], "` is a factor without order: an ordered factor ",
         "(factor(", names[1], ", levels = ..., ordered = TRUE)) is taken, its ",
         "levels the order of the responses; or pass numbers.", call. = FALSE)
  }
  check_values(x, names[1])
  check_groups(g, names[2])
  check_same_length(g, names[2], x, names[1])
  group_ranks <- rank_groups(g, names[2])
  if (!is.null(weights)) {
    check_weights(weights)
    check_same_length(weights, "weights", x, names[1])
  }
  group_ranks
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

check_numbers <- function(x, name) {
  if (!is.numeric(x) && !(is.logical(x) && all(is.na(x)))) {
    stop("`", name, "` must be a numeric vector, not ", describe_type(x), ".",
         call. = FALSE)
  }
}

check_null <- function(null) {
  if (!inherits(null, "brismolt_null")) {
    stop("`null` must be a null distribution from brismolt_null(), not ",
         describe_type(null), ".", call. = FALSE)
  }
}

# The panels of a plot of a null distribution, in the order they are drawn.
checked_panels <- function(which) {
  panels <- c("distribution", "p.value")
  if (!is.character(which) || length(which) == 0L || !all(which %in% panels)) {
    stop("`which` must name panels among \"distribution\" and \"p.value\".",
         call. = FALSE)
  }
  panels[panels %in% which]
}

# The names in `...` must be graphical parameters or arguments of the plot
# functions: another name, most often a misspelt argument of trend_plot()
# (`wieghts`), would only draw the wrong plot with warnings. Read without
# evaluating the arguments.
check_graphical_arguments <- function(...) {
  labels <- dot_names(...)
  if (length(labels) == 0L) return(invisible())
  graphical <- plot_argument_names()
  if (is.null(graphical)) return(invisible())
  own <- unique(c(names(formals(trend_plot.default)), names(formals(trend_plot.formula))))
  unknown <- labels[nzchar(labels) & !labels %in% graphical]
  if (length(unknown) == 0L) return(invisible())
  # One of the formula method's own that reached the default method.
  if (unknown[1L] %in% own) {
    stop("`", unknown[1L], "` is taken by trend_plot()'s formula method only, ",
         "as in trend_plot(y ~ g, data, ", unknown[1L], " = ...).", call. = FALSE)
  }
  stop_unknown_argument(unknown[1L], c(own, graphical))
}

# The graphical parameters of par() and the arguments of the functions that
# plot.default() passes `...` to; NULL should graphics no longer list its
# parameters where it has always kept them, and the check is then skipped.
plot_argument_names <- function() {
  parameters <- get0(".Pars", envir = asNamespace("graphics"), inherits = FALSE)
  if (!is.character(parameters)) return(NULL)
  functions <- list(graphics::plot.default, graphics::plot.window, graphics::plot.xy,
                    graphics::title, graphics::axis, graphics::box, graphics::points)
  unique(c(parameters, unlist(lapply(functions, function(f) names(formals(f))))))
}

# `top` of brismolt_screen(): 0 for every test.
check_top <- function(top) {
  if (is.null(top)) return(0L)
  if (!is.numeric(top) || length(top) != 1L || !is.finite(top) || top < 1 ||
      top != floor(top)) {
    stop("`top` must be NULL or a positive whole number.", call. = FALSE)
  }
  as.integer(min(top, .Machine$integer.max))
}

check_adjust <- function(adjust, top) {
  if (!is.character(adjust) || length(adjust) != 1L ||
      !adjust %in% stats::p.adjust.methods) {
    stop("`adjust` must be one of ",
         paste0("\"", stats::p.adjust.methods, "\"", collapse = ", "), ".",
         call. = FALSE)
  }
  if (top > 0L && !adjust %in% c("none", "bonferroni")) {
    stop("`adjust = \"", adjust, "\"` needs every p-value, which `top` does ",
         "not keep; use adjust = \"bonferroni\", or top = NULL.", call. = FALSE)
  }
  adjust
}

# `threads` of brismolt(), brismolt_test() and brismolt_screen().
check_threads <- function(threads) {
  if (!is.numeric(threads) || length(threads) != 1L || !is.finite(threads) ||
      threads < 1 || threads > 1024 || threads != floor(threads)) {
    stop("`threads` must be a whole number from 1 to 1024.", call. = FALSE)
  }
  as.integer(threads)
}

# `B` of a Monte Carlo test, refused when its replicates would not fit in the
# memory available (see monte_carlo_bytes_per_replicate).
check_replicates <- function(B) {
  if (!is.numeric(B) || length(B) != 1L || !is.finite(B) || B < 1 ||
      B != floor(B) || B > .Machine$integer.max) {
    stop("`B`, the number of Monte Carlo replicates, must be a positive ",
         "whole number.", call. = FALSE)
  }
  needed <- B * monte_carlo_bytes_per_replicate
  available <- available_memory_bytes()
  if (needed > available) {
    stop("`B` = ", format(B, scientific = FALSE), " replicates need about ",
         format_gb(needed), " of memory (their values of S, `null.statistics`, ",
         "and the copies that count them), more than the ", format_gb(available),
         " available; use a smaller `B`.", call. = FALSE)
  }
  as.integer(B)
}
