/*
 * Computes the statistic S by summing products of weights exactly in fixed point and rounding once
 * at the end. statistic_and_ties() first settles the inputs that need no sweep, then tries the
 * packed items and falls back on the slotted ones. Both routes scatter the rows into buckets by
 * value and run one sweep object over the buckets, so its state carries from bucket to bucket and
 * D is read only after the last. Tie totals are gathered from the same sorted buckets, or by a
 * separate pass when no sweep runs.
 */
#include "rounded_pair_statistic.h"

#include "common/no_fp_contraction.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "common/bucket_sweep.h"
#include "common/group_ranks.h"
#include "common/order_preserving_key.h"
#include "common/threaded_bucket_scatter.h"
#include "tie_weight_totals.h"
#include "rounded/fixed_point_rounding.h"
#include "rounded/limb_arithmetic.h"
#include "rounded/narrow_fixed_point_sweep.h"
#include "rounded/nonfinite_weight_pairs.h"
#include "rounded/packed_fixed_point_sweep.h"
#include "rounded/packed_weight_item.h"
#include "rounded/slotted_sweep_item.h"
#include "common/tie_totals_sink.h"
#include "rounded/weight_places.h"
#include "rounded/wide_fixed_point_sweep.h"
#include "sort/sorted_pair_statistic.h"

namespace brismolt {

namespace {

// S = D / 2 in units of 2^(2 lowest_bit).
double rounded_statistic(Limb* doubled, std::size_t limbs, const WeightPlaces& places) {
  // The halving is done in the exponent, so no low bit of D is lost: with lowest_bit = -3, D = 5
  // stands for 5 * 2^-6, and S is rounded from 5 * 2^-7.
  return round_fixed_point(doubled, limbs, 2 * places.lowest_bit - 1);
}

// Slot-indexed items for any number of groups and any weights.
struct SlottedItems {
  BucketedItems<SlottedSweepItem> bucketed;
  // The weight of the item whose slot is k, at k.
  std::unique_ptr<double[]> weights;
};

SlottedItems scatter_slotted(std::int32_t n, const double* values, const GroupRanks& ranks,
                             const double* weights, const ValueRange& range,
                             const ThreadSplit& split, InterruptPoll poll) {
  SlottedItems slotted;
  // Left uninitialised, because the scatter below fills a slot for each row it accepts.
  // range.count must therefore cover all the accepted rows.
  slotted.weights.reset(new double[static_cast<std::size_t>(range.count)]);
  double* const slot_weights = slotted.weights.get();
  slotted.bucketed = scatter_into_buckets<SlottedSweepItem>(
      n, values, range, [&](std::int32_t i) { return takes_part(values[i], weights[i]); },
      [&](std::int32_t i, std::size_t slot) {
        // The weight is stored under the same slot number that the item carries, which is the only
        // link between them once the items are sorted.
        slot_weights[slot] = weights[i];
        return SlottedSweepItem{order_preserving_key(values[i]), ranks.rank_of(i),
                                static_cast<std::int32_t>(slot)};
      },
      split, poll);
  return slotted;
}

// A bucket's weights are loaded in slot order before its sorted items are
// swept: in item order they would be read at random, long after the scatter
// wrote them, each a miss.
template <typename Sweep>
void sweep_slotted(const SlottedItems& slotted, Sweep& sweep, TieTotalsSink* ties,
                   InterruptPoll poll) {
  const double* const slot_weights = slotted.weights.get();
  sweep_buckets(
      slotted.bucketed,
      [&](std::size_t first_slot, const SlottedSweepItem* items, std::size_t count) {
        // Has to come before sweep() for the same bucket: the sweep looks a weight up at its slot
        // minus first_slot, so slot 1005 of a bucket starting at 1000 reads entry 5.
        sweep.load_weights(slot_weights, first_slot, count);
        sweep.sweep(items, count);
        if (ties != nullptr) {
          // Here the slot indexes the whole array, not the bucket's copy, so first_slot is not
          // subtracted.
          ties->add_bucket(items, count,
                           [&](const SlottedSweepItem& item) { return slot_weights[item.slot]; });
        }
      },
      poll);
}

// The sweep for weights of a width known at compile time; D then has 2 * kLimbs limbs.
// largest_bucket sizes the one weight buffer that every bucket reuses.
template <int kLimbs>
double narrow_statistic(const SlottedItems& slotted, std::int32_t group_count,
                        const WeightPlaces& places, TieTotalsSink* ties, InterruptPoll poll) {
  NarrowFixedPointSweep<kLimbs> sweep(group_count, places.lowest_bit,
                                      slotted.bucketed.largest_bucket);
  sweep_slotted(slotted, sweep, ties, poll);
  auto& doubled = sweep.doubled_statistic();
  return rounded_statistic(doubled.data(), doubled.size(), places);
}

// The same steps as narrow_statistic(), with the limb counts chosen at run time, so the length of
// D comes from its vector.
double wide_statistic(const SlottedItems& slotted, std::int32_t group_count,
                      const WeightPlaces& places, TieTotalsSink* ties, InterruptPoll poll) {
  WideFixedPointSweep sweep(group_count, fixed_point_widths(places), places.lowest_bit,
                            slotted.bucketed.largest_bucket);
  sweep_slotted(slotted, sweep, ties, poll);
  std::vector<Limb>& doubled = sweep.doubled_statistic();
  return rounded_statistic(doubled.data(), doubled.size(), places);
}

double slotted_statistic(std::int32_t n, const double* values, const GroupRanks& ranks,
                         const double* weights, const WeightPlaces& places,
                         TieTotalsSink* ties, const ThreadSplit& split, InterruptPoll poll) {
  const SlottedItems slotted =
      scatter_slotted(n, values, ranks, weights, places.values, split, poll);
  // Turns the run-time width into a template argument: 3 limbs, for example, give a D of 6 limbs,
  // or 384 bits. Where the packed sweep is compiled in, widths 1 and 2 arrive here only with more
  // than kMostPackedRanks groups.
  switch (fixed_point_widths(places).weight_limbs) {
    case 1: return narrow_statistic<1>(slotted, ranks.count(), places, ties, poll);
    case 2: return narrow_statistic<2>(slotted, ranks.count(), places, ties, poll);
    case 3: return narrow_statistic<3>(slotted, ranks.count(), places, ties, poll);
    case 4: return narrow_statistic<4>(slotted, ranks.count(), places, ties, poll);
    default: return wide_statistic(slotted, ranks.count(), places, ties, poll);
  }
}

#if defined(BRISMOLT_HAS_PACKED_FIXED_POINT_SWEEP)
// Needs group ranks below kCapacity and weights of at most kPackedSweepWeightLimbs limbs;
// packed_statistic_if_fits() checks both.
template <int kCapacity>
double packed_statistic(std::int32_t n, const double* values, const GroupRanks& ranks,
                        const double* weights, const WeightPlaces& places,
                        TieTotalsSink* ties, const ThreadSplit& split, InterruptPoll poll) {
  const int lowest_bit = places.lowest_bit;
  const BucketedItems<PackedWeightItem> bucketed = scatter_into_buckets<PackedWeightItem>(
      n, values, places.values,
      [&](std::int32_t i) { return takes_part(values[i], weights[i]); },
      [&](std::int32_t i, std::size_t) {
        // The weight goes into the item itself, so no array by slot is kept. The row filter above
        // must hold back zero and non-finite weights, since the packed significand always has its
        // low bit set and cannot express them.
        return PackedWeightItem{order_preserving_key(values[i]),
                                pack_weight(weights[i], lowest_bit, ranks.rank_of(i))};
      },
      split, poll);
  PackedFixedPointSweep<kCapacity> sweep;
  sweep_buckets(
      bucketed,
      [&](std::size_t, const PackedWeightItem* items, std::size_t count) {
        sweep.sweep(items, count);
        // The packed weight is exact: its odd significand at its place.
        if (ties != nullptr) {
          ties->add_bucket(items, count, [&](const PackedWeightItem& item) {
            // For a weight of -6 with lowest_bit = -1, the significand is 3 and the place 2, so
            // this gives 3 * 2^(2 - 1) = 6 and the sign bit makes it -6. The significand has at
            // most 53 bits, so its conversion to double is exact.
            const double magnitude =
                std::ldexp(static_cast<double>(packed_significand(item.packed)),
                           packed_bit(item.packed) + lowest_bit);
            return packed_negative(item.packed) ? -magnitude : magnitude;
          });
        }
      },
      poll);
  // The per-place sums are put together into D just once, after the last bucket.
  std::array<Limb, 4> doubled = sweep.doubled_statistic();
  return rounded_statistic(doubled.data(), doubled.size(), places);
}

// The packed items' statistic, or nullopt when the groups are too many or
// the weights too wide for them.
std::optional<double> packed_statistic_if_fits(std::int32_t n, const double* values,
                                               const GroupRanks& ranks, const double* weights,
                                               const WeightPlaces& places, TieTotalsSink* ties,
                                               const ThreadSplit& split, InterruptPoll poll) {
  // A wider weight could have a place beyond the 96 the sweep keeps sums for, and would index past
  // its table.
  if (fixed_point_widths(places).weight_limbs > kPackedSweepWeightLimbs) return std::nullopt;
  const std::int32_t groups = ranks.count();
  // The smallest capacity that holds the groups is taken, because an insert costs one addition per
  // block of four ranks plus four: 5 at capacity 4, 8 at capacity 16.
  if (groups <= 4) return packed_statistic<4>(n, values, ranks, weights, places, ties, split, poll);
  if (groups <= 8) return packed_statistic<8>(n, values, ranks, weights, places, ties, split, poll);
  if (groups <= 12) return packed_statistic<12>(n, values, ranks, weights, places, ties, split, poll);
  // The rank has four bits in the packed word, so a rank of 16 would be shifted out and read back
  // as 0.
  if (groups <= kMostPackedRanks) {
    return packed_statistic<kMostPackedRanks>(n, values, ranks, weights, places, ties, split, poll);
  }
  return std::nullopt;
}
#endif

// S, and the tie totals to `ties` unless it is nullptr: from S's sort, or
// where S needs none, from tie_weight_totals().
double statistic_and_ties(std::int32_t n, const double* values, const std::int32_t* groups,
                          const double* weights, InterruptPoll poll, TieTotalsSink* ties,
                          const ThreadSplit& split) {
  // Returns that skip the sweeps go through this when totals may be wanted, as no bucket has fed
  // `ties` by then. A swept result must not, or its ties would be added twice.
  const auto without_sort = [&](double statistic) {
    if (ties != nullptr) {
      for (const double total : tie_weight_totals(n, values, weights, poll)) {
        ties->add_total(total);
      }
    }
    return statistic;
  };
  // No pair exists with fewer than two rows; a negative n ends here as well.
  if (n < 2) return without_sort(0.0);
  // sorted_pair_statistic() is not given the sink, so this route is open only when no totals are
  // asked for. An empty result falls through to the sweeps.
  if (ties == nullptr && shares_rows(split, n)) {
    // Where the sort path applies, its S is the exact sum itself, a double,
    // and it shares all of its work among the threads.
    const std::optional<double> sorted =
        sorted_pair_statistic(n, values, groups, weights, poll, split);
    if (sorted) return *sorted;
  }
  const GroupRanks ranks(n, groups, poll, split);
  // A pair needs two different groups, so a single one gives zero.
  if (ranks.count() < 2) return without_sort(0.0);
  const WeightPlaces places = weight_places(n, values, weights, poll);
  // Comes before the zero return below, which would otherwise hide a NaN from, say, one infinite
  // and one zero weight. An empty answer means no non-finite weight contributes, and the sweep
  // goes on without them.
  if (places.any_nonfinite) {
    const std::optional<double> nonfinite = nonfinite_weight_pairs(n, values, ranks, weights, poll);
    if (nonfinite) return without_sort(*nonfinite);
  }
  if (places.count < 2) return without_sort(0.0);
#if defined(BRISMOLT_HAS_PACKED_FIXED_POINT_SWEEP)
  const std::optional<double> packed =
      packed_statistic_if_fits(n, values, ranks, weights, places, ties, split, poll);
  // An empty result is decided before any row is scattered or any total added, so the slotted
  // route can start afresh with the same sink.
  if (packed) return *packed;
#endif
  return slotted_statistic(n, values, ranks, weights, places, ties, split, poll);
}

}  // namespace

double rounded_pair_statistic(std::int32_t n, const double* values,
                              const std::int32_t* groups, const double* weights,
                              InterruptPoll poll, const ThreadSplit& split) {
  // The null sink is what allows the threaded sort route.
  return statistic_and_ties(n, values, groups, weights, poll, nullptr, split);
}

double rounded_pair_statistic(std::int32_t n, const double* values,
                              const std::int32_t* groups, const double* weights,
                              InterruptPoll poll, TieTotalsSink& ties,
                              const ThreadSplit& split) {
  // With a sink, S comes from the sweeps even when the rows are shared among threads.
  return statistic_and_ties(n, values, groups, weights, poll, &ties, split);
}

}  // namespace brismolt
