// The package's native entry points: R vectors in, a new numeric vector out
// (the statistic, of length one; the trend test's tie and group totals; its
// Monte Carlo replicates). They are registered with their numbers of
// arguments at the end of this file, so that R refuses a call with the wrong
// number instead of running the routine on arguments that are not there.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analytic_moment_sums.h"
#include "common/block_runner.h"
#include "common/worker_pool.h"
#include "exact_trend_distribution.h"
#include "frequency_table_replicates.h"
#include "group_weight_totals.h"
#include "null_moments.h"
#include "rounded_pair_statistic.h"
#include "screen_reference_kernel.h"
#include "row_pair_contributions.h"
#include "row_permutation_replicates.h"
#include "tie_weight_totals.h"
#include "trend_screen.h"
#include "untied_null.h"
#include "weight_summary.h"
#include "weighted_pair_statistic.h"

namespace {

bool is_coercible_vector(SEXP x) {
  switch (TYPEOF(x)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      return true;
    default:
      return false;
  }
}

// The argument itself when it already has type RTYPE (no copy), otherwise R's
// coercion of it. The coercion runs under R's unwind protection: an R error
// inside it (say, a coercion warning under options(warn = 2)) then unwinds
// the views made so far as a C++ exception instead of jumping over them.
template <int RTYPE>
Rcpp::Vector<RTYPE> view_of(SEXP argument) {
  if (!is_coercible_vector(argument)) {
    throw Rcpp::not_compatible("not compatible with requested type");
  }
  if (TYPEOF(argument) == RTYPE) return Rcpp::Vector<RTYPE>(argument);
  return Rcpp::Vector<RTYPE>(Rcpp::unwindProtect(
      [argument] { return Rf_coerceVector(argument, RTYPE); }));
}

// Lengths are checked before coercion, so that a rejected vector is never
// copied.
void check_holds_n(SEXP argument, const char* name, R_xlen_t n,
                   const char* counted = "values") {
  if (is_coercible_vector(argument) && Rf_xlength(argument) < n) {
    Rcpp::stop("`%s` has %.0f elements but `%s` has %.0f: it must have "
               "at least as many.",
               name, static_cast<double>(Rf_xlength(argument)), counted,
               static_cast<double>(n));
  }
}

// A vector longer than the n elements the core reads is cut to them before
// any conversion, read region by region, so that neither its tail nor a
// compact sequence (1:1e9) is ever converted or expanded. `argument` must
// hold at least n elements.
Rcpp::RObject first_elements(SEXP argument, R_xlen_t n) {
  if (!is_coercible_vector(argument) || Rf_xlength(argument) == n) {
    return Rcpp::RObject(argument);
  }
  const Rcpp::RObject prefix(Rcpp::unwindProtect(
      [argument, n] { return Rf_allocVector(TYPEOF(argument), n); }));
  switch (TYPEOF(argument)) {
    case LGLSXP:
      LOGICAL_GET_REGION(argument, 0, n, LOGICAL(prefix));
      break;
    case INTSXP:
      INTEGER_GET_REGION(argument, 0, n, INTEGER(prefix));
      break;
    case REALSXP:
      REAL_GET_REGION(argument, 0, n, REAL(prefix));
      break;
    case CPLXSXP:
      COMPLEX_GET_REGION(argument, 0, n, COMPLEX(prefix));
      break;
    default:
      RAW_GET_REGION(argument, 0, n, RAW(prefix));
      break;
  }
  return prefix;
}

void check_user_interrupt(void*) { R_CheckUserInterrupt(); }

// The interrupt tests' progress marker, set only by
// rcpp_mark_interrupt_poll(), which no user-facing function calls: the
// polls made since it was set, and the file that the poll numbered
// `marked_poll` writes, so that a test signals a call it knows to be inside
// its native work instead of one it hopes is still running after a delay.
struct InterruptPollMarker {
  std::int64_t polls = 0;
  std::int64_t marked_poll = 0;
  std::string path;
};
InterruptPollMarker interrupt_poll_marker;

// Written whole under another name and then renamed, so that a test reading
// the file never sees it half-written.
void count_interrupt_poll() {
  InterruptPollMarker& marker = interrupt_poll_marker;
  if (++marker.polls != marker.marked_poll || marker.path.empty()) return;
  const std::string partial = marker.path + ".partial";
  if (std::FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fprintf(file, "%lld\n", static_cast<long long>(marker.polls));
    if (std::fclose(file) == 0) std::rename(partial.c_str(), marker.path.c_str());
  }
}

// R_CheckUserInterrupt jumps straight to R's top level when the user has
// pressed Ctrl-C; run inside R_ToplevelExec, the jump stops there and the
// interrupt travels through the C++ frames as an exception, which END_RCPP
// turns back into R's interrupt.
void poll_user_interrupt() {
  count_interrupt_poll();
  if (!R_ToplevelExec(check_user_interrupt, nullptr)) {
    throw Rcpp::internal::InterruptedException();
  }
}

// The way of computing the statistic that the tests force, so that they can
// run each of them on any machine; set only by rcpp_set_statistic_path(),
// which no user-facing function calls.
brismolt::StatisticPath forced_statistic_path = brismolt::StatisticPath::automatic;

int scalar_integer(SEXP x, const char* name, int lowest, int highest) {
  if (TYPEOF(x) != INTSXP || Rf_xlength(x) != 1 || INTEGER(x)[0] == NA_INTEGER ||
      INTEGER(x)[0] < lowest || INTEGER(x)[0] > highest) {
    Rcpp::stop("`%s` must be one integer from %d to %d.", name, lowest, highest);
  }
  return INTEGER(x)[0];
}

// The fewest rows a thread of the statistic is given; lowered only by
// rcpp_set_statistic_block_rows(), so that the tests can split small inputs.
std::int32_t statistic_block_rows = brismolt::kDefaultRowsPerBlock;

// The most threads one statistic may ask for, as for a screen.
constexpr std::int32_t kMostStatisticThreads = 1024;

brismolt::ThreadSplit statistic_split(std::int32_t threads) {
  return brismolt::ThreadSplit{threads, statistic_block_rows};
}

// The three arguments as the routines read them, after the length guard and
// the checks, converted in the order values, weights, groups.
// Members in the order of conversion, so that they are released in the
// reverse order.
struct StatisticArguments {
  std::int32_t n;
  Rcpp::NumericVector values;
  Rcpp::NumericVector weights;
  Rcpp::IntegerVector groups;
};

// The number of observations, the length of `values`, which the core counts
// in 32 bits.
R_xlen_t observation_count(SEXP values) {
  const R_xlen_t n = is_coercible_vector(values) ? Rf_xlength(values) : 0;
  if (n > std::numeric_limits<std::int32_t>::max()) {
    Rcpp::stop("`values` has %.0f elements: at most %d are supported.",
               static_cast<double>(n),
               std::numeric_limits<std::int32_t>::max());
  }
  return n;
}

StatisticArguments statistic_arguments(SEXP values, SEXP groups, SEXP weights) {
  const R_xlen_t n = observation_count(values);
  check_holds_n(weights, "weights", n);
  check_holds_n(groups, "groups", n);
  const Rcpp::NumericVector values_view = view_of<REALSXP>(values);
  const Rcpp::NumericVector weights_view = view_of<REALSXP>(first_elements(weights, n));
  const Rcpp::IntegerVector groups_view = view_of<INTSXP>(first_elements(groups, n));
  return {static_cast<std::int32_t>(n), values_view, weights_view, groups_view};
}

// The same for unit weights, which are not written out (`weights` is
// empty): the sort path reads none.
StatisticArguments unit_weight_arguments(SEXP values, SEXP groups) {
  const R_xlen_t n = observation_count(values);
  check_holds_n(groups, "groups", n);
  const Rcpp::NumericVector values_view = view_of<REALSXP>(values);
  const Rcpp::IntegerVector groups_view = view_of<INTSXP>(first_elements(groups, n));
  return {static_cast<std::int32_t>(n), values_view, Rcpp::NumericVector(), groups_view};
}

// A new R numeric vector holding `elements`, allocated under unwind
// protection so that an allocation error unwinds the C++ frames (the views
// among them) rather than jumping over them.
SEXP numeric_vector_of(const std::vector<double>& elements) {
  const Rcpp::NumericVector result(Rcpp::unwindProtect([&elements] {
    return Rf_allocVector(REALSXP, static_cast<R_xlen_t>(elements.size()));
  }));
  std::copy(elements.begin(), elements.end(), REAL(result));
  return result;
}

}  // namespace

namespace {

// The pair loop's bits by the fastest way that gives them, refusing a loop
// estimated to take more than loop_seconds. With `null_is_unit`, NULL
// weights are unit weights.
SEXP loop_statistic(SEXP values, SEXP groups, SEXP weights, double loop_seconds,
                    std::int32_t threads, bool null_is_unit) {
  const bool unit = null_is_unit && Rf_isNull(weights);
  const StatisticArguments arguments = unit ? unit_weight_arguments(values, groups)
                                            : statistic_arguments(values, groups, weights);
  double statistic;
  try {
    statistic = brismolt::weighted_pair_statistic_within(
        forced_statistic_path, arguments.n, arguments.values.begin(),
        arguments.groups.begin(), unit ? nullptr : arguments.weights.begin(),
        poll_user_interrupt, loop_seconds, statistic_split(threads));
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the bit-exact sum of %d observations.",
               static_cast<int>(arguments.n));
  } catch (const brismolt::PairLoopTooSlow& too_slow) {
    const double seconds = too_slow.estimated_seconds();
    const bool in_hours = seconds >= 3600;
    Rcpp::stop("the pair loop's bits for these %d observations need the "
               "O(n^2) loop, estimated at %.0f seconds (%.1f %s). Use "
               "`exact = FALSE` for the exact value of S rounded once in "
               "O(n log n) time, or set options(brismolt.loop_seconds = Inf) "
               "to wait for the loop.",
               static_cast<int>(arguments.n), seconds,
               in_hours ? seconds / 3600 : seconds / 60, in_hours ? "hours" : "minutes");
  }
  return numeric_vector_of({statistic});
}

}  // namespace

// The pair loop's bits for any input, however long the loop takes (it
// answers Ctrl-C throughout).
extern "C" SEXP rcpp_brismolt(SEXP values, SEXP groups, SEXP weights) {
  BEGIN_RCPP
  return loop_statistic(values, groups, weights, HUGE_VAL, 1, false);
  END_RCPP
}

// The same, but an error instead of a pair loop estimated to take more than
// `loop_seconds` (one non-negative number, Inf for no limit), the sort path
// on `threads` threads (the loops take one), and NULL weights for unit
// weights.
extern "C" SEXP rcpp_brismolt_within(SEXP values, SEXP groups, SEXP weights,
                                     SEXP loop_seconds, SEXP threads) {
  BEGIN_RCPP
  if (TYPEOF(loop_seconds) != REALSXP || Rf_xlength(loop_seconds) != 1 ||
      !(REAL(loop_seconds)[0] >= 0)) {
    Rcpp::stop("`loop_seconds` must be one non-negative number.");
  }
  const std::int32_t thread_count = scalar_integer(threads, "threads", 1, kMostStatisticThreads);
  return loop_statistic(values, groups, weights, REAL(loop_seconds)[0], thread_count, true);
  END_RCPP
}

namespace {

SEXP rounded_statistic(SEXP values, SEXP groups, SEXP weights, std::int32_t threads) {
  const StatisticArguments arguments = statistic_arguments(values, groups, weights);
  double statistic;
  try {
    statistic = brismolt::rounded_pair_statistic(
        arguments.n, arguments.values.begin(), arguments.groups.begin(),
        arguments.weights.begin(), poll_user_interrupt, statistic_split(threads));
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact sums of %d observations.",
               static_cast<int>(arguments.n));
  }
  return numeric_vector_of({statistic});
}

}  // namespace

// The exact statistic rounded once to double, for any real weights.
extern "C" SEXP rcpp_brismolt_rounded(SEXP values, SEXP groups, SEXP weights) {
  BEGIN_RCPP
  return rounded_statistic(values, groups, weights, 1);
  END_RCPP
}

// The same on `threads` threads, with the same result.
extern "C" SEXP rcpp_brismolt_rounded_threads(SEXP values, SEXP groups, SEXP weights,
                                              SEXP threads) {
  BEGIN_RCPP
  const std::int32_t thread_count = scalar_integer(threads, "threads", 1, kMostStatisticThreads);
  return rounded_statistic(values, groups, weights, thread_count);
  END_RCPP
}

// For the trend test's null variance: the total weight at each distinct
// value, in increasing order of the value (NaN values left out).
extern "C" SEXP rcpp_tie_weight_totals(SEXP values, SEXP weights) {
  BEGIN_RCPP
  const R_xlen_t n = observation_count(values);
  check_holds_n(weights, "weights", n);
  const Rcpp::NumericVector values_view = view_of<REALSXP>(values);
  const Rcpp::NumericVector weights_view = view_of<REALSXP>(first_elements(weights, n));
  std::vector<double> totals;
  try {
    totals = brismolt::tie_weight_totals(static_cast<std::int32_t>(n), values_view.begin(),
                                         weights_view.begin(), poll_user_interrupt);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory to sort %d observations.", static_cast<int>(n));
  }
  return numeric_vector_of(totals);
  END_RCPP
}

// For the trend test with analytic weights: the number of observations with
// a value and of their distinct values, then the sums over the weighted pair
// matrix that its null moments need (in the order of
// brismolt::AnalyticMomentSums).
extern "C" SEXP rcpp_analytic_moment_sums(SEXP values, SEXP weights) {
  BEGIN_RCPP
  const R_xlen_t n = observation_count(values);
  const Rcpp::NumericVector values_view = view_of<REALSXP>(values);
  check_holds_n(weights, "weights", n);
  const Rcpp::NumericVector weights_view = view_of<REALSXP>(weights);
  brismolt::AnalyticMomentSums sums;
  try {
    sums = brismolt::analytic_moment_sums(static_cast<std::int32_t>(n), values_view.begin(),
                                          weights_view.begin(), poll_user_interrupt);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory to sort %d observations.", static_cast<int>(n));
  }
  return numeric_vector_of({static_cast<double>(sums.rows),
                            static_cast<double>(sums.levels), sums.total, sums.squares,
                            sums.transposed, sums.row_squares, sums.column_squares,
                            sums.row_column_products});
  END_RCPP
}

// For the trend test's jackknife interval: what each row adds to S.
extern "C" SEXP rcpp_row_pair_contributions(SEXP values, SEXP groups, SEXP weights) {
  BEGIN_RCPP
  const StatisticArguments arguments = statistic_arguments(values, groups, weights);
  std::vector<double> contributions;
  try {
    contributions = brismolt::row_pair_contributions(
        arguments.n, arguments.values.begin(), arguments.groups.begin(),
        arguments.weights.begin(), poll_user_interrupt);
  } catch (const std::invalid_argument&) {
    Rcpp::stop("`groups` must be ranks from 1 to the number of values.");
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory to sort %d observations.",
               static_cast<int>(arguments.n));
  }
  return numeric_vector_of(contributions);
  END_RCPP
}

// For the trend test's null moments: the total weight of each group, in
// increasing order of the label. The labels are the observations here.
extern "C" SEXP rcpp_group_weight_totals(SEXP groups, SEXP weights) {
  BEGIN_RCPP
  const R_xlen_t n = is_coercible_vector(groups) ? Rf_xlength(groups) : 0;
  if (n > std::numeric_limits<std::int32_t>::max()) {
    Rcpp::stop("`groups` has %.0f elements: at most %d are supported.",
               static_cast<double>(n), std::numeric_limits<std::int32_t>::max());
  }
  check_holds_n(weights, "weights", n, "groups");
  const Rcpp::IntegerVector groups_view = view_of<INTSXP>(groups);
  const Rcpp::NumericVector weights_view = view_of<REALSXP>(first_elements(weights, n));
  std::vector<double> totals;
  try {
    totals = brismolt::group_weight_totals(static_cast<std::int32_t>(n), groups_view.begin(),
                                           weights_view.begin(), poll_user_interrupt);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the totals of the groups of %d observations.",
               static_cast<int>(n));
  }
  return numeric_vector_of(totals);
  END_RCPP
}

// The trend test's null moments, for frequency weights or, with `analytic`
// TRUE, for rows that keep their weights: a list of the mean, the variance,
// the weight of the between-group pairs, the groups' positive totals and
// the number of distinct values, and for frequency weights the positive
// totals at each distinct value.
extern "C" SEXP rcpp_null_moments(SEXP values, SEXP groups, SEXP weights, SEXP analytic) {
  BEGIN_RCPP
  if (TYPEOF(analytic) != LGLSXP || Rf_xlength(analytic) != 1 ||
      LOGICAL(analytic)[0] == NA_LOGICAL) {
    Rcpp::stop("`analytic` must be TRUE or FALSE.");
  }
  const StatisticArguments arguments = statistic_arguments(values, groups, weights);
  brismolt::NullMoments moments;
  std::vector<double> group_totals;
  std::vector<double> level_totals;
  std::int64_t distinct_values = 0;
  try {
    if (LOGICAL(analytic)[0]) {
      moments = brismolt::analytic_null_moments(
          arguments.n, arguments.values.begin(), arguments.groups.begin(),
          arguments.weights.begin(), group_totals, distinct_values, poll_user_interrupt);
    } else {
      brismolt::TestMargins margins = brismolt::test_margins(
          arguments.n, arguments.values.begin(), arguments.groups.begin(),
          arguments.weights.begin(), poll_user_interrupt);
      moments = brismolt::frequency_null_moments(margins);
      group_totals = std::move(margins.group_totals);
      level_totals = std::move(margins.tie_totals);
    }
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory to sort %d observations.",
               static_cast<int>(arguments.n));
  }
  const auto positive = [](std::vector<double>& totals) {
    totals.erase(std::remove_if(totals.begin(), totals.end(),
                                [](double total) { return !(total > 0); }),
                 totals.end());
  };
  positive(group_totals);
  if (!LOGICAL(analytic)[0]) {
    positive(level_totals);
    distinct_values = static_cast<std::int64_t>(level_totals.size());
  }
  Rcpp::List result = Rcpp::List::create(
      Rcpp::Named("mean") = moments.mean, Rcpp::Named("variance") = moments.variance,
      Rcpp::Named("between_group_pairs") = moments.between_group_pairs,
      Rcpp::Named("group_sizes") = numeric_vector_of(group_totals),
      Rcpp::Named("distinct_values") = static_cast<double>(distinct_values));
  if (!LOGICAL(analytic)[0]) result["level_totals"] = numeric_vector_of(level_totals);
  return result;
  END_RCPP
}

// The normal approximation's S and null moments for frequency weights, all
// positive and finite, from one sort: a list of S, the mean, the variance,
// the weight of the between-group pairs, the groups' positive totals and
// row counts, and the number of distinct values. S's sort on `threads`
// threads.
extern "C" SEXP rcpp_frequency_trend(SEXP values, SEXP groups, SEXP weights, SEXP threads) {
  BEGIN_RCPP
  const std::int32_t thread_count = scalar_integer(threads, "threads", 1, kMostStatisticThreads);
  const StatisticArguments arguments = statistic_arguments(values, groups, weights);
  brismolt::FrequencyTrend trend;
  try {
    trend = brismolt::frequency_trend(arguments.n, arguments.values.begin(),
                                      arguments.groups.begin(), arguments.weights.begin(),
                                      poll_user_interrupt, statistic_split(thread_count));
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact sums of %d observations.",
               static_cast<int>(arguments.n));
  }
  std::vector<double> group_sizes;
  std::vector<double> group_rows;
  for (std::size_t g = 0; g < trend.group_totals.size(); ++g) {
    if (!(trend.group_totals[g] > 0)) continue;
    group_sizes.push_back(trend.group_totals[g]);
    group_rows.push_back(trend.group_rows[g]);
  }
  return Rcpp::List::create(
      Rcpp::Named("statistic") = trend.statistic, Rcpp::Named("mean") = trend.moments.mean,
      Rcpp::Named("variance") = trend.moments.variance,
      Rcpp::Named("between_group_pairs") = trend.moments.between_group_pairs,
      Rcpp::Named("group_sizes") = numeric_vector_of(group_sizes),
      Rcpp::Named("group_rows") = numeric_vector_of(group_rows),
      Rcpp::Named("distinct_values") = static_cast<double>(trend.distinct_values));
  END_RCPP
}

// For the test's checks of its weights (a numeric vector without NA, not
// empty): the lowest and highest, whether all are whole numbers (1 or 0)
// and their sum.
extern "C" SEXP rcpp_weight_summary(SEXP weights) {
  BEGIN_RCPP
  if (TYPEOF(weights) != REALSXP || Rf_xlength(weights) == 0) {
    Rcpp::stop("`weights` must be a numeric vector that is not empty.");
  }
  const R_xlen_t n = Rf_xlength(weights);
  if (n > std::numeric_limits<std::int32_t>::max()) {
    Rcpp::stop("`weights` has %.0f elements: at most %d are supported.",
               static_cast<double>(n), std::numeric_limits<std::int32_t>::max());
  }
  const brismolt::WeightSummary summary = brismolt::weight_summary(
      static_cast<std::int32_t>(n), REAL(weights), poll_user_interrupt);
  return numeric_vector_of({summary.lowest, summary.highest, summary.whole ? 1.0 : 0.0,
                            summary.sum});
  END_RCPP
}

namespace {

brismolt::TrendAlternative alternative_of(SEXP alternative) {
  if (TYPEOF(alternative) != STRSXP || Rf_xlength(alternative) != 1) {
    Rcpp::stop("`alternative` must be one string.");
  }
  const std::string name = CHAR(STRING_ELT(alternative, 0));
  if (name == "two.sided") return brismolt::TrendAlternative::two_sided;
  if (name == "increasing") return brismolt::TrendAlternative::increasing;
  if (name == "decreasing") return brismolt::TrendAlternative::decreasing;
  Rcpp::stop("`alternative` must be \"two.sided\", \"increasing\" or \"decreasing\".");
}

double number_of(SEXP x, const char* name) {
  if (TYPEOF(x) != REALSXP || Rf_xlength(x) != 1) Rcpp::stop("`%s` must be one number.", name);
  return REAL(x)[0];
}

}  // namespace

// The normal approximation's z and p-value of S given its null mean,
// variance and number of distinct values (`moments`, those three numbers),
// with the continuity correction when `correct` is TRUE.
extern "C" SEXP rcpp_normal_test(SEXP statistic, SEXP moments, SEXP correct,
                                 SEXP alternative) {
  BEGIN_RCPP
  if (TYPEOF(moments) != REALSXP || Rf_xlength(moments) != 3) {
    Rcpp::stop("`moments` must be three numbers.");
  }
  if (TYPEOF(correct) != LGLSXP || Rf_xlength(correct) != 1 ||
      LOGICAL(correct)[0] == NA_LOGICAL) {
    Rcpp::stop("`correct` must be TRUE or FALSE.");
  }
  const brismolt::TrendAlternative direction = alternative_of(alternative);
  brismolt::NullMoments null;
  null.mean = REAL(moments)[0];
  null.variance = REAL(moments)[1];
  const double distinct = REAL(moments)[2];
  const double z = brismolt::standardised_statistic(
      number_of(statistic, "statistic"), null,
      distinct >= 2 ? 2 : 0, LOGICAL(correct)[0] != 0, direction);
  return numeric_vector_of({z, brismolt::normal_p_value(z, direction)});
  END_RCPP
}

namespace {

// A seed for the replicates' own generator: 128 bits from R's generator, the
// leading 32 bits of each of four uniform draws. The replicates always run
// on a batch's L'Ecuyer-CMRG stream, whose draws carry 32 bits (short of
// 2^32 values by 209, as close to uniform as R's own sample() is with it).
constexpr int kSeedBitsPerDraw = 32;

std::array<std::uint64_t, 2> seed_from_r() {
  std::array<std::uint64_t, 2> seed{};
  const double scale = static_cast<double>(std::uint64_t{1} << kSeedBitsPerDraw);
  for (int filled = 0; filled < 128; filled += kSeedBitsPerDraw) {
    const auto bits = static_cast<std::uint64_t>(unif_rand() * scale);
    seed[0] = (seed[0] << kSeedBitsPerDraw) | (seed[1] >> (64 - kSeedBitsPerDraw));
    seed[1] = (seed[1] << kSeedBitsPerDraw) | bits;
  }
  return seed;
}

std::int32_t replicate_count(SEXP replicates) {
  if (TYPEOF(replicates) != INTSXP || Rf_xlength(replicates) != 1 ||
      INTEGER(replicates)[0] < 0) {
    Rcpp::stop("`replicates` must be one non-negative integer.");
  }
  return INTEGER(replicates)[0];
}

SEXP new_statistics(std::int32_t count) {
  return Rcpp::unwindProtect([count] {
    return Rf_allocVector(REALSXP, static_cast<R_xlen_t>(count));
  });
}

// Reads R's generator state before the seed's draws and stores it after.
brismolt::RandomStream stream_seeded_from_r() {
  const Rcpp::RNGScope random_state;
  return brismolt::RandomStream(seed_from_r());
}

std::vector<std::int32_t> margin_of(SEXP totals, const char* name) {
  if (TYPEOF(totals) != INTSXP) {
    Rcpp::stop("`%s` must be an integer vector.", name);
  }
  const Rcpp::IntegerVector view(totals);
  return std::vector<std::int32_t>(view.begin(), view.end());
}

}  // namespace

// S of `replicates` random tables of weight by response level and group with
// the given margins (integer totals, ascending levels and group ranks), drawn
// by a generator seeded from R's.
extern "C" SEXP rcpp_monte_carlo_statistics(SEXP level_totals, SEXP group_totals,
                                            SEXP replicates) {
  BEGIN_RCPP
  brismolt::FrequencyMargins margins;
  margins.level_totals = margin_of(level_totals, "level_totals");
  margins.group_totals = margin_of(group_totals, "group_totals");
  if (!brismolt::valid_frequency_margins(margins)) {
    Rcpp::stop("the margins must be non-negative, with equal sums of at most %d.",
               std::numeric_limits<std::int32_t>::max());
  }
  const std::int32_t count = replicate_count(replicates);
  const Rcpp::NumericVector statistics(new_statistics(count));
  brismolt::RandomStream random = stream_seeded_from_r();
  brismolt::simulate_table_statistics(margins, count, random, poll_user_interrupt,
                                      REAL(statistics));
  return statistics;
  END_RCPP
}

// S of `replicates` random permutations of the group labels (ranks 1 .. n)
// over the rows, each row keeping its value and weight, drawn by a generator
// seeded from R's.
extern "C" SEXP rcpp_row_permutation_statistics(SEXP values, SEXP groups, SEXP weights,
                                                SEXP replicates) {
  BEGIN_RCPP
  const StatisticArguments arguments = statistic_arguments(values, groups, weights);
  const std::int32_t count = replicate_count(replicates);
  const Rcpp::NumericVector statistics(new_statistics(count));
  brismolt::RandomStream random = stream_seeded_from_r();
  try {
    brismolt::simulate_row_permutation_statistics(
        arguments.n, arguments.values.begin(), arguments.groups.begin(),
        arguments.weights.begin(), count, random, poll_user_interrupt, REAL(statistics));
  } catch (const std::invalid_argument&) {
    Rcpp::stop("`groups` must be ranks from 1 to the number of values.");
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory to sort %d observations.",
               static_cast<int>(arguments.n));
  }
  return statistics;
  END_RCPP
}

namespace {

// The most worker threads a screen may ask for.
constexpr int kMostScreenThreads = 1024;

// The number of columns of a column-major vector of n rows.
std::int32_t column_count(SEXP x, const char* name, std::int32_t n) {
  const R_xlen_t length = Rf_xlength(x);
  if (n == 0 ? length != 0 : length % n != 0) {
    Rcpp::stop("`%s` has %.0f elements, not a whole number of columns of %d rows.",
               name, static_cast<double>(length), static_cast<int>(n));
  }
  const R_xlen_t columns = n == 0 ? 0 : length / n;
  if (columns > std::numeric_limits<std::int32_t>::max()) {
    Rcpp::stop("`%s` has more than %d columns.", name,
               std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(columns);
}

// A screen's response columns (doubles, NA missing) and group columns
// (integer labels, NA missing) of n rows each.
brismolt::ScreenColumns screen_columns_of(SEXP responses, SEXP groups, int rows) {
  if (TYPEOF(responses) != REALSXP) Rcpp::stop("`responses` must be a double vector.");
  if (TYPEOF(groups) != INTSXP) Rcpp::stop("`groups` must be an integer vector.");
  brismolt::ScreenColumns columns;
  columns.n = rows;
  columns.response_count = column_count(responses, "responses", rows);
  columns.responses = REAL(responses);
  columns.group_count = column_count(groups, "groups", rows);
  columns.groups = INTEGER(groups);
  return columns;
}

template <int RTYPE>
Rcpp::Vector<RTYPE> new_vector(R_xlen_t length) {
  return Rcpp::Vector<RTYPE>(
      Rcpp::unwindProtect([length] { return Rf_allocVector(RTYPE, length); }));
}

// The tests as R vectors: 1-based response and group columns, S, the
// estimate, z, the p-value (all four NA for a pair that is no test) and the
// outcome code; and the number of tests with a z among all, kept or not.
class ScreenResult {
 public:
  explicit ScreenResult(R_xlen_t count)
      : response_(new_vector<INTSXP>(count)), group_(new_vector<INTSXP>(count)),
        statistic_(new_vector<REALSXP>(count)), estimate_(new_vector<REALSXP>(count)),
        z_(new_vector<REALSXP>(count)), p_value_(new_vector<REALSXP>(count)),
        outcome_(new_vector<INTSXP>(count)) {}

  // Where the screen writes its tests in place.
  brismolt::ScreenTestColumns columns() {
    brismolt::ScreenTestColumns columns;
    columns.statistic = statistic_.begin();
    columns.estimate = estimate_.begin();
    columns.z = z_.begin();
    columns.p_value = p_value_.begin();
    columns.outcome = outcome_.begin();
    columns.response = response_.begin();
    columns.group = group_.begin();
    columns.first_number = 1;
    columns.no_test = NA_REAL;
    return columns;
  }

  void set(R_xlen_t k, const brismolt::RankedTest& ranked) {
    const bool no_test = ranked.test.outcome == brismolt::ScreenOutcome::single_group;
    statistic_[k] = no_test ? NA_REAL : ranked.test.statistic;
    estimate_[k] = no_test ? NA_REAL : ranked.test.estimate;
    z_[k] = no_test ? NA_REAL : ranked.test.z;
    p_value_[k] = no_test ? NA_REAL : ranked.test.p_value;
    outcome_[k] = static_cast<int>(ranked.test.outcome);
    response_[k] = ranked.response + 1;
    group_[k] = ranked.group + 1;
  }

  SEXP list(double tests_with_z) const {
    return Rcpp::unwindProtect([&] {
      return static_cast<SEXP>(Rcpp::List::create(
          Rcpp::Named("response") = response_, Rcpp::Named("group") = group_,
          Rcpp::Named("statistic") = statistic_, Rcpp::Named("estimate") = estimate_,
          Rcpp::Named("z") = z_, Rcpp::Named("p_value") = p_value_,
          Rcpp::Named("outcome") = outcome_, Rcpp::Named("tests_with_z") = tests_with_z));
    });
  }

 private:
  Rcpp::IntegerVector response_;
  Rcpp::IntegerVector group_;
  Rcpp::NumericVector statistic_;
  Rcpp::NumericVector estimate_;
  Rcpp::NumericVector z_;
  Rcpp::NumericVector p_value_;
  Rcpp::IntegerVector outcome_;
};

}  // namespace

// Every response column (a numeric vector of columns of n rows) tested
// against every group column (integer labels, NA missing) with the weights
// (NULL, or n numbers with NA missing), analytic ones when `analytic` is
// TRUE, frequencies otherwise. `order` 0, 1 or 2 names the
// alternative, two-sided, increasing or decreasing: the continuity
// correction's direction, and the p-value by which `top` > 0 ranks the tests
// to keep that many per response; `top` = 0 keeps all, response by response.
extern "C" SEXP rcpp_trend_screen(SEXP responses, SEXP groups, SEXP weights, SEXP n,
                                  SEXP correct, SEXP threads, SEXP order, SEXP top,
                                  SEXP analytic) {
  BEGIN_RCPP
  const int rows = scalar_integer(n, "n", 0, std::numeric_limits<int>::max());
  if (TYPEOF(correct) != LGLSXP || Rf_xlength(correct) != 1 ||
      LOGICAL(correct)[0] == NA_LOGICAL) {
    Rcpp::stop("`correct` must be TRUE or FALSE.");
  }
  if (TYPEOF(analytic) != LGLSXP || Rf_xlength(analytic) != 1 ||
      LOGICAL(analytic)[0] == NA_LOGICAL) {
    Rcpp::stop("`analytic` must be TRUE or FALSE.");
  }
  brismolt::ScreenOptions options;
  options.correct = LOGICAL(correct)[0] != 0;
  options.threads = scalar_integer(threads, "threads", 1, kMostScreenThreads);
  options.poll = poll_user_interrupt;
  static constexpr brismolt::ScreenOrder kOrders[] = {brismolt::ScreenOrder::two_sided,
                                                      brismolt::ScreenOrder::increasing,
                                                      brismolt::ScreenOrder::decreasing};
  options.alternative = kOrders[scalar_integer(order, "order", 0, 2)];
  const int kept = scalar_integer(top, "top", 0, std::numeric_limits<int>::max());
  brismolt::ScreenColumns columns = screen_columns_of(responses, groups, rows);
  if (weights != R_NilValue && (TYPEOF(weights) != REALSXP || Rf_xlength(weights) != rows)) {
    Rcpp::stop("`weights` must be NULL or a double vector of length `n`.");
  }
  columns.weights = weights == R_NilValue ? nullptr : REAL(weights);
  columns.analytic_weights = LOGICAL(analytic)[0] != 0;
  try {
    if (kept > 0) {
      const brismolt::TopTests ranked =
          brismolt::screen_top_tests(columns, options, options.alternative, kept);
      ScreenResult result(static_cast<R_xlen_t>(ranked.tests.size()));
      for (std::size_t k = 0; k < ranked.tests.size(); ++k) {
        result.set(static_cast<R_xlen_t>(k), ranked.tests[k]);
      }
      return result.list(static_cast<double>(ranked.tests_with_z));
    }
    ScreenResult result(static_cast<R_xlen_t>(columns.response_count) * columns.group_count);
    const std::int64_t tests_with_z =
        brismolt::screen_all_tests(columns, options, result.columns());
    return result.list(static_cast<double>(tests_with_z));
  } catch (const std::invalid_argument& fault) {
    Rcpp::stop("cannot screen these columns: %s.", fault.what());
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the screen.");
  }
  END_RCPP
}

namespace {

// The table of `cells` (a double vector, column-major, `levels` rows of
// response levels and a column per group) for the exact distribution.
brismolt::CountTable count_table_of(SEXP cells, SEXP levels) {
  const int rows = scalar_integer(levels, "levels", 0, std::numeric_limits<int>::max());
  if (TYPEOF(cells) != REALSXP) Rcpp::stop("`cells` must be a double vector.");
  brismolt::CountTable table;
  table.levels = rows;
  table.groups = column_count(cells, "cells", rows);
  table.cells.resize(static_cast<std::size_t>(Rf_xlength(cells)));
  const double* counts = REAL(cells);
  double total = 0;
  for (std::int32_t k = 0; k < table.groups; ++k) {
    for (std::int32_t l = 0; l < rows; ++l) {
      const double count = counts[static_cast<std::size_t>(k) * rows + l];
      if (!(count >= 0) || count != std::floor(count)) {
        Rcpp::stop("`cells` must hold non-negative whole numbers.");
      }
      total += count;
      if (total > std::numeric_limits<std::int32_t>::max()) {
        Rcpp::stop("`cells` must total at most %d.", std::numeric_limits<std::int32_t>::max());
      }
      table.cells[static_cast<std::size_t>(l) * table.groups + k] =
          static_cast<std::int64_t>(count);
    }
  }
  return table;
}

double work_limit_of(SEXP work_limit) {
  if (TYPEOF(work_limit) != REALSXP || Rf_xlength(work_limit) != 1 ||
      !(REAL(work_limit)[0] >= 0)) {
    Rcpp::stop("`work_limit` must be one non-negative number.");
  }
  return REAL(work_limit)[0];
}

// 2S for an observed S: one finite multiple of 1/2.
std::int64_t doubled_observed_of(SEXP observed) {
  if (TYPEOF(observed) != REALSXP || Rf_xlength(observed) != 1 ||
      !(std::fabs(REAL(observed)[0]) <= 0x1p61) ||
      2 * REAL(observed)[0] != std::floor(2 * REAL(observed)[0])) {
    Rcpp::stop("`observed` must be one finite multiple of 1/2.");
  }
  return static_cast<std::int64_t>(2 * REAL(observed)[0]);
}

}  // namespace

// P(S <= observed) and P(S >= observed) under the permutation distribution
// given the margins of `cells`, then the work counted: NA, NA and the work
// (a lower bound) when it passes `work_limit`.
extern "C" SEXP rcpp_exact_trend_tails(SEXP cells, SEXP levels, SEXP observed,
                                       SEXP work_limit) {
  BEGIN_RCPP
  const brismolt::CountTable table = count_table_of(cells, levels);
  const std::int64_t doubled_observed = doubled_observed_of(observed);
  const double limit = work_limit_of(work_limit);
  double lower = NA_REAL, upper = NA_REAL;
  double work = 0;
  try {
    const brismolt::ExactTails tails =
        brismolt::exact_trend_tails(table, doubled_observed, limit, poll_user_interrupt);
    lower = tails.lower;
    upper = tails.upper;
  } catch (const brismolt::ExactWorkTooLarge& refusal) {
    work = refusal.estimated_work();
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact distribution.");
  }
  return numeric_vector_of({lower, upper, work});
  END_RCPP
}

// The exact distribution given the margins of `cells`: the possible values
// of S, ascending, and their probabilities; or, when the work passes
// `work_limit`, the work counted (a lower bound) alone.
extern "C" SEXP rcpp_exact_trend_distribution(SEXP cells, SEXP levels, SEXP work_limit) {
  BEGIN_RCPP
  const brismolt::CountTable table = count_table_of(cells, levels);
  const double limit = work_limit_of(work_limit);
  brismolt::DoubledDistribution distribution;
  try {
    distribution = brismolt::exact_trend_distribution(table, limit, poll_user_interrupt);
  } catch (const brismolt::ExactWorkTooLarge& refusal) {
    return numeric_vector_of({refusal.estimated_work()});
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact distribution.");
  }
  std::vector<double> statistic(distribution.doubled_statistic.size());
  for (std::size_t j = 0; j < statistic.size(); ++j) {
    statistic[j] = static_cast<double>(distribution.doubled_statistic[j]) / 2;
  }
  const Rcpp::RObject values(numeric_vector_of(statistic));
  const Rcpp::RObject probabilities(numeric_vector_of(distribution.probability));
  return Rcpp::unwindProtect([&] {
    return static_cast<SEXP>(Rcpp::List::create(Rcpp::Named("statistic") = values,
                                                Rcpp::Named("probability") = probabilities));
  });
  END_RCPP
}

namespace {

// The group sizes of each stratum, from a list of numeric vectors of whole,
// non-negative counts.
brismolt::UntiedNull untied_null_of(SEXP strata) {
  if (TYPEOF(strata) != VECSXP) {
    Rcpp::stop("`strata` must be a list of vectors of group sizes.");
  }
  std::vector<std::vector<std::int64_t>> sizes(static_cast<std::size_t>(Rf_xlength(strata)));
  for (R_xlen_t k = 0; k < Rf_xlength(strata); ++k) {
    const SEXP stratum = VECTOR_ELT(strata, k);
    if (TYPEOF(stratum) != REALSXP) {
      Rcpp::stop("`strata[[%.0f]]` must be a double vector of group sizes.",
                 static_cast<double>(k + 1));
    }
    const double* size = REAL(stratum);
    for (R_xlen_t j = 0; j < Rf_xlength(stratum); ++j) {
      if (!(size[j] >= 0 && size[j] <= std::numeric_limits<std::int32_t>::max()) ||
          size[j] != std::floor(size[j])) {
        Rcpp::stop("`strata[[%.0f]]` must hold whole, non-negative group sizes.",
                   static_cast<double>(k + 1));
      }
      sizes[static_cast<std::size_t>(k)].push_back(static_cast<std::int64_t>(size[j]));
    }
  }
  try {
    return brismolt::UntiedNull(sizes);
  } catch (const std::invalid_argument& error) {
    Rcpp::stop("`strata`: %s.", error.what());
  }
}

// 0 both tails, 1 the lower, 2 the upper, 3 the smaller.
brismolt::WantedTails wanted_tails_of(SEXP wanted) {
  if (TYPEOF(wanted) != INTSXP || Rf_xlength(wanted) != 1 || INTEGER(wanted)[0] < 0 ||
      INTEGER(wanted)[0] > 3) {
    Rcpp::stop("`wanted` must be one of 0L, 1L, 2L and 3L.");
  }
  return static_cast<brismolt::WantedTails>(INTEGER(wanted)[0]);
}

const double* statistics_of(SEXP statistics) {
  if (TYPEOF(statistics) != REALSXP) Rcpp::stop("`statistics` must be a double vector.");
  return REAL(statistics);
}

// A margin for the work's prediction: a double vector of whole,
// non-negative, finite counts.
std::vector<double> count_margin_of(SEXP totals, const char* name) {
  if (TYPEOF(totals) != REALSXP) Rcpp::stop("`%s` must be a double vector.", name);
  const double* counts = REAL(totals);
  std::vector<double> margin(counts, counts + Rf_xlength(totals));
  for (double count : margin) {
    if (!(count >= 0 && count <= 0x1p53) || count != std::floor(count)) {
      Rcpp::stop("`%s` must hold non-negative whole numbers.", name);
    }
  }
  return margin;
}

}  // namespace

// The work of the untied exact tails of each statistic, given the strata's
// group sizes, in updates of one probability (Inf past the memory it may
// hold).
extern "C" SEXP rcpp_untied_exact_work(SEXP strata, SEXP statistics) {
  BEGIN_RCPP
  const brismolt::UntiedNull null = untied_null_of(strata);
  const double* statistic = statistics_of(statistics);
  std::vector<double> work(static_cast<std::size_t>(Rf_xlength(statistics)));
  for (std::size_t j = 0; j < work.size(); ++j) work[j] = null.exact_work(statistic[j]);
  return numeric_vector_of(work);
  END_RCPP
}

// P(S <= s) and P(S >= s) for untied responses of unit weight, exact, for
// every statistic s: the lower tails, the upper ones, then the bounds on
// their absolute errors in the same order.
extern "C" SEXP rcpp_untied_exact_tails(SEXP strata, SEXP statistics) {
  BEGIN_RCPP
  const brismolt::UntiedNull null = untied_null_of(strata);
  const double* statistic = statistics_of(statistics);
  const std::vector<double> wanted(statistic, statistic + Rf_xlength(statistics));
  std::vector<brismolt::NullTails> each;
  try {
    each = null.exact_tails(wanted, poll_user_interrupt);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact distribution.");
  }
  const std::size_t count = each.size();
  std::vector<double> tails(4 * count);
  for (std::size_t j = 0; j < count; ++j) {
    tails[j] = each[j].lower;
    tails[count + j] = each[j].upper;
    tails[2 * count + j] = each[j].lower_error;
    tails[3 * count + j] = each[j].upper_error;
  }
  return numeric_vector_of(tails);
  END_RCPP
}

// P(S = 0), ..., P(S = largest) for untied responses of unit weight, or
// NULL when the estimate of their rounding errors is not small.
extern "C" SEXP rcpp_untied_exact_distribution(SEXP strata) {
  BEGIN_RCPP
  const brismolt::UntiedNull null = untied_null_of(strata);
  brismolt::UntiedDistribution distribution;
  try {
    distribution = null.exact_distribution(poll_user_interrupt);
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact distribution.");
  }
  if (!distribution.reliable) return R_NilValue;
  return numeric_vector_of(distribution.probability);
  END_RCPP
}

namespace {

// The tests of each pattern, from `pattern`, the (1-based) pattern of each
// of `count` tests.
std::vector<std::vector<std::size_t>> tests_by_pattern(SEXP pattern, R_xlen_t count,
                                                       R_xlen_t patterns) {
  if (TYPEOF(pattern) != INTSXP || Rf_xlength(pattern) != count) {
    Rcpp::stop("`pattern` must be an integer vector as long as `statistics`.");
  }
  const int* which = INTEGER(pattern);
  std::vector<std::vector<std::size_t>> tests(static_cast<std::size_t>(patterns));
  for (R_xlen_t j = 0; j < count; ++j) {
    if (which[j] < 1 || which[j] > patterns) {
      Rcpp::stop("`pattern` must hold numbers of the patterns, from 1 to %.0f.",
                 static_cast<double>(patterns));
    }
    tests[static_cast<std::size_t>(which[j] - 1)].push_back(static_cast<std::size_t>(j));
  }
  return tests;
}

// Every test's tails as UntiedNull::tails_within() chooses them, pattern by
// pattern, null_of(k) giving pattern k's null: the lower tails, the upper
// ones, then 1 where they are exact and 0 where approximated. `threads`
// threads share the patterns (making a pattern's null costs more than its
// tails when it has one test), only the calling thread polling for
// interrupts; on more than one, null_of must not call R.
template <typename NullOf>
SEXP routed_tails_by_pattern(const std::vector<std::vector<std::size_t>>& tests,
                             SEXP statistics, SEXP exact_budget, SEXP wanted_tails,
                             NullOf&& null_of, int threads = 1) {
  const brismolt::WantedTails wanted_kind = wanted_tails_of(wanted_tails);
  const double budget = work_limit_of(exact_budget);
  const double* statistic = statistics_of(statistics);
  const std::size_t count = static_cast<std::size_t>(Rf_xlength(statistics));
  std::vector<double> tails(3 * count);
  std::vector<std::size_t> tested;
  for (std::size_t k = 0; k < tests.size(); ++k) {
    if (!tests[k].empty()) tested.push_back(k);
  }
  // A block of patterns takes a few hundred microseconds.
  constexpr std::size_t kPatternsPerBlock = 64;
  const std::thread::id caller = std::this_thread::get_id();
  try {
    brismolt::run_blocks(
        static_cast<std::int64_t>((tested.size() + kPatternsPerBlock - 1) / kPatternsPerBlock),
        threads, poll_user_interrupt, [&] {
          return [&, wanted = std::vector<double>()](std::int64_t block) mutable {
            const std::size_t first = static_cast<std::size_t>(block) * kPatternsPerBlock;
            const std::size_t last = std::min(first + kPatternsPerBlock, tested.size());
            const brismolt::InterruptPoll poll =
                std::this_thread::get_id() == caller ? poll_user_interrupt : nullptr;
            for (std::size_t j = first; j < last; ++j) {
              const std::vector<std::size_t>& at = tests[tested[j]];
              wanted.resize(at.size());
              for (std::size_t i = 0; i < at.size(); ++i) wanted[i] = statistic[at[i]];
              const std::vector<brismolt::RoutedTails> routed =
                  null_of(tested[j]).tails_within(wanted, budget, wanted_kind, poll);
              for (std::size_t i = 0; i < at.size(); ++i) {
                tails[at[i]] = routed[i].tails.lower;
                tails[count + at[i]] = routed[i].tails.upper;
                tails[2 * count + at[i]] = routed[i].exact ? 1 : 0;
              }
            }
          };
        });
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the exact distribution.");
  }
  return numeric_vector_of(tails);
}

}  // namespace

// The tails of every statistic as a test chooses them (see
// UntiedNull::tails_within): for the statistics[j] of the tests whose
// strata are patterns[[pattern[j]]] (1-based), the lower tails, the upper
// ones, then 1 where they are exact and 0 where approximated.
extern "C" SEXP rcpp_untied_routed_tails(SEXP patterns, SEXP pattern, SEXP statistics,
                                         SEXP exact_budget, SEXP wanted_tails) {
  BEGIN_RCPP
  if (TYPEOF(patterns) != VECSXP) Rcpp::stop("`patterns` must be a list of strata.");
  statistics_of(statistics);
  const auto tests = tests_by_pattern(pattern, Rf_xlength(statistics), Rf_xlength(patterns));
  return routed_tails_by_pattern(tests, statistics, exact_budget, wanted_tails,
                                 [patterns](std::size_t k) {
                                   return untied_null_of(
                                       VECTOR_ELT(patterns, static_cast<R_xlen_t>(k)));
                                 });
  END_RCPP
}

// The same for the tests of a screen, each pattern one stratum whose group
// sizes are the nonzero elements of a column of the double matrix
// `counts`, and pattern[j] the (1-based) column of the test j; on `threads`
// threads.
extern "C" SEXP rcpp_untied_screen_tails(SEXP counts, SEXP pattern, SEXP statistics,
                                         SEXP exact_budget, SEXP wanted_tails,
                                         SEXP threads) {
  BEGIN_RCPP
  if (TYPEOF(counts) != REALSXP || !Rf_isMatrix(counts)) {
    Rcpp::stop("`counts` must be a double matrix.");
  }
  const int thread_count = scalar_integer(threads, "threads", 1, kMostScreenThreads);
  statistics_of(statistics);
  const R_xlen_t rows = Rf_nrows(counts);
  const double* cells = REAL(counts);
  const auto tests = tests_by_pattern(pattern, Rf_xlength(statistics), Rf_ncols(counts));
  for (std::size_t k = 0; k < tests.size(); ++k) {
    if (tests[k].empty()) continue;
    for (R_xlen_t r = 0; r < rows; ++r) {
      const double size = cells[static_cast<R_xlen_t>(k) * rows + r];
      if (!(size >= 0 && size <= std::numeric_limits<std::int32_t>::max()) ||
          size != std::floor(size)) {
        Rcpp::stop("`counts` must hold whole, non-negative group sizes.");
      }
    }
  }
  return routed_tails_by_pattern(tests, statistics, exact_budget, wanted_tails,
                                 [rows, cells](std::size_t k) {
    std::vector<std::vector<std::int64_t>> stratum(1);
    for (R_xlen_t r = 0; r < rows; ++r) {
      const double size = cells[static_cast<R_xlen_t>(k) * rows + r];
      if (size > 0) stratum[0].push_back(static_cast<std::int64_t>(size));
    }
    return brismolt::UntiedNull(stratum);
  }, thread_count);
  END_RCPP
}

// The number of rows of each group in every column of the integer matrix
// `labels` (NA missing), among the rows where `rows` (a logical vector, or
// NULL for all) is TRUE: a double matrix with a row for each label from the
// smallest to the largest present, zeros where a column lacks one. NULL
// when the labels spread wider than the rows.
extern "C" SEXP rcpp_screen_group_counts(SEXP labels, SEXP rows) {
  BEGIN_RCPP
  if (TYPEOF(labels) != INTSXP || !Rf_isMatrix(labels)) {
    Rcpp::stop("`labels` must be an integer matrix.");
  }
  const R_xlen_t n = Rf_nrows(labels);
  const R_xlen_t columns = Rf_ncols(labels);
  if (!Rf_isNull(rows) && (TYPEOF(rows) != LGLSXP || Rf_xlength(rows) != n)) {
    Rcpp::stop("`rows` must be NULL or a logical vector with one element per row.");
  }
  const int* label = INTEGER(labels);
  const int* keep = Rf_isNull(rows) ? nullptr : LOGICAL(rows);
  // A row left out reads as missing; NA is the least int, so the highest
  // label is a plain maximum, and the lowest one the least of the labels
  // with NA moved to the top.
  const auto label_at = [&](R_xlen_t g, R_xlen_t row) {
    const int value = label[g * n + row];
    return keep == nullptr || keep[row] == TRUE ? value : NA_INTEGER;
  };
  int lowest = std::numeric_limits<int>::max();
  int highest = NA_INTEGER;
  for (R_xlen_t g = 0; g < columns; ++g) {
    for (R_xlen_t row = 0; row < n; ++row) {
      const int value = label_at(g, row);
      lowest = std::min(lowest, value == NA_INTEGER ? std::numeric_limits<int>::max() : value);
      highest = std::max(highest, value);
    }
  }
  if (highest == NA_INTEGER) {
    lowest = 0;
    highest = 0;
  }
  const std::int64_t span = std::int64_t{highest} - lowest + 1;
  if (span > std::max<R_xlen_t>(n, 1)) return R_NilValue;
  Rcpp::NumericMatrix counts(static_cast<int>(span), static_cast<int>(columns));
  double* count = counts.begin();
  // Four sets of counts taken in turn, so that a run of one label does not
  // wait on its own last increment.
  std::vector<std::int64_t> partial(4 * static_cast<std::size_t>(span) + 4);
  for (R_xlen_t g = 0; g < columns; ++g) {
    std::fill(partial.begin(), partial.end(), 0);
    for (R_xlen_t row = 0; row < n; ++row) {
      const int value = label_at(g, row);
      // The missing label counts in the extra slot at the end of each set.
      const std::int64_t slot = value == NA_INTEGER ? span : std::int64_t{value} - lowest;
      ++partial[static_cast<std::size_t>((row & 3) * (span + 1) + slot)];
    }
    double* out = count + g * span;
    for (std::int64_t k = 0; k < span; ++k) {
      std::int64_t total = 0;
      for (std::int64_t set = 0; set < 4; ++set) {
        total += partial[static_cast<std::size_t>(set * (span + 1) + k)];
      }
      out[k] = static_cast<double>(total);
    }
  }
  return counts;
  END_RCPP
}

// The saddlepoint approximations of P(S <= s) and P(S >= s) for every
// statistic s: the lower tails, then the upper ones.
extern "C" SEXP rcpp_untied_saddlepoint_tails(SEXP strata, SEXP statistics) {
  BEGIN_RCPP
  const brismolt::UntiedNull null = untied_null_of(strata);
  const double* statistic = statistics_of(statistics);
  const std::size_t count = static_cast<std::size_t>(Rf_xlength(statistics));
  std::vector<double> tails(2 * count);
  for (std::size_t j = 0; j < count; ++j) {
    const brismolt::NullTails each = null.saddlepoint_tails(statistic[j]);
    tails[j] = each.lower;
    tails[count + j] = each.upper;
  }
  return numeric_vector_of(tails);
  END_RCPP
}

// The exact program's work predicted from the level totals (ascending
// responses) and the group totals alone, before any table is built:
// c(tails, distribution), in updates of one probability, Inf when its
// states would not fit in memory or the observations are more than it
// takes.
extern "C" SEXP rcpp_exact_work_prediction(SEXP level_totals, SEXP group_totals) {
  BEGIN_RCPP
  const std::vector<double> levels = count_margin_of(level_totals, "level_totals");
  const std::vector<double> groups = count_margin_of(group_totals, "group_totals");
  double level_sum = 0, group_sum = 0;
  for (double t : levels) level_sum += t;
  for (double n : groups) group_sum += n;
  if (level_sum != group_sum) {
    Rcpp::stop("`level_totals` and `group_totals` must have the same sum.");
  }
  if (level_sum > std::numeric_limits<std::int32_t>::max()) {
    return numeric_vector_of({R_PosInf, R_PosInf});
  }
  const brismolt::ExactWorkPrediction predicted = brismolt::predicted_exact_work(levels, groups);
  return numeric_vector_of({predicted.tails, predicted.distribution});
  END_RCPP
}

// The exact program's work counted on the table of `cells`, in the order
// its prediction finds cheaper, up to `work_limit` (past it, a lower
// bound): the distribution's, and the tails' at S = `observed`. What the
// benchmarks compare the prediction with.
extern "C" SEXP rcpp_exact_work_counted(SEXP cells, SEXP levels, SEXP observed,
                                        SEXP work_limit) {
  BEGIN_RCPP
  const brismolt::CountTable table = count_table_of(cells, levels);
  const std::int64_t doubled_observed = doubled_observed_of(observed);
  const double limit = work_limit_of(work_limit);
  return numeric_vector_of({brismolt::exact_work_estimate(table, limit),
                            brismolt::exact_tails_work_estimate(table, doubled_observed, limit)});
  END_RCPP
}

// For the tests alone: every later call of rcpp_brismolt and
// rcpp_brismolt_within computes the statistic the way `path` names ("auto",
// "sort", "vector", "scalar" or "plain"; "auto" restores the choice by the
// data). Every way returns the same bits.
extern "C" SEXP rcpp_set_statistic_path(SEXP path) {
  BEGIN_RCPP
  brismolt::StatisticPath parsed = brismolt::StatisticPath::automatic;
  if (TYPEOF(path) != STRSXP || Rf_xlength(path) != 1 || STRING_ELT(path, 0) == NA_STRING ||
      !brismolt::parse_statistic_path(CHAR(STRING_ELT(path, 0)), &parsed)) {
    Rcpp::stop("`path` must be one of \"auto\", \"sort\", \"vector\", \"scalar\" and "
               "\"plain\".");
  }
  forced_statistic_path = parsed;
  return R_NilValue;
  END_RCPP
}

// For the tests and benchmarks alone: every later threaded statistic gives
// a thread blocks of at least `rows` rows (one whole number from 1 up; the
// package's own value is restored by passing NULL), so that small inputs
// are shared among threads. Every split returns the same bits.
extern "C" SEXP rcpp_set_statistic_block_rows(SEXP rows) {
  BEGIN_RCPP
  statistic_block_rows = Rf_isNull(rows)
                             ? brismolt::kDefaultRowsPerBlock
                             : scalar_integer(rows, "rows", 1,
                                              std::numeric_limits<std::int32_t>::max());
  return R_NilValue;
  END_RCPP
}

// For the interrupt tests alone: counts the polls for an interrupt from now
// on, and has the poll numbered `poll` (from 1; 0 for none) write its number
// to the file `path`. Returns the number of polls made since the previous
// call, which tells a test how many polls a call makes.
extern "C" SEXP rcpp_mark_interrupt_poll(SEXP path, SEXP poll) {
  BEGIN_RCPP
  if (TYPEOF(path) != STRSXP || Rf_xlength(path) != 1 || STRING_ELT(path, 0) == NA_STRING) {
    Rcpp::stop("`path` must be one file name.");
  }
  if (TYPEOF(poll) != REALSXP || Rf_xlength(poll) != 1 || !(REAL(poll)[0] >= 0) ||
      REAL(poll)[0] > 0x1p62 || REAL(poll)[0] != std::floor(REAL(poll)[0])) {
    Rcpp::stop("`poll` must be one whole number from 0 to 2^62.");
  }
  const double polls_made = static_cast<double>(interrupt_poll_marker.polls);
  interrupt_poll_marker = {0, static_cast<std::int64_t>(REAL(poll)[0]),
                           Rf_translateChar(STRING_ELT(path, 0))};
  return Rf_ScalarReal(polls_made);
  END_RCPP
}

// For the benchmarks alone: S of every response column (a double vector of
// columns of n rows, NA missing) against every group column (integer
// labels, NA missing, spread over at most 64 values, or of at most 64
// distinct values where they spread wider than the rows) by the screen's
// reference kernel on `threads` threads, in the order of rcpp_trend_screen's
// tests; right for untied responses only.
extern "C" SEXP rcpp_screen_reference_kernel(SEXP responses, SEXP groups, SEXP n,
                                             SEXP threads) {
  BEGIN_RCPP
  const int rows = scalar_integer(n, "n", 0, std::numeric_limits<int>::max());
  const int thread_count = scalar_integer(threads, "threads", 1, kMostScreenThreads);
  const brismolt::ScreenColumns columns = screen_columns_of(responses, groups, rows);
  Rcpp::NumericVector statistics =
      new_vector<REALSXP>(static_cast<R_xlen_t>(columns.response_count) * columns.group_count);
  try {
    brismolt::screen_reference_kernel(columns, thread_count, poll_user_interrupt,
                                      statistics.begin());
  } catch (const std::invalid_argument& fault) {
    Rcpp::stop("cannot run the reference kernel on these columns: %s.", fault.what());
  } catch (const std::bad_alloc&) {
    Rcpp::stop("not enough memory for the reference kernel.");
  }
  return statistics;
  END_RCPP
}

namespace {

const R_CallMethodDef kCallEntries[] = {
    {"rcpp_brismolt", reinterpret_cast<DL_FUNC>(&rcpp_brismolt), 3},
    {"rcpp_brismolt_within", reinterpret_cast<DL_FUNC>(&rcpp_brismolt_within), 5},
    {"rcpp_brismolt_rounded", reinterpret_cast<DL_FUNC>(&rcpp_brismolt_rounded), 3},
    {"rcpp_brismolt_rounded_threads",
     reinterpret_cast<DL_FUNC>(&rcpp_brismolt_rounded_threads), 4},
    {"rcpp_tie_weight_totals", reinterpret_cast<DL_FUNC>(&rcpp_tie_weight_totals), 2},
    {"rcpp_analytic_moment_sums", reinterpret_cast<DL_FUNC>(&rcpp_analytic_moment_sums), 2},
    {"rcpp_row_pair_contributions", reinterpret_cast<DL_FUNC>(&rcpp_row_pair_contributions),
     3},
    {"rcpp_group_weight_totals", reinterpret_cast<DL_FUNC>(&rcpp_group_weight_totals), 2},
    {"rcpp_null_moments", reinterpret_cast<DL_FUNC>(&rcpp_null_moments), 4},
    {"rcpp_normal_test", reinterpret_cast<DL_FUNC>(&rcpp_normal_test), 4},
    {"rcpp_frequency_trend", reinterpret_cast<DL_FUNC>(&rcpp_frequency_trend), 4},
    {"rcpp_weight_summary", reinterpret_cast<DL_FUNC>(&rcpp_weight_summary), 1},
    {"rcpp_monte_carlo_statistics", reinterpret_cast<DL_FUNC>(&rcpp_monte_carlo_statistics),
     3},
    {"rcpp_row_permutation_statistics",
     reinterpret_cast<DL_FUNC>(&rcpp_row_permutation_statistics), 4},
    {"rcpp_trend_screen", reinterpret_cast<DL_FUNC>(&rcpp_trend_screen), 9},
    {"rcpp_exact_trend_tails", reinterpret_cast<DL_FUNC>(&rcpp_exact_trend_tails), 4},
    {"rcpp_exact_trend_distribution",
     reinterpret_cast<DL_FUNC>(&rcpp_exact_trend_distribution), 3},
    {"rcpp_set_statistic_path", reinterpret_cast<DL_FUNC>(&rcpp_set_statistic_path), 1},
    {"rcpp_set_statistic_block_rows",
     reinterpret_cast<DL_FUNC>(&rcpp_set_statistic_block_rows), 1},
    {"rcpp_mark_interrupt_poll", reinterpret_cast<DL_FUNC>(&rcpp_mark_interrupt_poll), 2},
    {"rcpp_screen_reference_kernel",
     reinterpret_cast<DL_FUNC>(&rcpp_screen_reference_kernel), 4},
    {"rcpp_exact_work_prediction", reinterpret_cast<DL_FUNC>(&rcpp_exact_work_prediction), 2},
    {"rcpp_exact_work_counted", reinterpret_cast<DL_FUNC>(&rcpp_exact_work_counted), 4},
    {"rcpp_untied_exact_work", reinterpret_cast<DL_FUNC>(&rcpp_untied_exact_work), 2},
    {"rcpp_untied_exact_tails", reinterpret_cast<DL_FUNC>(&rcpp_untied_exact_tails), 2},
    {"rcpp_untied_exact_distribution",
     reinterpret_cast<DL_FUNC>(&rcpp_untied_exact_distribution), 1},
    {"rcpp_untied_routed_tails", reinterpret_cast<DL_FUNC>(&rcpp_untied_routed_tails), 5},
    {"rcpp_untied_screen_tails", reinterpret_cast<DL_FUNC>(&rcpp_untied_screen_tails), 6},
    {"rcpp_screen_group_counts", reinterpret_cast<DL_FUNC>(&rcpp_screen_group_counts), 2},
    {"rcpp_untied_saddlepoint_tails",
     reinterpret_cast<DL_FUNC>(&rcpp_untied_saddlepoint_tails), 2},
    {nullptr, nullptr, 0}};

}  // namespace

// Dynamic lookup stays on: a .Call by the routine's name string with PACKAGE
// finds the registered entry (and its argument count) first, and callers that
// look a symbol up in the library by name still find it.
extern "C" void R_init_Brismolt(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, kCallEntries, nullptr, nullptr);
  R_useDynamicSymbols(dll, TRUE);
}

// The worker threads run the library's code: they are joined before R
// unmaps it (library.dynam.unload(), unloadNamespace()), and the next call
// after a reload starts new ones.
extern "C" void R_unload_Brismolt(DllInfo*) { brismolt::shut_down_worker_pool(); }
