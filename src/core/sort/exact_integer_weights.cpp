/*
 * Finds in one pass the smallest power of two that turns all the weights into integers, with the
 * sum of their magnitudes, and gives up as soon as that sum must pass the caller's bound. The
 * exponent lookup runs this scan under the 2^26 bound and then applies the overflow test to its
 * result.
 */
#include "sort/exact_integer_weights.h"

#include <cfloat>
#include <cmath>

#include "common/bit_scan.h"
#include "common/double_fields.h"

namespace brismolt {

std::optional<IntegerWeightScaling> integer_weight_scaling(
    std::int32_t n, const double* weights, std::int64_t largest_sum, InterruptPoll poll) {
  const int largest_shift = 63 - count_leading_zeros(static_cast<std::uint64_t>(largest_sum));
  // The running exponent only grows; `sum` is sum |w| * 2^exponent over the
  // weights read so far, kept exact by rescaling when the exponent grows.
  bool any_nonzero = false;
  bool any_positive = false;
  bool any_negative = false;
  int exponent = 0;
  std::int64_t sum = 0;
  // Weights often repeat (all ones, say): a repeat adds the same term.
  std::uint64_t previous_bits = 0;
  std::int64_t previous_term = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    poll_every_block(i, poll);
    const std::uint64_t bits = bits_of(weights[i]);
    // The stored term is still at the current scale, since the exponent changes only at a weight
    // that then becomes the previous one.
    if (bits == previous_bits && any_nonzero) {
      sum += previous_term;
      if (sum > largest_sum) return std::nullopt;
      continue;
    }
    const DoubleFields fields = fields_of_bits(bits);
    if (!fields.is_finite()) return std::nullopt;
    if (fields.is_zero()) continue;
    (std::signbit(weights[i]) ? any_negative : any_positive) = true;
    const OddSignificand odd = odd_significand(fields);
    const std::uint64_t significand = odd.significand;
    const int lowest_bit = odd.exponent;
    // |w| = significand * 2^lowest_bit with an odd significand.
    if (significand > static_cast<std::uint64_t>(largest_sum)) {
      return std::nullopt;
    }
    if (!any_nonzero) {
      any_nonzero = true;
      exponent = -lowest_bit;
    } else if (-lowest_bit > exponent) {
      // A finer weight rescales the sum: 1.5 = 3 * 2^-1 gives exponent 1 and sum 3; 0.25 = 2^-2
      // then grows the exponent by 1, doubles the sum to 6 and adds 1, and 7 is 1.75 * 2^2.
      const int growth = -lowest_bit - exponent;
      // The sum is at least 1 here, so a longer shift would certainly pass the bound.
      if (growth > largest_shift) return std::nullopt;
      sum <<= growth;
      if (sum > largest_sum) return std::nullopt;
      exponent = -lowest_bit;
    }
    const int shift = lowest_bit + exponent;
    if (shift > largest_shift) return std::nullopt;
    previous_bits = bits;
    previous_term = static_cast<std::int64_t>(significand) << shift;
    sum += previous_term;
    if (sum > largest_sum) return std::nullopt;
  }
  if (!any_nonzero) return IntegerWeightScaling{0, 0, true};
  // Coarse weights give a negative exponent (4 and 8 give -2 and sum 3), so only the upper end is
  // checked here.
  if (exponent > kLargestWeightExponent) return std::nullopt;
  return IntegerWeightScaling{exponent, sum, !(any_positive && any_negative)};
}

std::optional<int> exact_integer_weight_exponent(std::int32_t n,
                                                 const double* weights) {
  const auto scaling = integer_weight_scaling(n, weights, kLargestIntegerWeightSum);
  if (!scaling || !exact_by_weight_total(*scaling)) return std::nullopt;
  return scaling->exponent;
}

// The sum is tested first, which keeps its square at most 2^52 and exact. An overflowing ldexp
// gives infinity and fails the comparison: exponent -512 passes with sum 1, as 2^1023, but not
// with sum 2.
bool exact_by_weight_total(const IntegerWeightScaling& scaling) {
  const auto sum = static_cast<double>(scaling.absolute_sum);
  return scaling.absolute_sum <= kLargestIntegerWeightSum &&
         std::ldexp(sum * sum, -(2 * scaling.exponent + 1)) <= DBL_MAX;
}

}  // namespace brismolt
