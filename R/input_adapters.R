# What users pass, as the vectors the test takes: a list of samples, a table
# of counts, group labels as ranks, and the data's name as printed.

# The responses and groups of a list of samples, one per group in order.
list_samples <- function(x) {
  if (length(x) < 2L) {
    stop("`x`, a list of samples, must hold one sample for each of at least ",
         "two groups.", call. = FALSE)
  }
  for (k in seq_along(x)) {
    if (!is.numeric(x[[k]]) && !is.ordered(x[[k]])) {
      stop("`x[[", k, "]]` must be a numeric vector, not ", describe_type(x[[k]]),
           ".", call. = FALSE)
    }
  }
  groups <- rep(seq_along(x), lengths(x))
  values <- unlist(lapply(x, function(sample) {
    if (is.ordered(sample)) as.integer(sample) else as.double(sample)
  }), use.names = FALSE)
  list(values = values, groups = groups)
}

# "x and g, weighted by w, stratified by s", from the caller's expressions
# (NULL for weights or strata not given).
describe_data <- function(x, g, weights, strata) {
  name <- paste(deparse_one(x), "and", deparse_one(g))
  if (!is.null(weights)) name <- paste0(name, ", weighted by ", deparse_one(weights))
  if (!is.null(strata)) name <- paste0(name, ", stratified by ", deparse_one(strata))
  name
}

deparse_one <- function(expression) {
  paste(deparse(expression, width.cutoff = 500L), collapse = " ")
}

# A two-way table of counts, the groups in its rows and the ordered response
# categories in its columns, is the frequency-weighted test on the cells:
# each cell is one row of the data, weighted by its count. `analysis` is
# trend_test() or null_distribution_of().
on_count_table <- function(analysis, counts, data_name, ...) {
  cells <- count_table_cells(counts, ...)
  analysis(cells$response, cells$group, cells$count, ..., strata = cells$stratum,
           weight_type = "frequency", data_name = data_name,
           names = c("response", "group"))
}

# The cells of a table of counts, the groups in its rows, the ordered
# response categories in its columns and, for a three-way table, the strata
# in its third dimension: each cell's response, group, stratum (NULL for a
# two-way table) and count. `...` are the other arguments, of which those
# that the table itself gives are refused.
count_table_cells <- function(counts, ...) {
  dimensions <- length(dim(counts))
  if (!dimensions %in% 2:3 || !is.numeric(counts)) {
    stop("`x` must be a two-way table or matrix of counts (rows the ordered ",
         "groups, columns the ordered responses), or a three-way table whose ",
         "third dimension is the strata, not ", describe_type(counts),
         " with ", dimensions, " dimensions.", call. = FALSE)
  }
  given <- intersect(dot_names(...), c("weights", "weight_type"))
  if (length(given) > 0L) {
    stop("A table's cells are counts: `", given[1], "` cannot be given with it.",
         call. = FALSE)
  }
  if ("strata" %in% dot_names(...)) {
    stop("A table's strata are its third dimension: `strata` cannot be given ",
         "with it.", call. = FALSE)
  }
  count <- as.vector(counts)
  if (anyNA(count) || any(count < 0 | count != floor(count))) {
    stop("`x` must hold counts: whole numbers, non-negative and not missing.",
         call. = FALSE)
  }
  index <- arrayInd(seq_along(count), dim(counts))
  list(response = index[, 2L], group = index[, 1L],
       stratum = if (dimensions == 3L) index[, 3L], count = as.double(count))
}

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
