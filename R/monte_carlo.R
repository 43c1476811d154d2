# Monte Carlo p-values for the trend test with integer frequency weights.
#
# Shuffling the group labels of the expanded data (each observation repeated
# as often as its weight) keeps the total weight at each distinct response
# and in each group, and S depends on nothing but the table of weight by
# response level and group. The native routine deals the labels out over the
# levels in their fixed order, level by level from what each group has left
# (a bounded random number per observation at small levels, a hypergeometric
# draw per group at large ones), and sums S as it goes: no replicate expands
# the data or sorts anything. Its random numbers come from its own fast
# generator, seeded for each batch from the batch's stream.
#
# Replicates run in batches, each with its own L'Ecuyer-CMRG stream derived
# from the caller's random number generator. A batch holds at most
# monte_carlo_batch_size replicates and about monte_carlo_batch_work units of
# the routine's work (see the `work` of the inputs below), some 60-200 ms
# here, so that a worker abandoned by an interrupt (see abandoned()) stops
# soon. The layout depends on B and the data alone, never on the number of
# workers, whether a future plan is set or the machine's speed, so one seed
# gives one p-value everywhere.

monte_carlo_batch_size <- 250L
monte_carlo_batch_work <- 1e7

# Runs longer than this many seconds (expected) show a progress bar.
monte_carlo_progress_after <- 2

# A replicate is as extreme as the data when its deviation from the null mean
# falls short of the observed one by at most this fraction of the larger of
# the observed deviation and the null standard deviation. With integer
# weights S is a multiple of 1/2 and exact up to 2^52, so exact ties always
# count; beyond that the sums are rounded, and this keeps rounding from
# deciding a tie.
monte_carlo_tie_tolerance <- 1e-7

# The memory a replicate holds at the peak of a Monte Carlo test: its value
# of S in the result, in its batch and as a deviation from the mean, and a
# comparison of that.
monte_carlo_bytes_per_replicate <- 28

# The memory the system can give this process now, where it says (Linux);
# Inf elsewhere, where only the allocation itself can refuse.
available_memory_bytes <- function() {
  meminfo <- if (file.exists("/proc/meminfo")) {
    tryCatch(readLines("/proc/meminfo"), error = function(condition) character())
  }
  line <- grep("^MemAvailable:", meminfo, value = TRUE)
  if (length(line) != 1L) return(Inf)
  kilobytes <- suppressWarnings(as.numeric(gsub("[^0-9]", "", line)))
  if (is.na(kilobytes)) Inf else kilobytes * 1024
}

format_gb <- function(bytes) paste(format(bytes / 2^30, digits = 2), "GB")

# The margins of the table of weight by distinct response (ascending) and by
# group (ascending), from observations of positive weight, as the inputs of
# the replicate routine for whole-number frequency weights.
frequency_margins <- function(values, group_ranks, weights) {
  if (sum(weights) > .Machine$integer.max) {
    stop("The total weight is too large for Monte Carlo p-values (at most ",
         .Machine$integer.max, "); use method = \"asymptotic\".", call. = FALSE)
  }
  positive <- weights > 0
  values <- values[positive]
  weights <- weights[positive]
  level_totals <- as.integer(tie_weight_totals(values, weights))
  group_totals <- as.integer(group_weight_totals(group_ranks[positive], weights))
  # The routine deals a level out observation by observation up to 48 per
  # group but one, and splits a larger one by hypergeometric draws, one per
  # group, which cost about as much as those.
  deal_limit <- 48 * (length(group_totals) - 1)
  list(routine = "rcpp_monte_carlo_statistics",
       arguments = list(level_totals = level_totals, group_totals = group_totals),
       work = sum(1 + pmin(level_totals, deal_limit + 1)))
}

# The inputs of the replicate routine for analytic weights, which permutes
# the group labels of the rows themselves, a pass over the rows each time.
row_permutation_inputs <- function(values, group_ranks, weights) {
  list(routine = "rcpp_row_permutation_statistics",
       arguments = list(values = values, groups = match(group_ranks, sort(unique(group_ranks))),
                        weights = weights),
       work = length(values))
}

# One batch of `size` replicates from the current random number stream: the
# values of S, summed over the strata, each stratum's from the routine and
# its arguments in its element of `inputs`, in turn. NULL, at once, on a
# worker abandoned by an interrupt (see abandoned()).
simulate_batch <- function(size, inputs, progress = NULL, running = NULL) {
  if (abandoned(running)) return(NULL)
  statistics <- Reduce(`+`, lapply(inputs, function(stratum) {
    do.call(".Call", c(list(stratum$routine), unname(stratum$arguments),
                       list(as.integer(size), PACKAGE = "Brismolt")))
  }))
  if (!is.null(progress)) progress(amount = size)
  statistics
}

# The batches of B replicates of the strata in `inputs`, through future.apply
# when the caller has set a future plan other than sequential, and in this
# session otherwise. Returns
# the list of the batches' values of S. The caller's random number generator
# is advanced by one draw, whatever the kind, and is left of the kind it was.
simulate_null <- function(inputs, B, progress = monte_carlo_progress_wanted()) {
  sizes <- batch_sizes(B, sum(vapply(inputs, `[[`, numeric(1), "work")))
  start <- sample.int(.Machine$integer.max, 1L)
  caller_seed <- get(".Random.seed", envir = globalenv())
  on.exit(assign(".Random.seed", caller_seed, envir = globalenv()))
  seeds <- batch_seeds(start, length(sizes))

  parallel <- future_plan_set()
  if (progress) {
    workers <- if (parallel) future::nbrOfWorkers() else 1
    assign(".Random.seed", seeds[[1L]], envir = globalenv())
    pilot <- system.time(simulate_batch(1L, inputs))[["elapsed"]]
    progress <- pilot * B / workers > monte_carlo_progress_after
  }
  run <- function(progressor) {
    if (parallel) {
      return(on_workers(function(running) {
        future.apply::future_lapply(
          sizes, simulate_batch, inputs = inputs, progress = progressor,
          running = running, future.seed = seeds)
      }))
    }
    lapply(seq_along(sizes), function(batch) {
      assign(".Random.seed", seeds[[batch]], envir = globalenv())
      simulate_batch(sizes[batch], inputs, progressor)
    })
  }
  if (!progress) return(run(NULL))
  with_progress_bar(run(progressr::progressor(steps = B)))
}

# The sizes of the batches of B replicates, each replicate doing `work`.
batch_sizes <- function(B, work) {
  size <- as.integer(max(1, min(monte_carlo_batch_size, monte_carlo_batch_work %/% work)))
  sizes <- rep(size, B %/% size)
  if (B %% size > 0L) sizes <- c(sizes, B %% size)
  sizes
}

# One L'Ecuyer-CMRG stream per batch, from a seed drawn by the caller.
batch_seeds <- function(start, batches) {
  RNGkind("L'Ecuyer-CMRG")
  set.seed(start)
  seed <- get(".Random.seed", envir = globalenv())
  seeds <- vector("list", batches)
  for (batch in seq_len(batches)) {
    seeds[[batch]] <- seed
    seed <- parallel::nextRNGStream(seed)
  }
  seeds
}

# Progress is shown in interactive sessions when progressr is installed,
# unless options(brismolt.progress = FALSE).
monte_carlo_progress_wanted <- function() {
  isTRUE(getOption("brismolt.progress", interactive())) &&
    requireNamespace("progressr", quietly = TRUE)
}

# The user's progressr handlers show the bar. When they are global they
# already catch the progress signals; otherwise the run is wrapped here.
with_progress_bar <- function(expr) {
  if (isTRUE(progressr::handlers(global = NA))) return(expr)
  progressr::with_progress(expr, enable = TRUE)
}

# The Monte Carlo p-value, (1 + replicates at least as extreme) / (1 + B) in
# the direction of the alternative (two-sided, twice the smaller of the two),
# for an observed S summed over the strata `parts`, with the interval of the
# p-value and the replicates' values of S (kept for plotting the null
# distribution: B doubles, 80 kB at the default B).
monte_carlo_p_value <- function(statistic, parts, moments, alternative, B) {
  doubled <- alternative == "two.sided"
  # A single response level leaves one possible value of S, the mean.
  if (moments$distinct_values < 2L) {
    return(list(p_value = tail_share(1 + B, B, doubled),
                p_value_interval = monte_carlo_interval(1 + B, B, doubled),
                statistics = rep(moments$mean, B)))
  }
  inputs <- lapply(parts, function(part) {
    if (part$analytic) {
      row_permutation_inputs(part$values, part$group_ranks, part$weights)
    } else {
      frequency_margins(part$values, part$group_ranks, part$weights)
    }
  })
  statistics <- replicate_storage(B)
  offset <- 0
  for (batch in simulate_null(inputs, B)) {
    statistics[offset + seq_along(batch)] <- batch
    offset <- offset + length(batch)
  }
  deviation <- statistic - moments$mean
  tolerance <- monte_carlo_tie_tolerance *
    max(abs(deviation), sqrt(max(moments$variance, 0)))
  deviations <- statistics - moments$mean
  # The observed table is one of the 1 + B equally likely ones: each tail's
  # p-value is a share of them.
  upper <- 1 + sum(deviations >= deviation - tolerance)
  lower <- 1 + sum(deviations <= deviation + tolerance)
  # Two-sided: twice the smaller tail, as for every method.
  count <- switch(alternative, increasing = upper, decreasing = lower,
                  two.sided = min(upper, lower))
  list(p_value = tail_share(count, B, doubled),
       p_value_interval = monte_carlo_interval(count, B, doubled),
       statistics = statistics)
}

# The vector for the replicates' values of S, allocated before the first
# replicate runs, so that a `B` too large for the memory is refused at once
# rather than after the replicates.
replicate_storage <- function(B) {
  tryCatch(numeric(B), error = function(condition) {
    stop("`B` = ", format(B, scientific = FALSE), " replicates need ",
         format_gb(8 * B), " for their values of S (`null.statistics`), more ",
         "than R could allocate; use a smaller `B`.", call. = FALSE)
  })
}

# The confidence level of the interval reported for a Monte Carlo p-value.
monte_carlo_interval_level <- 0.99

# A one-sided p-value from its count of tables at least as extreme among the
# 1 + B, doubled (and capped at 1) for the two-sided one.
tail_share <- function(count, B, doubled) {
  share <- count / (1 + B)
  if (doubled) min(1, 2 * share) else share
}

# The Clopper-Pearson interval of the p-value's share: the binomial
# proportion's exact interval for `count` successes (at least the observed
# table's one) in 1 + B trials, whose estimate is the Monte Carlo p-value
# itself, doubled and capped at 1 as the two-sided p-value is.
monte_carlo_interval <- function(count, B, doubled) {
  trials <- 1 + B
  level <- monte_carlo_interval_level
  alpha <- (1 - level) / 2
  low <- stats::qbeta(alpha, count, trials - count + 1)
  high <- if (count == trials) 1 else stats::qbeta(1 - alpha, count + 1, trials - count)
  interval <- c(low, high)
  if (doubled) interval <- pmin(1, 2 * interval)
  structure(interval, conf.level = level)
}
