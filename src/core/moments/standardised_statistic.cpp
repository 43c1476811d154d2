/*
 * Turns a trend statistic into a z value: its distance from the null mean, optionally moved by a
 * half for continuity, over the null standard deviation.
 */
#include "common/no_fp_contraction.h"

#include <cmath>
#include <limits>

#include "null_moments.h"

namespace brismolt {

double standardised_statistic(double statistic, const NullMoments& moments,
                              std::int64_t distinct_values, bool correct,
                              TrendAlternative alternative) {
  // Negating the comparison also catches a NaN variance, which `<= 0` would let through;
  // normal_p_value hands the NaN on.
  if (distinct_values < 2 || !(moments.variance > 0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double deviation = statistic - moments.mean;
  if (correct) {
    switch (alternative) {
      case TrendAlternative::increasing:
        deviation -= 0.5;
        break;
      case TrendAlternative::decreasing:
        deviation += 0.5;
        break;
      case TrendAlternative::two_sided: {
        const double sign = deviation > 0 ? 1.0 : deviation < 0 ? -1.0 : 0.0;
        // Clamping at zero keeps the correction from flipping the sign: 0.3 becomes 0, -2 becomes
        // -1.5.
        deviation = sign * std::fmax(std::fabs(deviation) - 0.5, 0.0);
        break;
      }
    }
  }
  return deviation / std::sqrt(moments.variance);
}

}  // namespace brismolt
