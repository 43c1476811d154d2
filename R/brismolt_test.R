#' Trend test across ordered groups, with frequency or analytic weights
#'
#' Tests whether responses tend to increase (or decrease) across ordered
#' groups with the statistic \eqn{S} of [brismolt()], the classical
#' Jonckheere-Terpstra trend test when every weight is one. Weights are
#' either frequencies (an observation of weight \eqn{w} counts as \eqn{w}
#' identical observations) or analytic (each row is one observation whose
#' weight scales its pairs in \eqn{S}).
#'
#' @section Which weights:
#' Use `weight_type = "frequency"` when a row stands for \eqn{w} independent
#' observations with the same response and group, as in a table of counts.
#' Use `weight_type = "analytic"` when each row is one independent unit whose
#' response is more or less precise, such as a litter's mean weighted by its
#' number of pups: the pups of a litter are not independent observations, and
#' counting them as such makes p-values far too small.
#'
#' @details
#' **Frequency weights.** Under the null hypothesis every assignment of the
#' (expanded) observations to groups of the observed sizes is equally likely.
#' With \eqn{W} the total weight, \eqn{W_k} the total weight of group \eqn{k}
#' and \eqn{T} the total weight at each distinct response, \eqn{S} has mean
#' \eqn{E = (W^2 - \sum_k W_k^2)/4} and the tie-corrected variance
#' \deqn{V = \frac{W(W-1)(2W+5) - \sum W_k(W_k-1)(2W_k+5) - \sum T(T-1)(2T+5)}{72}
#'   + \frac{\sum W_k(W_k-1)(W_k-2) \sum T(T-1)(T-2)}{36 W(W-1)(W-2)}
#'   + \frac{\sum W_k(W_k-1) \sum T(T-1)}{8 W(W-1)}.}{V = [W(W-1)(2W+5) - sum W_k(W_k-1)(2W_k+5) - sum T(T-1)(2T+5)] / 72 + [sum W_k(W_k-1)(W_k-2)] [sum T(T-1)(T-2)] / [36 W(W-1)(W-2)] + [sum W_k(W_k-1)] [sum T(T-1)] / [8 W(W-1)].}
#' Frequency weights must be whole numbers.
#'
#' **Analytic weights.** The rows, each keeping its response and weight, are
#' exchangeable across the group slots: every assignment of the \eqn{n} rows
#' to groups of the observed numbers of rows is equally likely. \eqn{S} is
#' then a quadratic assignment statistic, whose permutation mean and variance
#' have closed forms in sums over the matrix of group slots and over
#' \eqn{B_{ij} = w_i w_j c(x_i, x_j)}{B[i, j] = w[i] w[j] c(x[i], x[j])}
#' (its total, sum of squares, sum of \eqn{B_{ij} B_{ji}}{B[i, j] B[j, i]}
#' and the sums of squares and products of its row and column sums),
#' computed natively from one sort in O(n log n) time. Multiplying every
#' weight by a constant leaves \eqn{z} and the p-values unchanged (to the bit
#' for powers of two, to about \eqn{10^{-12}}{1e-12} otherwise); weights
#' that are all equal give the unweighted test. Analytic weights must be
#' finite and non-negative.
#'
#' **Rows of weight zero** are absent: they are removed before anything else,
#' so they never change the method or the result.
#'
#' **p-values.** `method = "asymptotic"` refers
#' \eqn{z = (S - E)/\sqrt{V}}{z = (S - E) / sqrt(V)} to the standard normal
#' distribution. With `correct = TRUE` (frequency weights, or analytic
#' weights that are all equal) \eqn{S - E} is first moved half a unit towards
#' the null in the direction that makes the p-value larger, as
#' [stats::wilcox.test()] does: down for `"increasing"`, up for
#' `"decreasing"`, and towards zero (not past it) for `"two.sided"`.
#' `method = "exact"` uses the exact permutation distribution of \eqn{S}
#' given the margins of the table of (expanded) observations by response and
#' group: ties, frequency weights and tables of counts included, with analytic
#' weights only when they are all equal (the unweighted test); unequal
#' analytic weights are refused. Untied unit weights take the product of
#' the generating functions (Gaussian binomials) of each group's
#' Mann-Whitney count against all higher groups pooled, strata included,
#' whose coefficients are needed only up to the nearer end of the support:
#' a far tail costs little at any sample size. Its passes subtract, and
#' towards the middle of the distribution of large groups their rounding
#' errors grow, so they run in extended and in double precision and the
#' tails are taken only where the two agree to a relative
#' \eqn{10^{-10}}{1e-10} (elsewhere `"exact"` stops with an error and the
#' other methods use the saddlepoint approximation below). Everything else
#' takes a dynamic program over the distinct
#' responses in increasing order, whose state is what each group has been
#' given so far and whose partial \eqn{2S} are exact integers (or the same
#' program on the transposed table, when that is cheaper); partial tables
#' whose every completion is on one side of the observed \eqn{S} leave it at
#' once for their tail. Each tail probability is a sum of products of
#' nonnegative numbers, summed over its own tail only, so its relative error
#' stays below \eqn{m 2^{-53}}{m 2^-53} however small it is, \eqn{m} being
#' the number of roundings a term meets: per response level about twice its
#' count plus twice the number of groups plus the number of ways its count
#' can be split among the groups, plus the number of values of \eqn{S}
#' (below \eqn{10^{-10}}{1e-10} for the sizes the limit admits);
#' probabilities below \eqn{2^{-1022}}{2^-1022} have an absolute error of
#' about \eqn{10^{-315}}{1e-315} instead.
#'
#' `method = "saddlepoint"` is for untied responses of unit weight (or equal
#' analytic weights), strata included: the Lugannani-Rice approximation of
#' each tail with Daniels' second continuity correction, on the exact
#' cumulant generating function of \eqn{S}, a sum of
#' \eqn{\log(\sinh(t i/2)/(t i/2))}{log(sinh(t i / 2) / (t i / 2))} terms over
#' the strata's and groups' sizes (evaluated from its power series in
#' \eqn{O(1)} per group where that converges). Unlike the normal
#' approximation, its relative error stays small far into the tails: below
#' 1\% down to \eqn{10^{-300}}{1e-300} on shapes from 2 to 10 groups, balanced
#' and very unbalanced, away from the last few points of the support. There,
#' and for small samples, where it is least accurate, the exact tail costs
#' little, and it is used instead wherever its work is below
#' \eqn{2^{20}}{2^20} (about a millisecond): the result's `p.value.method`
#' says which gave the p-value. With tied responses, frequency weights other
#' than one, or unequal analytic weights the approximation does not apply,
#' and `"saddlepoint"` is an error.
#'
#' **Which method "auto" chooses** is decided before any work, from the
#' weight type, whether the responses are tied, the group sizes and the
#' observed \eqn{S}: untied unit weights are exact within the work limit
#' below and by the saddlepoint approximation beyond it; ties and frequency
#' weights exact within the limit and by the normal approximation beyond it;
#' unequal analytic weights by the normal approximation. It chooses Monte
#' Carlo, whose error is the user's choice of `B`, only when `B` is given,
#' as the number of permutations asks for them in other permutation tests.
#'
#' The exact distribution's work is predicted from the margins before it
#' runs (the group sizes and the number of observations at each distinct
#' response; near the limit the dynamic program's is counted too), in
#' updates of one probability: beyond `getOption("brismolt.exact_work")`
#' (default \eqn{2^{31}}{2^31}, one to two seconds on a current machine)
#' `method = "exact"` stops at once with an error saying how large the
#' problem is, rather than running for minutes or hours. The limit is a count, not a time, so that "auto" chooses the same
#' way on every machine; the untied route's work is counted in the same
#' units. Ctrl-C stops the exact distribution within a second.
#' For every method the two-sided p-value is twice the smaller one-sided
#' p-value, but at most 1.
#'
#' `method = "montecarlo"` simulates the permutation distribution with `B`
#' replicates. With frequency weights, shuffling the group labels of the
#' expanded data is drawing a random table of weight by response and group
#' with the observed margins; each replicate deals the labels out over the
#' distinct responses in their fixed order, natively, so no replicate expands
#' or sorts the data. With analytic weights each replicate permutes the group
#' labels of the rows and sums \eqn{S} over the responses sorted once. The
#' random numbers come from a xoshiro256++ generator seeded, batch by batch,
#' from R's. The p-value in a direction is \eqn{(1 + b)/(1 + B)}, where
#' \eqn{b} replicates have \eqn{S} at least (or at most) the observed one. A
#' replicate within \eqn{10^{-7}} times the larger of \eqn{|S - E|} and
#' \eqn{\sqrt{V}}{sqrt(V)} of the observed value counts as a tie, so that
#' rounding never decides one (with integer weights \eqn{S} is exact up to
#' \eqn{2^{52}}). The p-value's own error is given by the Clopper-Pearson
#' 99% interval for \eqn{1 + b} successes in \eqn{1 + B} trials, whose
#' estimate is that p-value (two-sided, the smaller tail's interval doubled
#' and capped at 1), printed next to it: where the p-value of unlimited
#' replicates plausibly lies. Results are reproducible with
#' [set.seed()]: the replicates run in batches of at most 250, fewer for
#' large data (a batch takes at most about 0.2 seconds), each with its own
#' L'Ecuyer-CMRG stream derived from one draw of the session's generator,
#' whose kind is left unchanged. When the future.apply package is installed
#' and a parallel plan is set (e.g. `future::plan(future::multisession)`),
#' the batches run on its workers, with the same streams: one seed gives the
#' same p-value for any number of workers, and without a plan. An interrupt
#' (Ctrl-C) stops the workers of this machine within their current batch, so
#' the session's next parallel call does not wait for abandoned work. Runs expected
#' to take more than about 2 seconds show a progress bar through the
#' progressr package (also from parallel workers; [progressr::handlers()]
#' chooses its look) in interactive sessions; `options(brismolt.progress =
#' FALSE)` turns it off, and `TRUE` turns it on elsewhere.
#'
#' **Confidence interval.** With `conf.int = TRUE` the concordance
#' probability \eqn{\theta = S/P}{theta = S / P} (\eqn{P} the weight of the
#' between-group pairs) gets an asymptotic interval that does not assume the
#' null, from the jackknife: each unit left out in turn gives
#' \eqn{\theta_u}{theta_u}, the variance is \eqn{(N-1)/N}{(N - 1) / N} times
#' the sum of their squared deviations from their mean (all computed from
#' what each row adds to \eqn{S}, in O(n log n)), and the interval is the
#' normal one on the logit scale, so it stays inside (0, 1). Where the
#' jackknife sees no spread, because every between-group pair is concordant
#' (an estimate of 1), every one discordant (0) or every one tied, the
#' variance it gives is 0 whatever \eqn{\theta}{theta} is, and the interval
#' is instead the Clopper-Pearson interval for \eqn{\hat\theta m}{theta m}
#' successes in \eqn{m} trials, \eqn{m} the smaller group's number of units
#' (with more groups, their harmonic mean over the pairs of groups, weighted
#' by the pairs): \eqn{\theta(1-\theta)/m}{theta (1 - theta) / m} bounds
#' the estimate's variance for any distributions, and at an estimate of 1 the
#' lower bound, \eqn{(\alpha/2)^{1/m}}{(alpha / 2)^(1 / m)} with
#' \eqn{\alpha}{alpha} = 1 - `conf.level`, is exact for any distributions (for two groups of 5 separated completely, the 95%
#' interval is \[0.478, 1\]). With a one-sided alternative it is
#' one-sided, as [stats::wilcox.test()]'s is: from the lower bound to 1 for
#' `"increasing"`, from 0 to the upper bound for `"decreasing"`. The units
#' are the expanded observations with frequency weights and the rows with
#' analytic ones.
#' `Rscript bench/concordance_interval_coverage.R` measures its coverage.
#'
#' **Strata.** With `strata`, the observations are exchangeable only within
#' their stratum (a centre, a dam, a batch), and the strata are not pooled:
#' \eqn{S} is the sum of the strata's own statistics (pairs of observations
#' in different strata count for nothing), and since these are independent
#' under the null, its mean and variance are the sums of the strata's (each
#' of the weight type's closed form above). Monte Carlo replicates permute
#' the groups within each stratum, stratum after stratum from each batch's
#' random numbers (so a seed still gives one p-value with or without a
#' future plan), and the exact distribution is the convolution of the
#' strata's, each stratum's within the work limit below (`"auto"` takes the
#' normal approximation when one is not). The estimate is
#' then the concordance probability over the between-group pairs within
#' strata, \eqn{S} over their total weight. A stratum whose observations
#' are all in one group has no such pair and is left out (it is not counted
#' in `strata`, `group.weights` or `group.sizes`). `conf.int = TRUE` is
#' refused with more than one stratum: the jackknife above treats the
#' units as one sample, which strata are not.
#'
#' Observations missing any of the response, the group, the weight or the
#' stratum are removed (from all of them together).
#'
#' @param x A numeric vector of responses (dates, times, durations and
#'   `integer64` as in [brismolt()]; a one-column matrix, such as from
#'   [scale()], when `g` is given) or an ordered factor (its levels give the
#'   order of the responses); or a two-way table or matrix of counts whose
#'   rows are the ordered groups and whose columns are the ordered response
#'   categories, as from `table(group, response)` (the frequency-weighted
#'   test on the cells, without expanding them); or a list of samples, one per
#'   group in group order, as [stats::kruskal.test()] takes (`weights` and
#'   `strata`, if any, in the order of `unlist(x)`). A three-way table (as
#'   from `table(group, response, stratum)`, or a three-dimensional array)
#'   has the strata in its third dimension. A table and a list hold the
#'   groups themselves: with them `g` is an error, and so is any further
#'   argument not given by name.
#' @param g The group of each observation: a factor (its levels, empty ones
#'   included, give the order), or a numeric, integer or logical vector, whose
#'   distinct values are ranked. Character vectors are refused: make them a
#'   factor with the levels in order.
#' @param weights `NULL` (every weight one) or a numeric vector of finite,
#'   non-negative weights, of the kind given by `weight_type`. In the formula
#'   method, it is looked up in `data` first, as in [stats::lm()]: pass the
#'   column (`weights = pups`), not its name.
#' @param strata `NULL` (one stratum) or the stratum of each observation: a
#'   factor or a character, numeric or logical vector (strata have no order);
#'   see Details. In the formula method, looked up in `data` first, as
#'   `weights` is: pass the column (`strata = centre`), not its name.
#' @param alternative `"two.sided"`, `"increasing"` (larger responses in
#'   higher groups: \eqn{S} above its null mean, a concordance probability
#'   above 0.5) or `"decreasing"`; `"greater"` and `"less"` are accepted for
#'   the last two.
#' @param method `"auto"`, `"asymptotic"` (the normal approximation),
#'   `"exact"`, `"saddlepoint"` or `"montecarlo"`, or the start of one of
#'   them; see Details. `"auto"` chooses `"montecarlo"` only when `B` is
#'   given.
#' @param correct `TRUE` for a continuity correction of the normal
#'   approximation; an error with `method = "exact"`, `"saddlepoint"` or
#'   `"montecarlo"`, which have none (with `"auto"`, used when the normal
#'   approximation is the one chosen, as in [stats::wilcox.test()]).
#' @param B The number of Monte Carlo replicates, a positive whole number.
#'   Giving it asks for `method = "montecarlo"` (with `"auto"`, the
#'   default); it is an error with any other method, and when its values of
#'   \eqn{S} and their working copies (about 28 bytes a replicate) would
#'   not fit in the memory available.
#' @param weight_type `"frequency"` (the default: a weight is a whole number
#'   of identical observations) or `"analytic"` (each row is one observation
#'   and its weight scales its pairs); see the section on which weights.
#' @param conf.int `TRUE` for a confidence interval for the concordance
#'   probability (see Details).
#' @param conf.level The confidence level of the interval, between 0 and 1;
#'   an error without `conf.int = TRUE`.
#' @param threads The number of threads that compute \eqn{S}, a whole number
#'   from 1 (the default) to 1024; as in [brismolt()], the result is the same
#'   to the bit for every number of threads. The rest of the test runs on
#'   one.
#' @param formula A formula `response ~ group`.
#' @param data An optional data frame (or matrix) holding the variables of
#'   the formula, the weights and the strata.
#' @param subset An optional vector selecting the observations to use.
#' @param na.action What to do with missing values; by default
#'   `getOption("na.action")`.
#' @param ... For the formula method, the arguments of the default method;
#'   any other argument is an error that names it (and the argument it most
#'   likely misspells), without evaluating it.
#'
#' @return A list of class `c("brismolt_test", "htest")`, printed as any
#'   `htest`, with elements
#'   \item{statistic}{\eqn{S}: the exact sum rounded once, as from
#'     `brismolt(exact = FALSE)`, in O(n log n) time for any weights (the
#'     pair loop's bits wherever its sum is exact).}
#'   \item{estimate}{The concordance probability \eqn{S / \sum_{g_i < g_j}
#'     w_i w_j}{S / sum over g[i] < g[j] of w[i] w[j]}: the share of
#'     between-group pairs in which the higher group has the larger response,
#'     ties counting one half; 0.5 without trend.}
#'   \item{null.value}{The concordance probability without trend, 0.5.}
#'   \item{conf.int}{With `conf.int = TRUE`, the interval for the
#'     concordance probability, with its `conf.level` as an attribute.}
#'   \item{p.value}{The p-value.}
#'   \item{alternative}{The alternative hypothesis.}
#'   \item{method}{The test and the method used for the p-value.}
#'   \item{p.value.method}{How the p-value was obtained: `"exact"`,
#'     `"saddlepoint"`, `"normal"` or `"montecarlo"`.}
#'   \item{data.name}{The data.}
#'   \item{null.mean, null.variance}{\eqn{E} and \eqn{V}. With analytic
#'     weights they, and \eqn{S}, are computed on the weights divided by a
#'     power of two (which is exact) near the largest, or, when the largest
#'     exceeds every other by more than \eqn{2^{256}}{2^256}, near the
#'     geometric mean of the two largest, and reported in the units of the
#'     weights given, `Inf` (or 0) only where the true value is beyond the
#'     range of doubles; \eqn{V}, of the fourth power of the weights, leaves
#'     it first. `estimate`, `z` and `p.value`, computed on the divided
#'     weights, keep their digits; a largest weight more than
#'     \eqn{2^{1200}}{2^1200} times every other is an error.}
#'   \item{z}{The standardised statistic (with the continuity correction
#'     when it was asked for).}
#'   \item{group.weights}{The total weight of each group with observations
#'     of positive weight, in the order of the groups (the group sizes when
#'     unweighted).}
#'   \item{group.sizes}{The number of rows of positive weight in each of
#'     those groups.}
#'   \item{weight.type}{`"frequency"` or `"analytic"`.}
#'   \item{strata}{With `strata`, the number of strata that have
#'     observations in two groups or more (and enter the test).}
#'   \item{null.tables}{For an exact p-value with ties or frequency weights,
#'     the table of counts (distinct responses by groups) of each stratum,
#'     from which [brismolt_null()] rebuilds the exact distribution.}
#'   \item{null.group.sizes}{For an exact p-value of untied responses, the
#'     group sizes of each stratum, from which [brismolt_null()] rebuilds the
#'     exact distribution, when that is within the work limit (the tails of
#'     a large sample may have been exact where the whole distribution is
#'     not).}
#'   \item{replicates}{For `method = "montecarlo"`, the number of
#'     replicates `B`.}
#'   \item{p.value.conf.int}{For `method = "montecarlo"`, the 99%
#'     Clopper-Pearson interval of the p-value, with its `conf.level` as an
#'     attribute.}
#'   \item{null.statistics}{For `method = "montecarlo"`, the \eqn{S} of
#'     each replicate (`B` numbers, 80 kB at the default `B`), drawn by
#'     [plot()][plot.brismolt_test].}
#'
#' @references
#' Jonckheere, A. R. (1954). A distribution-free k-sample test against
#' ordered alternatives. *Biometrika*, 41, 133--145.
#'
#' Terpstra, T. J. (1952). The asymptotic normality and consistency of
#' Kendall's test against trend, when ties are present in one ranking.
#' *Indagationes Mathematicae*, 14, 327--333.
#'
#' Hollander, M., Wolfe, D. A. and Chicken, E. (2014). *Nonparametric
#' Statistical Methods*, 3rd ed. Wiley.
#'
#' @seealso [brismolt()] for the statistic alone; [brismolt_null()] for the
#'   null distribution as an object, [plot.brismolt_test()] to draw the one
#'   behind the p-value; [trend_plot()] for the data by
#'   group; [tidy()][brismolt_test-tidiers] for results as data frames;
#'   `vignette("brismolt")` for a worked dose-response analysis.
#'   [stats::kruskal.test()] tests for any difference between groups, not for
#'   a trend.
#' @concept Jonckheere
#' @concept Jonckheere-Terpstra test
#' @concept trend test
#' @concept ordered alternatives
#' @concept dose-response
#' @concept permutation test
#' @concept Monte Carlo
#' @concept parallel
#' @concept progress
#' @concept strata
#' @concept stratified
#'
#' @examples
#' # Pieces produced by workers given no, rough or accurate information on
#' # their performance (Hollander and Wolfe's motivation example).
#' pieces <- c(40, 35, 38, 43, 44, 41,  38, 40, 47, 44, 40, 42,
#'             48, 40, 45, 43, 46, 44)
#' information <- factor(rep(c("none", "rough", "accurate"), each = 6),
#'                       levels = c("none", "rough", "accurate"))
#' brismolt_test(pieces, information, alternative = "increasing")
#'
#' # Small samples get the exact distribution, tied or not.
#' brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3))
#' brismolt_test(c(1, 2, 2, 3, 3, 3, 1, 3), c(1, 1, 2, 2, 2, 3, 3, 3))
#'
#' # Litters weighted by their number of pups: does fetal weight fall with
#' # dose? Each litter is one observation, so the weights are analytic.
#' brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'               weight_type = "analytic", alternative = "decreasing")
#'
#' # A weight is a frequency: these two tests are the same.
#' brismolt_test(c(1, 2, 3), c(1, 2, 2), weights = c(2, 1, 3))
#' brismolt_test(c(1, 1, 2, 3, 3, 3), c(1, 1, 2, 2, 2, 2))
#'
#' # A table of counts: groups in rows, ordered responses in columns.
#' severity <- matrix(c(20, 5, 1,
#'                      15, 8, 3,
#'                       9, 10, 7), nrow = 3, byrow = TRUE,
#'                    dimnames = list(dose = c("0", "1", "2"),
#'                                    grade = c("mild", "moderate", "severe")))
#' brismolt_test(as.table(severity), alternative = "increasing")
#' brismolt_test(as.table(severity), alternative = "increasing",
#'               method = "asymptotic")
#'
#' # Samples in a list, one per group in order.
#' brismolt_test(list(none = c(40, 35, 38), low = c(38, 40, 47), high = c(48, 40, 45)))
#'
#' # Monte Carlo simulates the same permutation distribution; its 99%
#' # interval holds the exact p-value, 3/504 = 0.00595 (the 504 ways to deal
#' # the 9 weighted observations into groups of 5, 3 and 1, enumerated).
#' set.seed(1)
#' brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3), weights = c(4, 1, 2, 1, 1),
#'               alternative = "increasing", method = "montecarlo")
#' brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3), weights = c(4, 1, 2, 1, 1),
#'               alternative = "increasing")$p.value
#'
#' # Two centres, each with its own level of response: tested within them.
#' response <- c(1.2, 2.9, 2.4, 3.8, 10.5, 11.9, 11.1, 12.8)
#' dose <- c(0, 1, 2, 3, 0, 1, 2, 3)
#' centre <- rep(c("north", "south"), each = 4)
#' brismolt_test(response, dose, strata = centre, alternative = "increasing")
#' @export
brismolt_test <- function(x, ...) UseMethod("brismolt_test")

#' @rdname brismolt_test
#' @export
brismolt_test.default <- function(x, g, weights = NULL,
                                  alternative = c("two.sided", "increasing",
                                                  "decreasing"),
                                  method = c("auto", "asymptotic", "exact",
                                             "saddlepoint", "montecarlo"),
                                  correct = FALSE, B = 10000,
                                  weight_type = c("frequency", "analytic"),
                                  conf.int = FALSE, conf.level = 0.95,
                                  strata = NULL, threads = 1L, ...) {
  if (missing(g)) stop_groups_missing()
  data_name <- describe_data(substitute(x), substitute(g),
                             if (!is.null(weights)) substitute(weights),
                             if (!is.null(strata)) substitute(strata))
  trend_test(x, g, weights, alternative, method, correct, B, weight_type,
             conf.int, conf.level, strata, threads, ..., data_name = data_name,
             names = c("x", "g"), B_given = !missing(B),
             conf_level_given = !missing(conf.level))
}

#' @rdname brismolt_test
#' @export
brismolt_test.formula <- function(formula, data, subset, na.action, weights, strata,
                                  ...) {
  check_no_groups_given(..., holder = "a formula",
                        own = "`formula` and `data`")
  model <- formula_variables(match.call(expand.dots = FALSE), parent.frame())
  trend_test(model$response, model$group, model$weights, strata = model$strata, ...,
             data_name = model$data_name, names = model$names)
}

#' @rdname brismolt_test
#' @export
brismolt_test.table <- function(x, ...) {
  check_no_groups_given(..., holder = "a table of counts")
  on_count_table(trend_test, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_test
#' @export
brismolt_test.matrix <- function(x, ...) {
  if (ncol(x) == 1L && groups_given(...)) return(NextMethod())
  check_no_groups_given(..., holder = "a table of counts")
  on_count_table(trend_test, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_test
#' @export
brismolt_test.array <- function(x, ...) {
  if (length(dim(x)) != 3L || groups_given(...)) return(NextMethod())
  on_count_table(trend_test, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_test
#' @export
brismolt_test.list <- function(x, ...) {
  check_no_groups_given(..., holder = "a list of samples")
  samples <- list_samples(x)
  trend_test(samples$values, samples$groups, ..., data_name = deparse_one(substitute(x)),
             names = c("x", "group"))
}

# The arguments of brismolt_test()'s methods, the names a misspelt one is
# matched against.
test_argument_names <- function() {
  unique(c(names(formals(brismolt_test.default)), names(formals(brismolt_test.formula))))
}

# The test behind every method: the checks, S, and its p-value.
# The choices of `method` and `weight_type` are those of the default
# method's formals. Whether `B` and `conf.level` were given is the caller's
# to say when it passes them on from its own formals, which missing() does
# not see through.
trend_test <- function(x, g, weights = NULL, alternative = "two.sided", method = "auto",
                       correct = FALSE, B = 10000, weight_type = "frequency",
                       conf.int = FALSE, conf.level = 0.95, strata = NULL,
                       threads = 1L, ..., data_name, names, B_given = !missing(B),
                       conf_level_given = !missing(conf.level)) {
  check_no_unused_arguments(..., .known = test_argument_names())
  alternative <- match_alternative(alternative)
  method <- match_choice(method, "method", choices_of(brismolt_test.default, "method"))
  weight_type <- match_choice(weight_type, "weight_type",
                              choices_of(brismolt_test.default, "weight_type"))
  check_flag(correct, "correct")
  check_flag(conf.int, "conf.int")
  method <- method_for_arguments(method, B_given, correct, conf.int, conf_level_given)
  if (conf.int) check_conf_level(conf.level)
  if (method == "montecarlo") B <- check_replicates(B)
  threads <- check_threads(threads)

  prepared <- prepared_test_data(x, g, weights, weight_type, strata, names,
                                 compute_statistic = TRUE, correct = correct,
                                 asymptotic = method == "asymptotic", threads = threads)
  data <- prepared$data
  parts <- prepared$parts
  moments <- prepared$moments
  if (conf.int && length(parts) > 1L) {
    stop("`conf.int = TRUE` is not available with `strata`: the jackknife ",
         "interval treats the units as one sample. Use conf.int = FALSE, or ",
         "test each stratum on its own.", call. = FALSE)
  }
  statistic <- prepared$statistic
  test <- trend_p_value(statistic, parts, moments, alternative, method, correct, B)

  description <- "Trend test across ordered groups"
  if (data$weighted) description <- paste0(description, ", ", weight_type, "-weighted")
  if (length(parts) > 1L) {
    description <- paste0(description, ", within ", length(parts), " strata")
  }
  # Analytic weights were scaled (equal ones to unit weights, whose test is
  # the unweighted one): the results are reported on the scale given.
  result <- structure(
    list(statistic = c(S = in_given_units(statistic, data$scale, 2)),
         estimate = c("concordance probability" =
                        statistic / moments$between_group_pairs),
         null.value = c("concordance probability" = 0.5),
         p.value = test$p_value,
         alternative = alternative,
         method = paste0(description, " (", test$how, ")"),
         data.name = data_name,
         null.mean = in_given_units(moments$mean, data$scale, 2),
         null.variance = in_given_units(moments$variance, data$scale, 4),
         z = test$z,
         group.weights = moments$group_sizes * data$scale,
         group.sizes = if (data$unit_weights) {
           moments$group_sizes
         } else if (!is.null(moments$group_rows)) {
           moments$group_rows
         } else {
           group_row_counts(unlist(lapply(parts, `[[`, "group_ranks")))
         },
         weight.type = weight_type),
    class = c("brismolt_test", "htest"))
  if (!is.null(data$strata)) result$strata <- length(parts)
  result$p.value.method <- test$kind
  if (!is.null(test$tables)) result$null.tables <- null_tables(test$tables, data$scale)
  if (!is.null(test$sizes)) result$null.group.sizes <- null_tables(test$sizes, data$scale)
  if (conf.int) {
    result$conf.int <- concordance_interval(statistic, moments$between_group_pairs,
                                            parts[[1L]], weight_type, conf.level,
                                            alternative)
  }
  if (method == "montecarlo") {
    result$replicates <- B
    result$p.value.conf.int <- test$p_value_interval
    result$null.statistics <- in_given_units(test$null_statistics, data$scale, 2)
  }
  result
}
