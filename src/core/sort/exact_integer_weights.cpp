#include "sort/exact_integer_weights.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "common/bit_scan.h"
#include "common/block_runner.h"
#include "common/double_fields.h"

namespace brismolt {

namespace {

int largest_shift_within(std::int64_t largest_sum) {
  return 63 - count_leading_zeros(static_cast<std::uint64_t>(largest_sum));
}

// What a run of weights tells of the scaling: the smallest exponent that
// makes each an integer, the sum of their magnitudes at it and their signs.
// Every one of these is a property of the set of weights, not of the order
// they are read in, so runs read apart merge to the whole's.
struct WeightScan {
  bool any_nonzero = false;
  bool any_positive = false;
  bool any_negative = false;
  int exponent = 0;
  std::int64_t sum = 0;
};

// The scan of weights[first .. end), or nullopt as soon as a weight is not
// finite or the sum of magnitudes exceeds largest_sum.
std::optional<WeightScan> scan_weights(std::int32_t first, std::int32_t end,
                                       const double* weights, std::int64_t largest_sum,
                                       InterruptPoll poll) {
  const int largest_shift = largest_shift_within(largest_sum);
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
  for (std::int32_t i = first; i < end; ++i) {
    poll_every_block(i - first, poll);
    const std::uint64_t bits = bits_of(weights[i]);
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
      const int growth = -lowest_bit - exponent;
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
  return WeightScan{any_nonzero, any_positive, any_negative, exponent, sum};
}

// The scan of two runs of weights together, or nullopt when their sum of
// magnitudes exceeds largest_sum.
std::optional<WeightScan> merged_scans(const WeightScan& a, const WeightScan& b,
                                       std::int64_t largest_sum) {
  if (!a.any_nonzero) return b;
  if (!b.any_nonzero) return a;
  const int largest_shift = largest_shift_within(largest_sum);
  WeightScan merged{true, a.any_positive || b.any_positive, a.any_negative || b.any_negative,
                    std::max(a.exponent, b.exponent), 0};
  for (const WeightScan* part : {&a, &b}) {
    // A nonzero sum is at least 1, so a shift past largest_shift exceeds it.
    const int shift = merged.exponent - part->exponent;
    if (shift > largest_shift || part->sum > (largest_sum >> shift)) return std::nullopt;
    merged.sum += part->sum << shift;
    if (merged.sum > largest_sum) return std::nullopt;
  }
  return merged;
}

std::optional<IntegerWeightScaling> scaling_of(const WeightScan& scan) {
  if (!scan.any_nonzero) return IntegerWeightScaling{0, 0, true};
  if (scan.exponent > kLargestWeightExponent) return std::nullopt;
  return IntegerWeightScaling{scan.exponent, scan.sum, !(scan.any_positive && scan.any_negative)};
}

std::optional<IntegerWeightScaling> scaling_on_threads(std::int32_t n, const double* weights,
                                                       std::int64_t largest_sum,
                                                       const ThreadSplit& split,
                                                       InterruptPoll poll) {
  poll_interrupt(poll);
  const RowBlocks blocks(n, split);
  std::vector<std::optional<WeightScan>> scans(static_cast<std::size_t>(blocks.count()));
  run_blocks(blocks.count(), split.threads, poll, [&] {
    return [&](std::int64_t block) {
      scans[static_cast<std::size_t>(block)] =
          scan_weights(static_cast<std::int32_t>(blocks.start(block)),
                       static_cast<std::int32_t>(blocks.end(block)), weights, largest_sum,
                       nullptr);
    };
  });
  std::optional<WeightScan> whole = WeightScan{};
  for (const std::optional<WeightScan>& scan : scans) {
    if (!scan) return std::nullopt;
    whole = merged_scans(*whole, *scan, largest_sum);
    if (!whole) return std::nullopt;
  }
  return scaling_of(*whole);
}

}  // namespace

std::optional<IntegerWeightScaling> integer_weight_scaling(
    std::int32_t n, const double* weights, std::int64_t largest_sum, InterruptPoll poll,
    const ThreadSplit& split) {
  if (weights == nullptr) {
    if (n > largest_sum) return std::nullopt;
    return IntegerWeightScaling{0, n, true};
  }
  if (shares_rows(split, n)) {
    return scaling_on_threads(n, weights, largest_sum, split, poll);
  }
  const std::optional<WeightScan> scan = scan_weights(0, n, weights, largest_sum, poll);
  if (!scan) return std::nullopt;
  return scaling_of(*scan);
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
