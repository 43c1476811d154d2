# R keeps vectors of up to 16 doubles in its own pages, where a memory checker
# cannot see a read past the end. These cases use vectors of 100 and more
# elements, so that each sits in its own allocation, exactly as long as the
# routine may read, in every accepted type, on every path and in every routine.

call_rounded <- function(values, groups, weights) {
  .Call("rcpp_brismolt_rounded", values, groups, weights, PACKAGE = "Brismolt")
}

call_tie_totals <- function(values, weights) {
  .Call("rcpp_tie_weight_totals", values, weights, PACKAGE = "Brismolt")
}

# The total weight at each distinct value, in increasing order of the value.
tie_totals_reference <- function(values, weights) {
  values <- as.double(values)
  keep <- !is.na(values)
  as.vector(tapply(as.double(weights)[seq_along(values)][keep], values[keep], sum))
}

test_that("arguments exactly as long as values are read to their end and no further", {
  set.seed(7)
  n <- 100
  values <- sample(0:5, n, replace = TRUE)
  groups <- sample(1:4, n, replace = TRUE)
  weights <- sample(0:3, n, replace = TRUE)
  converters <- list(logical = as.logical, integer = as.integer, double = as.double,
                     complex = as.complex, raw = as.raw)
  cases <- list()
  for (type in names(converters)) {
    convert <- converters[[type]]
    cases[[paste("values as", type)]] <- list(convert(values), groups, as.double(weights))
    cases[[paste("groups as", type)]] <- list(as.double(values), convert(groups), as.double(weights))
    cases[[paste("weights as", type)]] <- list(as.double(values), groups, convert(weights))
  }
  cases[["no values, long groups and weights"]] <- list(numeric(0), groups, as.double(weights))
  cases[["groups and weights one longer"]] <- list(as.double(values[-n]), groups, as.double(weights))
  for (name in names(cases)) {
    case <- cases[[name]]
    m <- length(case[[1]])
    expected <- naive_statistic(case[[1]], as.integer(case[[2]])[seq_len(m)],
                                as.double(case[[3]])[seq_len(m)])
    for (path in statistic_paths) {
      got <- with_statistic_path(path, call_routine(case[[1]], case[[2]], case[[3]]))
      expect_same_bits(got, expected, label = paste(path, name))
    }
    # Integer weights: the loop is exact, so the once-rounded sum has its bits.
    expect_same_bits(call_rounded(case[[1]], case[[2]], case[[3]]), expected,
                     label = paste("rounded", name))
    if (m > 0) {
      expect_same_bits(call_tie_totals(case[[1]], case[[3]]),
                       tie_totals_reference(case[[1]], case[[3]]),
                       label = paste("tie totals", name))
    }
  }
})

test_that("groups or weights one element short are rejected before any read", {
  short <- routine_failures(200L)
  short <- short[grepl(": short", names(short))]
  for (name in names(short)) {
    failure <- short[[name]]
    paths <- if (failure$routine == "rcpp_brismolt") statistic_paths else "auto"
    for (path in paths) {
      expect_error(with_statistic_path(path, call_native(failure$routine, failure$args)),
                   failure$message, fixed = TRUE, label = paste(path, name))
    }
  }
})
