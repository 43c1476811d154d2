# The exact permutation distribution of S for unit weights and no ties.
#
# S is the sum over groups k of the Mann-Whitney count of group k against all
# higher groups pooled; these counts are independent under the null, so the
# distribution of S is their convolution. The Mann-Whitney count of m
# observations against r has the generating function (Gaussian binomial)
#   prod_{j = 1}^{min(m, r)} (1 - q^(max(m, r) + j)) / (1 - q^j),
# divided by choose(m + r, m). Each group's factor is multiplied into the
# running generating function, which is the convolution done one factor at a
# time: multiplying by (1 - q^a) is a shifted subtraction, dividing by
# (1 - q^j) a cumulative sum with lag j. Scaling by j / (max(m, r) + j) at
# each step keeps the coefficients probabilities, so nothing overflows.
#
# The distribution is symmetric about its mean, and coefficient u depends
# only on coefficients below u, so only the lower half is computed. There
# every intermediate polynomial is increasing and nonnegative, so the
# rounding errors stay relative to the probabilities themselves, far out into
# the tail (a whole-range method such as an FFT would swamp the tail with
# errors relative to the largest coefficient).

# P(S = 0), ..., P(S = floor(max / 2)) for groups of the given sizes, and the
# largest possible S.
exact_lower_half <- function(group_sizes) {
  sizes <- as.double(group_sizes[group_sizes > 0])
  higher <- rev(cumsum(rev(sizes))) - sizes
  largest <- sum(sizes * higher)
  probabilities <- c(1, numeric(largest %/% 2))
  for (k in seq_along(sizes)) {
    probabilities <- convolve_mann_whitney(probabilities, sizes[k], higher[k])
  }
  list(probabilities = probabilities, largest = largest)
}

# The lower part of the convolution of a distribution with that of the
# Mann-Whitney count of m observations against r, over the same indices.
convolve_mann_whitney <- function(distribution, m, r) {
  steps <- min(m, r)
  offset <- max(m, r)
  size <- length(distribution)
  for (j in seq_len(steps)) {
    shift <- offset + j
    if (shift < size) {
      upper <- (shift + 1):size
      distribution[upper] <- distribution[upper] - distribution[1:(size - shift)]
    }
    distribution <- lagged_cumsum(distribution, j) * (j / shift)
  }
  distribution
}

# y[u] = x[u] + y[u - lag]: the cumulative sums of each residue class modulo
# lag, as the rows of a matrix with `lag` rows. Whichever of the rows or the
# columns are fewer are looped over, so the R-level loop never runs more than
# about sqrt(length(x)) times.
lagged_cumsum <- function(x, lag) {
  size <- length(x)
  if (lag == 1) return(cumsum(x))
  if (lag >= size) return(x)
  columns <- ceiling(size / lag)
  cells <- matrix(c(x, numeric(columns * lag - size)), nrow = lag)
  if (lag <= columns) {
    cells <- t(apply(cells, 1L, cumsum))
  } else {
    for (column in 2:columns) {
      cells[, column] <- cells[, column] + cells[, column - 1L]
    }
  }
  as.vector(cells)[seq_len(size)]
}

# The exact null distribution of S for a table of counts `cells`, the
# distinct responses (increasing) in its rows and the groups (increasing) in
# its columns: the possible values of S, increasing, and their
# probabilities. Each response must hold at most one observation; the values
# run from 0 to the largest, and the upper half is the lower one mirrored
# (the middle value, when there is one, only once).
exact_distribution <- function(cells) {
  half <- exact_lower_half(untied_group_sizes(cells))
  mirrored <- rev(half$probabilities)
  if (half$largest %% 2 == 0) mirrored <- mirrored[-1L]
  list(statistic = seq(0, half$largest), probability = c(half$probabilities, mirrored))
}

# The group sizes of a table of counts with at most one observation at each
# response.
untied_group_sizes <- function(cells) {
  if (any(rowSums(cells) > 1)) {
    stop("The exact distribution needs unit (or equal analytic) weights and ",
         "no tied responses; use method = \"asymptotic\" (or \"auto\", which ",
         "chooses).", call. = FALSE)
  }
  colSums(cells)
}

# P(S <= s) and P(S >= s) for an integer s, each read from the lower half
# (the upper tail through the symmetry S -> largest - S), so that neither is
# a difference of nearly equal numbers when it is small.
exact_tails <- function(s, cells) {
  half <- exact_lower_half(untied_group_sizes(cells))
  cumulative <- cumsum(half$probabilities)
  largest <- half$largest
  at_most <- function(t) {
    if (t < 0) return(0)
    if (t >= largest) return(1)
    if (t < length(cumulative)) return(min(1, cumulative[t + 1]))
    max(0, 1 - cumulative[largest - t])
  }
  c(lower = at_most(s), upper = at_most(largest - s))
}
