// The rounded path's sweep for weights whose sums fit kLimbs (at most a
// few) limbs, the common case: every weight is held whole as a kLimbs-limb
// integer, so that each step is a fixed run of limb operations with no
// offsets, carries that stop early or sign branches.
#ifndef BRISMOLT_NARROW_FIXED_POINT_SWEEP_H
#define BRISMOLT_NARROW_FIXED_POINT_SWEEP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fenwick_tree.h"
#include "common/tie_block_sweep.h"
#include "rounded/fixed_point_weight.h"
#include "rounded/limb_arithmetic.h"
#include "rounded/slotted_sweep_item.h"

namespace brismolt {

template <int kLimbs>
class NarrowFixedPointSweep {
 public:
  using Number = std::array<Limb, kLimbs>;
  // The doubled statistic D (see common/tie_block_sweep.h) in units of
  // 2^(2 lowest_bit): below 2^(128 kLimbs - 2) in magnitude when the
  // weights are below 2^(64 kLimbs - 33) in units of 2^lowest_bit.
  using Statistic = std::array<Limb, 2 * kLimbs>;

  // May throw std::bad_alloc.
  NarrowFixedPointSweep(std::int32_t group_count, int lowest_bit, std::size_t largest_bucket)
      : lowest_bit_(lowest_bit),
        tree_(group_count),
        bucket_weights_(largest_bucket) {}

  // As WideFixedPointSweep::load_weights: the bucket's weights in slot order.
  void load_weights(const double* weights, std::size_t first_slot, std::size_t count) {
    first_slot_ = first_slot;
    for (std::size_t k = 0; k < count; ++k) {
      bucket_weights_[k] = whole_weight(weights[first_slot + k]);
    }
  }

  void sweep(const SlottedSweepItem* items, std::size_t count) {
    sweep_tie_blocks(
        items, count,
        [this](const SlottedSweepItem& item, bool twice) {
          add_product(item.rank, weight_of(item), twice);
        },
        [this](const SlottedSweepItem& item) { insert(item.rank, weight_of(item)); });
  }

  Statistic& doubled_statistic() { return doubled_; }

 private:
  struct WholeWeight {
    Number magnitude;
    Limb sign_mask;  // all ones for a negative weight
  };

  WholeWeight whole_weight(double weight) const {
    const ShiftedWeight shifted = shifted_weight(fixed_point_weight(weight, lowest_bit_), 0);
    WholeWeight whole{};
    for (int k = 0; k < 2 && shifted.offset + k < kLimbs; ++k) {
      whole.magnitude[static_cast<std::size_t>(shifted.offset + k)] = shifted.limbs[k];
    }
    whole.sign_mask = shifted.negative ? ~Limb{0} : 0;
    return whole;
  }

  const WholeWeight& weight_of(const SlottedSweepItem& item) const {
    return bucket_weights_[static_cast<std::size_t>(item.slot) - first_slot_];
  }

  // target += (value XOR mask) + (mask AND 1): value, or minus it when the
  // mask is all ones, without a branch.
  template <std::size_t kSize>
  static void add_signed(std::array<Limb, kSize>& target, const std::array<Limb, kSize>& value,
                         Limb mask) {
    Limb carry = mask & 1;
    for (std::size_t k = 0; k < kSize; ++k) {
      target[k] = add_with_carry(target[k], value[k] ^ mask, &carry);
    }
  }

  void insert(std::int32_t rank, const WholeWeight& weight) {
    tree_.update(rank, [&weight](Number& node) {
      add_signed(node, weight.magnitude, weight.sign_mask);
    });
  }

  // D += weight * (the weight seen below `rank`), twice when `twice`.
  void add_product(std::int32_t rank, const WholeWeight& weight, bool twice) {
    const Number below = tree_.below(rank);
    const Limb below_mask = static_cast<Limb>(-static_cast<std::int64_t>(below[kLimbs - 1] >> 63));
    Number below_magnitude{};
    add_signed(below_magnitude, below, below_mask);
    Statistic product{};
    for (std::size_t i = 0; i < kLimbs; ++i) {
      Limb carry = 0;
      for (std::size_t j = 0; j < kLimbs; ++j) {
        Limb high;
        Limb low = multiply_wide(below_magnitude[j], weight.magnitude[i], &high);
        low += carry;
        high += low < carry;
        Limb sum = product[i + j] + low;
        high += sum < low;
        product[i + j] = sum;
        carry = high;
      }
      product[i + kLimbs] = carry;
    }
    if (twice) {
      // The product is below 2^(128 kLimbs - 34): doubling it cannot carry out.
      for (std::size_t k = 2 * kLimbs - 1; k > 0; --k) {
        product[k] = (product[k] << 1) | (product[k - 1] >> 63);
      }
      product[0] <<= 1;
    }
    add_signed(doubled_, product, below_mask ^ weight.sign_mask);
  }

  struct AddNumber {
    void operator()(Number& into, const Number& from) const { add_signed(into, from, 0); }
  };

  int lowest_bit_;
  FenwickTree<Number, AddNumber> tree_;
  std::vector<WholeWeight> bucket_weights_;
  std::size_t first_slot_ = 0;
  Statistic doubled_{};
};

}  // namespace brismolt

#endif
