// The exact tails from the coefficients of the generating function up to
// the nearer end of the support. Multiplying by one Gaussian binomial
// factor (1 - q^(offset + j)) / (1 - q^j), scaled by j / (offset + j) so
// that the coefficients stay probabilities, is one pass: the new
// coefficient u is the scaled difference of the old ones at u and
// u - offset - j plus the new one at u - j. Coefficient u depends only on
// the coefficients below it, so cutting the series at the nearer end of the
// support changes none of those kept.
//
// The passes subtract, and where an intermediate series is flat the
// difference is small beside what it is taken from: its rounding errors,
// summed into the coefficients above by the next passes, grow from pass to
// pass. In the far tails they stay at the last bits; towards the middle of
// large groups they swamp the probabilities (in double precision, two
// groups of 800 have no correct digit past P = 1e-7, two of 2500 past
// 1e-98). A first-order bound carried through the passes grows as fast
// whether or not the errors do, so the error is estimated instead, from
// the same tails in two precisions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "untied_null.h"

namespace brismolt {

namespace {

// The states of the largest series worth holding: 2^27 doubles (1 GB), in
// two buffers.
constexpr double kMostCoefficients = 0x1p27;
constexpr double kUpdatesBetweenPolls = 1 << 21;
// What one coefficient's update costs, in both precisions, in the units of
// the exact distribution's work limit: updates of one probability by its
// dynamic program (measured).
constexpr double kUpdateCost = 10;
// Whether long double carries more digits than double (x86's 64-bit
// significand; not where the two are one type).
constexpr bool kExtendedPrecision = std::numeric_limits<long double>::digits > 60;

// The distance from s to the nearer end of the support, in the direction of
// each tail: the coefficients needed go up to the smaller of
// floor(s) and largest - ceil(s).
std::int64_t needed_degree(double s, std::int64_t largest) {
  const double low = std::floor(s);
  const double high = static_cast<double>(largest) - std::ceil(s);
  return static_cast<std::int64_t>(std::max(0.0, std::min(low, high)));
}

// P(S = 0), ..., P(S = degree) for the Mann-Whitney factors (m, r), in the
// precision of Real.
template <typename Real>
std::vector<Real> coefficients(const std::vector<std::pair<std::int64_t, std::int64_t>>& factors,
                               std::int64_t degree, InterruptPoll poll) {
  const std::size_t size = static_cast<std::size_t>(degree) + 1;
  std::vector<Real> current(size, 0), next(size, 0);
  current[0] = 1;
  double since_poll = 0;
  for (const auto& [m, r] : factors) {
    const std::int64_t steps = std::min(m, r);
    const std::int64_t offset = std::max(m, r);
    for (std::int64_t j = 1; j <= steps; ++j) {
      const std::int64_t shift = offset + j;
      const Real scale = static_cast<Real>(j) / static_cast<Real>(shift);
      for (std::int64_t u = 0; u <= degree; ++u) {
        const std::size_t at = static_cast<std::size_t>(u);
        Real term = current[at];
        if (u >= shift) term -= current[at - static_cast<std::size_t>(shift)];
        Real value = scale * term;
        if (u >= j) value += next[at - static_cast<std::size_t>(j)];
        next[at] = value;
      }
      current.swap(next);
      since_poll += static_cast<double>(size);
      if (since_poll > kUpdatesBetweenPolls) {
        since_poll = 0;
        poll_interrupt(poll);
      }
    }
  }
  return current;
}

// P(S <= k) for k = 0, ..., degree: sums of positive terms.
template <typename Real>
std::vector<Real> cumulated(const std::vector<Real>& probability) {
  std::vector<Real> cumulative(probability.size());
  Real sum = 0;
  for (std::size_t u = 0; u < probability.size(); ++u) {
    sum += probability[u];
    cumulative[u] = sum;
  }
  return cumulative;
}

}  // namespace

double UntiedNull::exact_work(double statistic) const {
  return exact_work(std::vector<double>{statistic});
}

double UntiedNull::exact_work(const std::vector<double>& statistics) const {
  double degree = -1;
  for (double statistic : statistics) {
    if (statistic >= 0 && statistic <= static_cast<double>(largest_)) {
      degree = std::max(degree, static_cast<double>(needed_degree(statistic, largest_)));
    }
  }
  if (degree < 0) return 0;
  if (degree + 1 > kMostCoefficients) return HUGE_VAL;
  double steps = 0;
  for (const auto& [m, r] : factors_) steps += static_cast<double>(std::min(m, r));
  return kUpdateCost * steps * (degree + 1);
}

UntiedDistribution UntiedNull::exact_distribution(InterruptPoll poll) const {
  const std::int64_t half = largest_ / 2;
  if (exact_work(static_cast<double>(half)) == HUGE_VAL) throw std::bad_alloc();
  const std::vector<long double> lower = coefficients<long double>(factors_, half, poll);
  UntiedDistribution distribution;
  if (kExtendedPrecision) {
    const std::vector<double> check = coefficients<double>(factors_, half, poll);
    for (std::size_t u = 0; u < lower.size(); ++u) {
      const long double difference = std::fabs(lower[u] - static_cast<long double>(check[u]));
      if (lower[u] > 1e-300L && !(difference <= 1e-10L * lower[u])) {
        distribution.reliable = false;
      }
    }
  } else {
    distribution.reliable = half < first_subtracted();
  }
  distribution.probability.resize(static_cast<std::size_t>(largest_) + 1);
  for (std::int64_t u = 0; u <= largest_; ++u) {
    const std::int64_t mirrored = u <= half ? u : largest_ - u;
    distribution.probability[static_cast<std::size_t>(u)] =
        static_cast<double>(lower[static_cast<std::size_t>(mirrored)]);
  }
  return distribution;
}

std::int64_t UntiedNull::first_subtracted() const {
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  for (const auto& [m, r] : factors_) first = std::min(first, std::max(m, r) + 1);
  return first;
}

std::vector<NullTails> UntiedNull::exact_tails(const std::vector<double>& statistics,
                                               InterruptPoll poll) const {
  const double work = exact_work(statistics);
  if (work == HUGE_VAL) throw std::bad_alloc();
  std::int64_t degree = -1;
  for (double statistic : statistics) {
    if (statistic >= 0 && statistic <= static_cast<double>(largest_)) {
      degree = std::max(degree, needed_degree(statistic, largest_));
    }
  }
  // The tails in extended precision, and the same in double: their
  // difference is about the double's error, whose growth outruns the
  // extended one's by the ratio of their precisions, so it bounds the
  // extended result's error with a wide margin. Where long double is
  // double, only coefficients that no pass has subtracted from are
  // vouched for.
  std::vector<long double> cumulative;
  std::vector<double> double_cumulative;
  if (degree >= 0) {
    cumulative = cumulated(coefficients<long double>(factors_, degree, poll));
    if (kExtendedPrecision) {
      double_cumulative = cumulated(coefficients<double>(factors_, degree, poll));
    }
  }
  const std::int64_t first_unvouched = first_subtracted();
  const auto at_most = [&](double k) {
    if (k < 0) return 0.0;
    return std::min(1.0, static_cast<double>(cumulative[static_cast<std::size_t>(k)]));
  };
  const auto error_at = [&](double k) {
    if (k < 0) return 0.0;
    const std::size_t at = static_cast<std::size_t>(k);
    if (!kExtendedPrecision) {
      return static_cast<std::int64_t>(k) < first_unvouched ? 0.0 : HUGE_VAL;
    }
    return static_cast<double>(
        std::fabs(cumulative[at] - static_cast<long double>(double_cumulative[at])));
  };
  const double largest = static_cast<double>(largest_);
  std::vector<NullTails> tails(statistics.size());
  for (std::size_t j = 0; j < statistics.size(); ++j) {
    const double statistic = statistics[j];
    if (std::isnan(statistic)) {
      tails[j] = NullTails{statistic, statistic};
    } else if (statistic < 0) {
      tails[j] = NullTails{0, 1};
    } else if (statistic > largest) {
      tails[j] = NullTails{1, 0};
    } else {
      const double low = std::floor(statistic);
      const double high = std::ceil(statistic);
      // By the symmetry S -> largest - S, P(S >= high) = P(S <= largest - high).
      if (low <= largest - high) {
        tails[j] = NullTails{at_most(low), std::max(0.0, 1 - at_most(high - 1))};
        tails[j].lower_error = error_at(low);
        tails[j].upper_error = error_at(high - 1);
      } else {
        tails[j] = NullTails{std::max(0.0, 1 - at_most(largest - low - 1)),
                             at_most(largest - high)};
        tails[j].lower_error = error_at(largest - low - 1);
        tails[j].upper_error = error_at(largest - high);
      }
    }
  }
  return tails;
}

}  // namespace brismolt
