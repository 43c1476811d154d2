# The formula interface shared by the test and the data plot: a call
# f(response ~ group, data, subset, na.action, weights, strata) evaluated by
# stats::model.frame() as lm() does, so that weights and strata are looked
# up in `data` first (and their missing values go by na.action). Returns the
# response, the group, the weights and the strata (NULL when not given), the
# variables' names and a description of the data.
formula_variables <- function(call, env) {
  formula <- if (is.null(call$formula)) NULL else eval(call$formula, env)
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    stop("`formula` must be a formula of the form response ~ group.", call. = FALSE)
  }
  stratum <- stratum_after_bar(formula)
  if (!is.null(stratum)) {
    stop("`formula` must be response ~ group: a `|` in it is not read as ",
         "strata; give them as strata = ", stratum, ".", call. = FALSE)
  }
  if (is.character(call$weights)) stop_weights_named(call$weights)
  if (is.character(call$strata)) stop_string_for_column("strata", call$strata)
  if (is.matrix(eval(call$data, env))) {
    call$data <- as.data.frame(eval(call$data, env))
  }
  call <- call[c(1L, match(c("formula", "data", "subset", "na.action", "weights",
                             "strata"), names(call), 0L))]
  call[[1L]] <- quote(stats::model.frame)
  frame <- eval(call, env)
  weights <- stats::model.weights(frame)
  variables <- frame[!names(frame) %in% c("(weights)", "(strata)")]
  if (length(variables) != 2L) {
    stop("`formula` must be of the form response ~ group, with one group ",
         "variable.", call. = FALSE)
  }
  data_name <- paste(names(variables), collapse = " by ")
  if (!is.null(weights)) {
    data_name <- paste0(data_name, ", weighted by ", deparse_one(call$weights))
  }
  strata <- frame[["(strata)"]]
  if (!is.null(strata)) {
    data_name <- paste0(data_name, ", stratified by ", deparse_one(call$strata))
  }
  list(response = variables[[1L]], group = variables[[2L]], weights = weights,
       strata = strata, names = names(variables), data_name = data_name)
}

# The text after `|` in a formula response ~ group | stratum, as mixed-model
# and survival formulas write strata; NULL when there is none.
stratum_after_bar <- function(formula) {
  right <- formula[[3L]]
  if (!is.call(right) || !identical(right[[1L]], as.name("|"))) return(NULL)
  deparse_one(right[[3L]])
}
