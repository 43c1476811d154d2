#include "sort/exact_integer_weights.h"

#include <cfloat>
#include <cmath>

#include "common/double_fields.h"

namespace brismolt {

std::optional<int> exact_integer_weight_exponent(std::int32_t n,
                                                 const double* weights) {
  // The running exponent only grows; `sum` is sum |w| * 2^exponent over the
  // weights read so far, kept exact by rescaling when the exponent grows.
  bool any_nonzero = false;
  int exponent = 0;
  std::int64_t sum = 0;
  // Weights often repeat (all ones, say): a repeat adds the same term.
  std::uint64_t previous_bits = 0;
  std::int64_t previous_term = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint64_t bits = bits_of(weights[i]);
    if (bits == previous_bits && any_nonzero) {
      sum += previous_term;
      if (sum > kLargestIntegerWeightSum) return std::nullopt;
      continue;
    }
    const DoubleFields fields = fields_of_bits(bits);
    if (!fields.is_finite()) return std::nullopt;
    if (fields.is_zero()) continue;
    const OddSignificand odd = odd_significand(fields);
    const std::uint64_t significand = odd.significand;
    const int lowest_bit = odd.exponent;
    // |w| = significand * 2^lowest_bit with an odd significand.
    if (significand > static_cast<std::uint64_t>(kLargestIntegerWeightSum)) {
      return std::nullopt;
    }
    if (!any_nonzero) {
      any_nonzero = true;
      exponent = -lowest_bit;
    } else if (-lowest_bit > exponent) {
      const int growth = -lowest_bit - exponent;
      if (growth > 26) return std::nullopt;
      sum <<= growth;
      if (sum > kLargestIntegerWeightSum) return std::nullopt;
      exponent = -lowest_bit;
    }
    const int shift = lowest_bit + exponent;
    if (shift > 26) return std::nullopt;
    previous_bits = bits;
    previous_term = static_cast<std::int64_t>(significand) << shift;
    sum += previous_term;
    if (sum > kLargestIntegerWeightSum) return std::nullopt;
  }
  if (!any_nonzero) return 0;
  if (exponent > kLargestWeightExponent) return std::nullopt;
  const double sum_squared = static_cast<double>(sum) * static_cast<double>(sum);
  if (!(std::ldexp(sum_squared, -(2 * exponent + 1)) <= DBL_MAX)) {
    return std::nullopt;
  }
  return exponent;
}

}  // namespace brismolt
