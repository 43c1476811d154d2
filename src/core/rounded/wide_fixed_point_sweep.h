// The rounded path's sweep for weights of any range: the weight seen below
// each group rank is a fixed-point integer as wide as the weights need, and
// each weight is placed at its limb offset, so that a product costs the
// width of the sums and no more.
#ifndef BRISMOLT_WIDE_FIXED_POINT_SWEEP_H
#define BRISMOLT_WIDE_FIXED_POINT_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/tie_block_sweep.h"
#include "rounded/fixed_point_rank_sums.h"
#include "rounded/fixed_point_weight.h"
#include "rounded/limb_arithmetic.h"
#include "rounded/slotted_sweep_item.h"
#include "rounded/weight_places.h"

namespace brismolt {

// The doubled statistic D (see common/tie_block_sweep.h) as an exact
// fixed-point sum: each observation adds its weight times the exact weight
// below its group rank among the smaller values, twice, and among its tie
// block, once.
class WideFixedPointSweep {
 public:
  WideFixedPointSweep(std::int32_t group_count, const FixedPointWidths& widths,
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
  void sweep(const SlottedSweepItem* items, std::size_t count) {
    sweep_tie_blocks(
        items, count,
        [this](const SlottedSweepItem& item, bool twice) {
          add_product(item.rank, weight_of(item), twice ? 1 : 0);
        },
        [this](const SlottedSweepItem& item) {
          seen_.insert(item.rank, shifted_weight(weight_of(item), 0));
        });
  }

  std::vector<Limb>& doubled_statistic() { return doubled_; }

 private:
  const FixedPointWeight& weight_of(const SlottedSweepItem& item) const {
    return bucket_weights_[static_cast<std::size_t>(item.slot) - first_slot_];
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

}  // namespace brismolt

#endif
