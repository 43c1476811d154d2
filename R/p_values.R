# The p-value of S: which method gives it, decided before any work, and
# the tails of that method.

# The p-value of S by the method asked for (or chosen), with the
# standardised statistic, the name of the method and which one it was
# (`kind`: "exact", "saddlepoint", "normal" or "montecarlo").
trend_p_value <- function(statistic, parts, moments, alternative, method, correct, B) {
  route <- p_value_route(statistic, parts, moments, method, alternative)
  kind <- route$kind

  normal <- normal_test(statistic, moments, correct && kind == "normal", alternative)
  z <- normal$z

  if (kind == "montecarlo") {
    simulation <- monte_carlo_p_value(statistic, parts, moments, alternative, B)
    p_value <- simulation$p_value
    how <- paste0("Monte Carlo permutation distribution, B = ", B, " replicates")
  } else if (kind %in% c("exact", "saddlepoint")) {
    tails <- route$tails
    p_value <- switch(alternative,
                      two.sided = min(1, 2 * min(tails)),
                      increasing = tails[["upper"]],
                      decreasing = tails[["lower"]])
    how <- if (kind == "exact") {
      "exact permutation distribution"
    } else {
      "saddlepoint approximation"
    }
  } else {
    if (moments$distinct_values < 2L || !(moments$variance > 0)) {
      warning("The null variance of S is not positive (all responses are ",
              "tied, or the total weight is too small): no p-value.",
              call. = FALSE)
    }
    p_value <- normal$p
    how <- if (correct) {
      "normal approximation with continuity correction"
    } else {
      "normal approximation"
    }
  }
  list(p_value = p_value, z = z, how = how, kind = kind, tables = route$tables,
       sizes = route$sizes,
       p_value_interval = if (kind == "montecarlo") simulation$p_value_interval,
       null_statistics = if (kind == "montecarlo") simulation$statistics)
}

# How the p-value is obtained, decided from what is known before any work
# (the method, the weight type, whether every stratum is untied, its group
# sizes and the observed S): a list with `kind` and, for "exact" and
# "saddlepoint", the two tails of S (`tails`); for "exact", what
# brismolt_null() rebuilds the whole distribution from: the strata's tables
# of counts (`tables`) or, untied, their group sizes (`sizes`), when that
# distribution is within the work limit.
#
# Untied responses of unit weight take the untied null (untied_null.R):
# "auto" is exact within the work limit and the saddlepoint approximation
# beyond. Ties and frequency weights take the exact distribution of the
# table of counts within the limit, and "auto" the normal approximation
# beyond it: the saddlepoint approximation above does not apply to them.
# Unequal analytic weights have neither.
p_value_route <- function(statistic, parts, moments, method, alternative) {
  if (method == "montecarlo") return(list(kind = "montecarlo"))
  if (method == "asymptotic") return(list(kind = "normal"))
  if (parts[[1L]]$analytic && method == "saddlepoint") {
    stop("`method = \"saddlepoint\"` needs untied responses of unit weight (or ",
         "analytic weights that are all equal): with unequal analytic weights, use ",
         "method = \"montecarlo\" (or \"asymptotic\", or \"auto\", which chooses).",
         call. = FALSE)
  }
  if (parts[[1L]]$analytic) {
    chosen_exact_distribution(parts, moments, method, statistic)
    return(list(kind = "normal"))
  }
  sizes <- untied_strata_sizes(parts, moments)
  if (!is.null(sizes)) {
    route <- untied_p_value_route(statistic, sizes, method,
                                  sum(vapply(parts, function(part) length(part$values),
                                             numeric(1))),
                                  alternative)
    if (route$kind == "exact") route$sizes <- untied_whole_sizes(sizes)
    return(route)
  }
  if (method == "saddlepoint") {
    stop("`method = \"saddlepoint\"` needs untied responses of unit weight; with ",
         "tied responses or frequency weights, use method = \"exact\" (or \"auto\", ",
         "which is exact within the work limit and the normal approximation beyond).",
         call. = FALSE)
  }
  distribution <- chosen_exact_distribution(parts, moments, method, statistic)
  if (is.null(distribution)) return(list(kind = "normal"))
  list(kind = "exact", tails = distribution$tails, tables = distribution$tables)
}

# The strata's group sizes, kept with an exact p-value of untied data when
# the whole distribution they give is within the work limit (the tails
# alone may have been far cheaper), from which brismolt_null() rebuilds it;
# NULL otherwise.
untied_whole_sizes <- function(sizes, work_limit = exact_work_limit()) {
  largest <- sum(vapply(sizes, function(stratum) {
    sum(stratum * (rev(cumsum(rev(stratum))) - stratum))
  }, numeric(1)))
  if (untied_null_exact_work(sizes, largest %/% 2) > work_limit) return(NULL)
  sizes
}

# The exact distribution, when it is asked for or chosen: NULL for another
# method, otherwise a list with the strata's tables of counts (`tables`) and,
# given the observed S, its two tails (`tails`), or without it the whole
# distribution (`distribution`). "exact" needs weights that are counts and
# stops when the work passes options(brismolt.exact_work); "auto" tries it
# for counts and equal analytic weights, and takes the normal approximation
# when it would pass that limit. One stratum's tails are pruned to the tail
# asked for; strata convolve their whole distributions, each within the
# limit. `moments` are the strata's, from stratified_moments(parts).
chosen_exact_distribution <- function(parts, moments, method, statistic = NULL) {
  if (method == "exact" && parts[[1L]]$analytic) {
    stop("The exact distribution needs frequency weights (or analytic weights ",
         "that are all equal): with unequal analytic weights, use method = ",
         "\"montecarlo\" (or \"asymptotic\", or \"auto\", which chooses).",
         call. = FALSE)
  }
  if (!(method == "exact" || (method == "auto" && !parts[[1L]]$analytic))) {
    return(NULL)
  }
  refused <- function(outcome) {
    if (method == "exact") stop(outcome$refusal, call. = FALSE)
    NULL
  }
  # Refused from the margins, before any table is built.
  refusal <- predicted_refusal(parts, moments, tails_only = length(parts) == 1L &&
                                 !is.null(statistic))
  if (!is.null(refusal)) return(refused(list(refusal = refusal)))
  tables <- lapply(parts, stratum_cells)
  if (length(tables) == 1L && !is.null(statistic)) {
    outcome <- exact_tails_or_refusal(statistic, tables[[1L]])
    if (is.null(outcome$tails)) return(refused(outcome))
    return(list(tables = tables, tails = outcome$tails))
  }
  distributions <- vector("list", length(tables))
  for (k in seq_along(tables)) {
    outcome <- exact_distribution_or_refusal(tables[[k]])
    if (is.null(outcome$distribution)) return(refused(outcome))
    distributions[[k]] <- outcome$distribution
  }
  distribution <- Reduce(convolve_distributions, distributions)
  result <- list(tables = tables, distribution = distribution)
  if (!is.null(statistic)) result$tails <- distribution_tails(statistic, distribution)
  result
}

# S - E moved half a unit towards the null in the direction that makes the
# p-value larger, as stats::wilcox.test() does: down for "increasing", up for
# "decreasing", towards zero (not past it) for "two.sided".
continuity_corrected <- function(deviation, alternative) {
  switch(alternative,
         increasing = deviation - 0.5,
         decreasing = deviation + 0.5,
         two.sided = sign(deviation) * pmax(abs(deviation) - 0.5, 0))
}
