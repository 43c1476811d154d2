#include "weight_summary.h"

#include <cmath>
#include <cstdint>

#include "common/long_double_sum.h"

namespace brismolt {

WeightSummary weight_summary(std::int32_t n, const double* weights, InterruptPoll poll) {
  WeightSummary summary;
  summary.lowest = summary.highest = weights[0];
  LongDoubleSum sum;
  bool whole = true;
  // Comparisons and an integer conversion, which compile to instructions,
  // where fmin(), fmax() and floor() would be calls on most targets; from
  // 2^52 on every double is whole.
  constexpr double kAllWhole = 4503599627370496.0;
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) {
    const double weight = weights[i];
    if (weight < summary.lowest) summary.lowest = weight;
    if (weight > summary.highest) summary.highest = weight;
    // A NaN fails the first test and never reaches the conversion.
    whole = whole && !(std::fabs(weight) < kAllWhole
                           ? weight != static_cast<double>(static_cast<std::int64_t>(weight))
                           : std::isnan(weight));
    sum.add(weight);
  });
  summary.whole = whole && std::isfinite(summary.lowest) && std::isfinite(summary.highest);
  summary.sum = sum.value();
  if (std::isnan(summary.sum)) summary.lowest = summary.highest = summary.sum;
  return summary;
}

}  // namespace brismolt
