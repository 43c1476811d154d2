/*
 * Turns the weight totals of groups and of tied responses into a test's estimate and z. Each
 * margin is first reduced to its pair weight, spread and count of positive totals, by a pass over
 * the totals or, for unit totals, in closed form; the last step combines both margins into the
 * null variance and standardises the statistic.
 */
#include "common/no_fp_contraction.h"

#include "screen/screen_moments.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

namespace brismolt {

double RSum::value() const {
  // A long double can exceed the range of double, where the cast would be undefined; NaN fails
  // both comparisons and passes through the cast.
  if (sum_ > DBL_MAX) return std::numeric_limits<double>::infinity();
  if (sum_ < -DBL_MAX) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(sum_);
}

// R's cumsum() keeps a long double sum and stores each partial sum as a
// double; the weight above and below a total is such a sum less the total.
MarginTerms margin_terms(const std::vector<double>& totals) {
  // Reused between calls, one buffer per thread; the loop below overwrites every entry.
  thread_local std::vector<double> from_top;
  const std::size_t count = totals.size();
  from_top.resize(count);
  long double running = 0;
  for (std::size_t k = count; k-- > 0;) {
    running += totals[k];
    from_top[k] = static_cast<double>(running);
  }
  MarginTerms terms;
  RSum pairs;
  RSum spread;
  running = 0;
  // Totals 2, 3, 5 have 8, 5, 0 above and 0, 2, 5 below: pairs 16 + 15 + 0 = 31, spread 128 + 27 +
  // 125 = 280.
  for (std::size_t k = 0; k < count; ++k) {
    const double total = totals[k];
    running += total;
    const double above = from_top[k] - total;
    const double below = static_cast<double>(running) - total;
    const double difference = above - below;
    pairs.add(total * above);
    spread.add(total * (difference * difference));
    if (total > 0) ++terms.positive;
  }
  terms.pairs = pairs.value();
  terms.spread = spread.value();
  return terms;
}

// Totals of one: sum of (m - 1 - k) and of (m - 1 - 2k)^2 over k < m.
MarginTerms unit_margin_terms(std::int64_t count) {
  // The cubic product would overflow 64-bit integers for large counts. A count of 3 gives pairs 3
  // and spread 8.
  const long double m = static_cast<long double>(count);
  MarginTerms terms;
  terms.pairs = static_cast<double>(m * (m - 1) / 2);
  terms.spread = static_cast<double>(m * (m * m - 1) / 3);
  terms.positive = count;
  return terms;
}

ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct, ScreenOrder alternative) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Leaves before the division by the group pairs, which are zero with fewer than two positive
  // totals.
  if (groups.positive < 2) return {nan, nan, nan, ScreenOutcome::single_group};

  const double between_group_pairs = groups.pairs;
  const double between_level_pairs = ties.pairs;
  const double mean = between_group_pairs / 2;
  double variance = between_group_pairs * between_level_pairs / (2 * total * (total - 1));
  // The divisor's last factor is zero at a total of 2.
  if (total > 2) {
    variance += (groups.spread - 2 * between_group_pairs) *
                (ties.spread / 4 - between_level_pairs / 2) /
                (total * (total - 1) * (total - 2));
  }

  ScreenTest test{statistic, statistic / between_group_pairs, nan, ScreenOutcome::tested};
  // The negated comparison also catches a NaN variance; the statistic and estimate are still
  // returned.
  if (ties.positive < 2 || !(variance > 0)) {
    test.outcome = ScreenOutcome::no_variance;
    return test;
  }
  double deviation = statistic - mean;
  if (correct) {
    switch (alternative) {
      case ScreenOrder::increasing:
        deviation -= 0.5;
        break;
      case ScreenOrder::decreasing:
        deviation += 0.5;
        break;
      case ScreenOrder::two_sided: {
        const double sign = deviation > 0 ? 1.0 : deviation < 0 ? -1.0 : 0.0;
        // Clamped so that the correction never crosses the null: 0.3 becomes 0, -2 becomes -1.5.
        // The one-sided shifts may cross it.
        deviation = sign * std::fmax(std::fabs(deviation) - 0.5, 0.0);
        break;
      }
    }
  }
  test.z = deviation / std::sqrt(variance);
  return test;
}

}  // namespace brismolt
