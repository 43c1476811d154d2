#include "rounded/weight_places.h"

#include <algorithm>

#include "common/bit_scan.h"
#include "common/double_fields.h"

namespace brismolt {

namespace {

constexpr std::size_t kLimbBits = 64;
// A sum of at most 2^31 weights, its sign, and one bit to spare.
constexpr std::size_t kWeightSumExtraBits = 33;
// The limbs of a product of a weight sum and a shifted weight (two limbs)
// beyond the sum's own, and one more for the carries of D's accumulation.
constexpr std::size_t kProductExtraLimbs = 3;
// Place values beyond those of any double, as the starting extremes.
constexpr int kBelowEveryPlace = -2000;
constexpr int kAboveEveryPlace = 2000;
// The significand bits of a normal double, with the hidden one.
constexpr int kNormalSignificandBits = 53;

}  // namespace

// One pass, its running extremes in locals (through `places` they would
// round-trip memory every step) and no bit scan on the usual normal weight,
// whose top end is its exponent's.
WeightPlaces weight_places(std::int32_t n, const double* values, const double* weights,
                           InterruptPoll poll) {
  std::int32_t count = 0;
  bool any_nonfinite = false;
  int lowest = kAboveEveryPlace;
  int top = kBelowEveryPlace;
  double lowest_value = INFINITY;
  double highest_value = -INFINITY;
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) {
    const double value = values[i];
    if (std::isnan(value)) return;
    const DoubleFields fields = fields_of(weights[i]);
    if (!fields.is_finite()) {
      any_nonfinite = true;
      return;
    }
    if (fields.is_zero()) return;
    const ScaledSignificand scaled = scaled_significand(fields);
    lowest = std::min(lowest, scaled.exponent + count_trailing_zeros(scaled.significand));
    top = std::max(top, fields.biased_exponent != 0
                            ? scaled.exponent + kNormalSignificandBits
                            : scaled.exponent + 64 - count_leading_zeros(scaled.significand));
    ++count;
    if (std::isinf(value)) return;
    lowest_value = std::min(lowest_value, value);
    highest_value = std::max(highest_value, value);
  });
  WeightPlaces places;
  places.count = count;
  places.any_nonfinite = any_nonfinite;
  places.values = {count, lowest_value, highest_value};
  if (count > 0) {
    places.lowest_bit = lowest;
    places.top_end = top;
  }
  return places;
}

FixedPointWidths fixed_point_widths(const WeightPlaces& places) {
  const std::size_t span = static_cast<std::size_t>(places.top_end - places.lowest_bit);
  const std::size_t weight_limbs = (span + kWeightSumExtraBits + kLimbBits - 1) / kLimbBits;
  const std::size_t highest_offset = (span + 1) / kLimbBits;
  return {weight_limbs, highest_offset + weight_limbs + kProductExtraLimbs};
}

}  // namespace brismolt
