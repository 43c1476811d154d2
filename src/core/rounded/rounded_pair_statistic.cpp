#include "rounded_pair_statistic.h"

#include "common/no_fp_contraction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/bit_scan.h"
#include "rounded/fixed_point_rank_sums.h"
#include "rounded/fixed_point_rounding.h"
#include "rounded/fixed_point_weight.h"
#include "common/group_ranks.h"
#include "rounded/limb_arithmetic.h"
#include "rounded/narrow_fixed_point_sweep.h"
#include "rounded/nonfinite_weight_pairs.h"
#include "common/order_preserving_key.h"
#include "rounded/packed_fixed_point_sweep.h"
#include "rounded/packed_weight_item.h"
#include "common/radix_sort.h"
#include "common/tie_block_sweep.h"
#include "common/value_buckets.h"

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

// One pass, its running extremes in locals (through `places` they would
// round-trip memory every step) and no bit scan on the usual normal weight,
// whose top end is its exponent's.
WeightPlaces weight_places(std::int32_t n, const double* values, const double* weights) {
  constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;
  std::int32_t count = 0;
  bool any_nonfinite = false;
  int lowest = 2000;
  int top = -2000;
  double lowest_value = INFINITY;
  double highest_value = -INFINITY;
  for (std::int32_t i = 0; i < n; ++i) {
    const double value = values[i];
    if (std::isnan(value)) continue;
    std::uint64_t bits;
    std::memcpy(&bits, &weights[i], sizeof bits);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t mantissa = bits & kMantissaMask;
    if (biased_exponent == 0x7ff) {
      any_nonfinite = true;
      continue;
    }
    if (biased_exponent != 0) {
      lowest = std::min(lowest, biased_exponent - 1075 +
                                    count_trailing_zeros(mantissa | (kMantissaMask + 1)));
      top = std::max(top, biased_exponent - 1022);
    } else if (mantissa != 0) {
      lowest = std::min(lowest, -1074 + count_trailing_zeros(mantissa));
      top = std::max(top, -1010 - count_leading_zeros(mantissa));
    } else {
      continue;
    }
    ++count;
    if (std::isinf(value)) continue;
    lowest_value = std::min(lowest_value, value);
    highest_value = std::max(highest_value, value);
  }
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

// The observations that take part, scattered into buckets of values in
// order; `Item` is what the sort moves and the sweep reads.
template <typename Item>
struct SortedItems {
  std::unique_ptr<Item[]> items;
  std::unique_ptr<std::size_t[]> bucket_starts;
  std::size_t bucket_count = 0;
  std::size_t largest_bucket = 0;
};

// `item_of(i, slot)` is observation i's item, to be stored at `slot`.
template <typename Item, typename ItemOf>
SortedItems<Item> scatter_into_buckets(std::int32_t n, const double* values,
                                       const double* weights, const ValueRange& range,
                                       ItemOf&& item_of) {
  const std::int32_t count = range.count;
  int bucket_bits = 0;
  while (bucket_bits < kMostBucketBits && (count >> (bucket_bits + kItemsPerBucketBits)) > 0) {
    ++bucket_bits;
  }
  const ValueBuckets buckets(range, bucket_bits);
  SortedItems<Item> sorted;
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
  sorted.items.reset(new Item[static_cast<std::size_t>(count)]);
  std::unique_ptr<std::size_t[]> next(new std::size_t[sorted.bucket_count]);
  std::copy(starts, starts + sorted.bucket_count, next.get());
  for (std::int32_t i = 0; i < n; ++i) {
    if (!takes_part(values[i], weights[i])) continue;
    const std::size_t slot = next[buckets.of(values[i])]++;
    sorted.items[slot] = item_of(i, slot);
  }
  return sorted;
}

// Slot-indexed items for any number of groups and any weights.
struct SlottedItems {
  SortedItems<SweepItem> sorted;
  // The weight of the item whose `weight` field holds slot k, at k: the
  // items carry their slot so that the sort moves 16 bytes, not 24.
  std::unique_ptr<double[]> weights;
};

SlottedItems scatter_slotted(std::int32_t n, const double* values, const GroupRanks& ranks,
                             const double* weights, const ValueRange& range) {
  SlottedItems slotted;
  slotted.weights.reset(new double[static_cast<std::size_t>(range.count)]);
  double* const slot_weights = slotted.weights.get();
  slotted.sorted = scatter_into_buckets<SweepItem>(
      n, values, weights, range, [&](std::int32_t i, std::size_t slot) {
        slot_weights[slot] = weights[i];
        return SweepItem{order_preserving_key(values[i]), ranks.rank_of(i),
                         static_cast<std::int32_t>(slot)};
      });
  return slotted;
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
    sweep_tie_blocks(
        items, count,
        [this](const SweepItem& item, bool twice) {
          add_product(item.rank, weight_of(item), twice ? 1 : 0);
        },
        [this](const SweepItem& item) {
          seen_.insert(item.rank, shifted_weight(weight_of(item), 0));
        });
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

// Sorts each bucket and hands it to `sweep_bucket(first_slot, items, count)`,
// polling between buckets.
template <typename Item, typename SweepBucket>
void sweep_buckets(const SortedItems<Item>& sorted, SweepBucket&& sweep_bucket,
                   InterruptPoll poll) {
  std::unique_ptr<Item[]> scratch(new Item[sorted.largest_bucket]);
  std::size_t since_poll = 0;
  for (std::size_t b = 0; b < sorted.bucket_count; ++b) {
    const std::size_t first_slot = sorted.bucket_starts[b];
    const std::size_t size = sorted.bucket_starts[b + 1] - first_slot;
    sweep_bucket(first_slot, radix_sort(sorted.items.get() + first_slot, scratch.get(), size),
                 size);
    since_poll += size;
    if (since_poll >= kItemsBetweenPolls) {
      since_poll = 0;
      poll_interrupt(poll);
    }
  }
}

template <typename Sweep>
void sweep_slotted(const SlottedItems& slotted, Sweep& sweep, InterruptPoll poll) {
  sweep_buckets(
      slotted.sorted,
      [&](std::size_t first_slot, const SweepItem* items, std::size_t count) {
        sweep.load_weights(slotted.weights.get(), first_slot, count);
        sweep.sweep(items, count);
      },
      poll);
}

// S = D / 2 in units of 2^(2 lowest_bit).
template <int kLimbs>
double narrow_statistic(const SlottedItems& slotted, std::int32_t group_count,
                        const WeightPlaces& places, InterruptPoll poll) {
  NarrowFixedPointSweep<kLimbs> sweep(group_count, places.lowest_bit,
                                      slotted.sorted.largest_bucket);
  sweep_slotted(slotted, sweep, poll);
  auto& doubled = sweep.doubled_statistic();
  return round_fixed_point(doubled.data(), doubled.size(), 2 * places.lowest_bit - 1);
}

double wide_statistic(const SlottedItems& slotted, std::int32_t group_count,
                      const WeightPlaces& places, InterruptPoll poll) {
  FixedPointSweep sweep(group_count, fixed_point_widths(places), places.lowest_bit,
                        slotted.sorted.largest_bucket);
  sweep_slotted(slotted, sweep, poll);
  std::vector<Limb>& doubled = sweep.doubled_statistic();
  return round_fixed_point(doubled.data(), doubled.size(), 2 * places.lowest_bit - 1);
}

double slotted_statistic(std::int32_t n, const double* values, const GroupRanks& ranks,
                         const double* weights, const WeightPlaces& places,
                         InterruptPoll poll) {
  const SlottedItems slotted = scatter_slotted(n, values, ranks, weights, places.values);
  switch (fixed_point_widths(places).weight_limbs) {
    case 1: return narrow_statistic<1>(slotted, ranks.count(), places, poll);
    case 2: return narrow_statistic<2>(slotted, ranks.count(), places, poll);
    case 3: return narrow_statistic<3>(slotted, ranks.count(), places, poll);
    case 4: return narrow_statistic<4>(slotted, ranks.count(), places, poll);
    default: return wide_statistic(slotted, ranks.count(), places, poll);
  }
}

#if defined(BRISMOLT_HAS_PACKED_FIXED_POINT_SWEEP)
template <int kCapacity>
double packed_statistic(std::int32_t n, const double* values, const GroupRanks& ranks,
                        const double* weights, const WeightPlaces& places,
                        InterruptPoll poll) {
  const int lowest_bit = places.lowest_bit;
  const SortedItems<PackedWeightItem> sorted = scatter_into_buckets<PackedWeightItem>(
      n, values, weights, places.values, [&](std::int32_t i, std::size_t) {
        return PackedWeightItem{order_preserving_key(values[i]),
                                pack_weight(weights[i], lowest_bit, ranks.rank_of(i))};
      });
  PackedFixedPointSweep<kCapacity> sweep;
  sweep_buckets(
      sorted,
      [&](std::size_t, const PackedWeightItem* items, std::size_t count) {
        sweep.sweep(items, count);
      },
      poll);
  std::array<Limb, 4> doubled = sweep.doubled_statistic();
  return round_fixed_point(doubled.data(), doubled.size(), 2 * lowest_bit - 1);
}

// The packed items' statistic, or nullopt when the groups are too many or
// the weights too wide for them.
std::optional<double> packed_statistic_if_fits(std::int32_t n, const double* values,
                                               const GroupRanks& ranks, const double* weights,
                                               const WeightPlaces& places, InterruptPoll poll) {
  if (fixed_point_widths(places).weight_limbs > kPackedSweepWeightLimbs) return std::nullopt;
  const std::int32_t groups = ranks.count();
  if (groups <= 4) return packed_statistic<4>(n, values, ranks, weights, places, poll);
  if (groups <= 8) return packed_statistic<8>(n, values, ranks, weights, places, poll);
  if (groups <= 12) return packed_statistic<12>(n, values, ranks, weights, places, poll);
  if (groups <= kMostPackedRanks) {
    return packed_statistic<kMostPackedRanks>(n, values, ranks, weights, places, poll);
  }
  return std::nullopt;
}
#endif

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
#if defined(BRISMOLT_HAS_PACKED_FIXED_POINT_SWEEP)
  const std::optional<double> packed =
      packed_statistic_if_fits(n, values, ranks, weights, places, poll);
  if (packed) return *packed;
#endif
  return slotted_statistic(n, values, ranks, weights, places, poll);
}

}  // namespace brismolt
