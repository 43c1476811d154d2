/*
 * Turns one pair's statistic and weight totals into a test result: the null moments feed the
 * standardised z, and the outcome marks pairs with fewer than two groups or no variance.
 */
#include "common/no_fp_contraction.h"

#include "screen/screen_moments.h"

#include <limits>

namespace brismolt {

ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct, ScreenOrder alternative) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (groups.positive < 2) return {nan, nan, nan, ScreenOutcome::single_group};
  const NullMoments moments = frequency_null_moments(total, groups, ties);
  const double z = standardised_statistic(statistic, moments, ties.positive, correct, alternative);
  // Written as a negated comparison so that a NaN variance counts as degenerate too.
  const bool degenerate = ties.positive < 2 || !(moments.variance > 0);
  return {statistic, statistic / moments.between_group_pairs, z,
          degenerate ? ScreenOutcome::no_variance : ScreenOutcome::tested};
}

}  // namespace brismolt
