// What the rounded path learns of the weights in one pass before it sums:
// the place values they occupy, and from them the fixed-point widths.
#ifndef BRISMOLT_WEIGHT_PLACES_H
#define BRISMOLT_WEIGHT_PLACES_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/value_buckets.h"
#include "common/interrupt_poll.h"

namespace brismolt {

// An observation is summed when its value is in the order and its weight is
// finite and nonzero; non-finite weights are settled apart.
inline bool takes_part(double value, double weight) {
  return !std::isnan(value) && std::isfinite(weight) && weight != 0;
}

// The place values of the weights that take part: every one is an integer
// multiple of 2^lowest_bit and below 2^top_end in magnitude.
// Their finite values' range comes along, for the buckets.
struct WeightPlaces {
  std::int32_t count = 0;
  bool any_nonfinite = false;
  int lowest_bit = 0;
  int top_end = 0;
  ValueRange values;
};

// Reads the first n observations, polling between blocks of them.
WeightPlaces weight_places(std::int32_t n, const double* values, const double* weights,
                           InterruptPoll poll = nullptr);

// The fixed-point widths, in limbs. In units of 2^lowest_bit a weight is
// below 2^span, a sum of at most 2^31 of them below 2^(span + 31):
// `weight_limbs` hold that with its sign and a bit to spare. The doubled
// statistic D in units of 2^(2 lowest_bit) is below 2^(2 span + 62); its
// accumulator also has room for a product of a weight sum (weight_limbs) and
// a shifted weight (two limbs) placed at the highest limb offset a weight
// can have.
struct FixedPointWidths {
  std::size_t weight_limbs;
  std::size_t statistic_limbs;
};

FixedPointWidths fixed_point_widths(const WeightPlaces& places);

}  // namespace brismolt

#endif
