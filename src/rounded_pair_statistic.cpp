#include "rounded_pair_statistic.h"

#include "no_fp_contraction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fixed_point_rank_sums.h"
#include "fixed_point_rounding.h"
#include "fixed_point_weight.h"
#include "group_ranks.h"
#include "limb_arithmetic.h"
#include "narrow_fixed_point_sweep.h"
#include "nonfinite_weight_pairs.h"
#include "order_preserving_key.h"
#include "radix_bucket_sort.h"
#include "tie_block_sweep.h"
#include "value_buckets.h"

namespace brismolt {

namespace {

// As the sort path: buckets of items that sort within the L1 cache, and no
// more of them than the TLB serves.
constexpr int kItemsPerBucketBits = 9;
constexpr int kMostBucketBits = 10;
constexpr std::size_t kItemsBetweenPolls = std::size_t{1} << 16;

bool takes_part(double value, double weight) {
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

WeightPlaces weight_places(std::int32_t n, const double* values, const double* weights) {
  WeightPlaces places;
  int lowest = 2000;
  int top = -2000;
  for (std::int32_t i = 0; i < n; ++i) {
    if (std::isnan(values[i])) continue;
    const double weight = weights[i];
    if (!std::isfinite(weight)) {
      places.any_nonfinite = true;
      continue;
    }
    if (weight == 0) continue;
    ++places.count;
    const OddSignificand odd = odd_significand(weight);
    lowest = std::min(lowest, odd.exponent);
    top = std::max(top, odd.exponent + 64 - count_leading_zeros(odd.significand));
    if (std::isinf(values[i])) continue;
    places.values.lowest_finite = std::min(places.values.lowest_finite, values[i]);
    places.values.highest_finite = std::max(places.values.highest_finite, values[i]);
  }
  places.values.count = places.count;
  if (places.count > 0) {
    places.lowest_bit = lowest;
    places.top_end = top;
  }
  return places;
}

// The fixed-point widths. In units of 2^lowest_bit a weight is below
// 2^span, a sum of at most 2^31 of them below 2^(span + 31): `weight_limbs`
// hold that with its sign. The doubled statistic D in units of
// 2^(2 lowest_bit) is below 2^(2 span + 62); its accumulator also has room
// for a product of a weight sum (weight_limbs) and a shifted weight (two
// limbs) placed at the highest limb offset a weight can have.
struct FixedPointWidths {
  std::size_t weight_limbs;
  std::size_t statistic_limbs;
};

FixedPointWidths fixed_point_widths(const WeightPlaces& places) {
  const std::size_t span = static_cast<std::size_t>(places.top_end - places.lowest_bit);
  const std::size_t weight_limbs = (span + 33 + 63) / 64;
  const std::size_t highest_offset = (span + 1) / 64;
  return {weight_limbs, highest_offset + weight_limbs + 3};
}

struct SortedItems {
  std::unique_ptr<SweepItem[]> items;
  // The weight of the item whose `weight` field holds slot k, at k: the
  // items carry their slot so that the sort moves 16 bytes, not 24.
  std::unique_ptr<double[]> weights;
  std::unique_ptr<std::size_t[]> bucket_starts;
  std::size_t bucket_count = 0;
  std::size_t largest_bucket = 0;
};

SortedItems scatter_into_buckets(std::int32_t n, const double* values,
                                 const GroupRanks& ranks, const double* weights,
                                 const ValueRange& range) {
  const std::int32_t count = range.count;
  int bucket_bits = 0;
  while (bucket_bits < kMostBucketBits && (count >> (bucket_bits + kItemsPerBucketBits)) > 0) {
    ++bucket_bits;
  }
  const ValueBuckets buckets(range, bucket_bits);
  SortedItems sorted;
  sorted.bucket_count = buckets.count();
  sorted.bucket_starts.reset(new std::size_t[sorted.bucket_count + 1]());
  std::size_t* const starts = sorted.bucket_starts.get();
  for (std::int32_t i = 0; i < n; ++i) {
    if (takes_part(values[i], weights[i])) ++starts[buckets.of(values[i]) + 1];
  }
  for (std::size_t b = 0; b < sorted.bucket_count; ++b) {
    sorted.largest_bucket = std::max(sorted.largest_bucket, starts[b + 1]);
    starts[b + 1] += starts[b];
  }
  sorted.items.reset(new SweepItem[static_cast<std::size_t>(count)]);
  sorted.weights.reset(new double[static_cast<std::size_t>(count)]);
  std::unique_ptr<std::size_t[]> next(new std::size_t[sorted.bucket_count]);
  std::copy(starts, starts + sorted.bucket_count, next.get());
  for (std::int32_t i = 0; i < n; ++i) {
    if (!takes_part(values[i], weights[i])) continue;
    const std::size_t slot = next[buckets.of(values[i])]++;
    sorted.items[slot] = {order_preserving_key(values[i]), ranks.rank_of(i),
                          static_cast<std::int32_t>(slot)};
    sorted.weights[slot] = weights[i];
  }
  return sorted;
}

// The doubled statistic D (see tie_block_sweep.h) as an exact fixed-point
// sum: each observation adds its weight times the exact weight below its
// group rank among the smaller values, twice, and among its tie block, once.
// For any width: weights are placed at their limb offset.
class FixedPointSweep {
 public:
  FixedPointSweep(std::int32_t group_count, const FixedPointWidths& widths,
                  int lowest_bit, std::size_t largest_bucket)
      : seen_(group_count, widths.weight_limbs),
        lowest_bit_(lowest_bit),
        bucket_weights_(largest_bucket),
        below_(seen_.limbs()),
        product_(seen_.limbs() + 2),
        doubled_(widths.statistic_limbs) {}

  // A bucket's weights, by slot from `first_slot` on, read in slot order
  // before its items are sorted: in item order they would be read at random,
  // long after the scatter wrote them, each a miss.
  void load_weights(const double* weights, std::size_t first_slot, std::size_t count) {
    first_slot_ = first_slot;
    for (std::size_t k = 0; k < count; ++k) {
      bucket_weights_[k] = fixed_point_weight(weights[first_slot + k], lowest_bit_);
    }
  }

  // The loaded bucket's items, sorted by key, all above every key swept
  // before.
  void sweep(const SweepItem* items, std::size_t count) {
    std::size_t start = 0;
    while (start < count) {
      std::size_t end = start + 1;
      while (end < count && items[end].key == items[start].key) ++end;
      if (end == start + 1) {
        const SweepItem& item = items[start];
        const FixedPointWeight& weight = weight_of(item);
        add_product(item.rank, weight, 1);
        seen_.insert(item.rank, shifted_weight(weight, 0));
      } else {
        for (std::size_t k = start; k < end; ++k) {
          add_product(items[k].rank, weight_of(items[k]), 0);
        }
        for (std::size_t k = start; k < end; ++k) {
          seen_.insert(items[k].rank, shifted_weight(weight_of(items[k]), 0));
        }
        for (std::size_t k = start; k < end; ++k) {
          add_product(items[k].rank, weight_of(items[k]), 0);
        }
      }
      start = end;
    }
  }

  std::vector<Limb>& doubled_statistic() { return doubled_; }

 private:
  const FixedPointWeight& weight_of(const SweepItem& item) const {
    return bucket_weights_[static_cast<std::size_t>(item.weight) - first_slot_];
  }

  // D += weight * 2^extra_bits * (the weight seen below `rank`), in units of
  // 2^(2 lowest_bit).
  void add_product(std::int32_t rank, const FixedPointWeight& weight, int extra_bits) {
    const std::size_t width = seen_.limbs();
    Limb* const below = below_.data();
    seen_.below(rank, below);
    bool negative = is_negative(below, width);
    if (negative) negate_limbs(below, width);
    const ShiftedWeight factor = shifted_weight(weight, extra_bits);
    negative = negative != factor.negative;
    // Schoolbook: below times the low limb of the factor, then plus below
    // times its high limb one limb up. No step overflows: a limb product
    // plus two limbs is at most 2^128 - 1.
    Limb* const product = product_.data();
    Limb carry = 0;
    for (std::size_t k = 0; k < width; ++k) {
      Limb high;
      Limb low = multiply_wide(below[k], factor.limbs[0], &high);
      low += carry;
      high += low < carry;
      product[k] = low;
      carry = high;
    }
    product[width] = carry;
    carry = 0;
    for (std::size_t k = 0; k < width; ++k) {
      Limb high;
      const Limb low = multiply_wide(below[k], factor.limbs[1], &high);
      Limb sum = product[k + 1] + low;
      high += sum < low;
      sum += carry;
      high += sum < carry;
      product[k + 1] = sum;
      carry = high;
    }
    product[width + 1] = carry;
    const std::size_t offset = static_cast<std::size_t>(factor.offset);
    add_limbs(doubled_.data() + offset, doubled_.size() - offset, product, width + 2, negative);
  }

  FixedPointRankSums seen_;
  int lowest_bit_;
  std::vector<FixedPointWeight> bucket_weights_;
  std::size_t first_slot_ = 0;
  std::vector<Limb> below_;
  std::vector<Limb> product_;
  std::vector<Limb> doubled_;
};

// Sorts each bucket and sweeps it, polling between buckets; returns the
// doubled statistic's limbs.
template <typename Sweep>
void sweep_buckets(const SortedItems& sorted, Sweep& sweep, InterruptPoll poll) {
  std::unique_ptr<SweepItem[]> scratch(new SweepItem[sorted.largest_bucket]);
  std::size_t since_poll = 0;
  for (std::size_t b = 0; b < sorted.bucket_count; ++b) {
    SweepItem* const bucket = sorted.items.get() + sorted.bucket_starts[b];
    const std::size_t size = sorted.bucket_starts[b + 1] - sorted.bucket_starts[b];
    sweep.load_weights(sorted.weights.get(), sorted.bucket_starts[b], size);
    sweep.sweep(radix_sort_bucket(bucket, scratch.get(), size), size);
    since_poll += size;
    if (since_poll >= kItemsBetweenPolls) {
      since_poll = 0;
      poll_interrupt(poll);
    }
  }
}

// S = D / 2 in units of 2^(2 lowest_bit).
template <int kLimbs>
double narrow_statistic(const SortedItems& sorted, std::int32_t group_count,
                        const WeightPlaces& places, InterruptPoll poll) {
  NarrowFixedPointSweep<kLimbs> sweep(group_count, places.lowest_bit, sorted.largest_bucket);
  sweep_buckets(sorted, sweep, poll);
  auto& doubled = sweep.doubled_statistic();
  return round_fixed_point(doubled.data(), doubled.size(), 2 * places.lowest_bit - 1);
}

double wide_statistic(const SortedItems& sorted, std::int32_t group_count,
                      const WeightPlaces& places, InterruptPoll poll) {
  FixedPointSweep sweep(group_count, fixed_point_widths(places), places.lowest_bit,
                        sorted.largest_bucket);
  sweep_buckets(sorted, sweep, poll);
  std::vector<Limb>& doubled = sweep.doubled_statistic();
  return round_fixed_point(doubled.data(), doubled.size(), 2 * places.lowest_bit - 1);
}

}  // namespace

double rounded_pair_statistic(std::int32_t n, const double* values,
                              const std::int32_t* groups, const double* weights,
                              InterruptPoll poll) {
  if (n < 2) return 0.0;
  const GroupRanks ranks(n, groups);
  if (ranks.count() < 2) return 0.0;
  const WeightPlaces places = weight_places(n, values, weights);
  if (places.any_nonfinite) {
    const std::optional<double> nonfinite = nonfinite_weight_pairs(n, values, ranks, weights);
    if (nonfinite) return *nonfinite;
  }
  if (places.count < 2) return 0.0;
  const SortedItems sorted = scatter_into_buckets(n, values, ranks, weights, places.values);
  switch (fixed_point_widths(places).weight_limbs) {
    case 1: return narrow_statistic<1>(sorted, ranks.count(), places, poll);
    case 2: return narrow_statistic<2>(sorted, ranks.count(), places, poll);
    case 3: return narrow_statistic<3>(sorted, ranks.count(), places, poll);
    case 4: return narrow_statistic<4>(sorted, ranks.count(), places, poll);
    default: return wide_statistic(sorted, ranks.count(), places, poll);
  }
}

}  // namespace brismolt
