// The rounded path's sweep for the common case, few groups and weights of a
// narrow range, over packed items: every sum of weights is a signed 128-bit
// integer and the doubled statistic a 256-bit one. The weight seen is kept
// per group rank, so that an insert is one addition and the weight below a
// rank a fixed run of branch-free masked additions kept in registers, where
// a Fenwick tree's loops would mispredict and prefix sums per rank would
// cost as many additions through memory per insert.
#ifndef BRISMOLT_PACKED_FIXED_POINT_SWEEP_H
#define BRISMOLT_PACKED_FIXED_POINT_SWEEP_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "limb_arithmetic.h"
#include "packed_weight_item.h"

#if defined(__SIZEOF_INT128__)
#define BRISMOLT_HAS_PACKED_FIXED_POINT_SWEEP 1

namespace brismolt {

// Weights whose sums fit this many limbs with their sign: below 2^95 in
// units of 2^lowest_bit, so that a sum of 2^31 of them (the weight below a
// rank) is below 2^126 and the doubled statistic below 2^253.
constexpr std::size_t kPackedSweepWeightLimbs = 2;

// For group ranks below kCapacity (at most kMostPackedRanks).
template <int kCapacity>
class PackedFixedPointSweep {
 public:
  // Items sorted by key, all of them above every key swept before.
  void sweep(const PackedWeightItem* items, std::size_t count) {
    // D in locals, so that it stays in registers across the calls.
    Statistic doubled = doubled_;
    std::size_t start = 0;
    while (start < count) {
      std::size_t end = start + 1;
      while (end < count && items[end].key == items[start].key) ++end;
      if (end == start + 1) {
        const std::uint64_t packed = items[start].packed;
        const std::int32_t rank = packed_rank(packed);
        const Wide weight = signed_weight(packed);
        add_product(doubled, below(rank), weight + weight);
        seen_[rank] += weight;
      } else {
        for (std::size_t k = start; k < end; ++k) add_item_product(doubled, items[k].packed);
        for (std::size_t k = start; k < end; ++k) {
          seen_[packed_rank(items[k].packed)] += signed_weight(items[k].packed);
        }
        for (std::size_t k = start; k < end; ++k) add_item_product(doubled, items[k].packed);
      }
      start = end;
    }
    doubled_ = doubled;
  }

  // The doubled statistic D (see tie_block_sweep.h) in units of
  // 2^(2 lowest_bit), two's complement.
  std::array<Limb, 4> doubled_statistic() const {
    return {static_cast<Limb>(doubled_.low), static_cast<Limb>(doubled_.low >> 64),
            static_cast<Limb>(doubled_.high), static_cast<Limb>(doubled_.high >> 64)};
  }

 private:
  __extension__ using Wide = unsigned __int128;
  __extension__ using SignedWide = __int128;

  struct Statistic {
    Wide low = 0;
    Wide high = 0;
  };

  // The weight in units of 2^lowest_bit, two's complement.
  static Wide signed_weight(std::uint64_t packed) {
    const Wide magnitude = static_cast<Wide>(packed_significand(packed)) << packed_bit(packed);
    const Wide sign = -static_cast<Wide>(packed_negative(packed));
    return (magnitude ^ sign) - sign;
  }

  void add_item_product(Statistic& doubled, std::uint64_t packed) const {
    add_product(doubled, below(packed_rank(packed)), signed_weight(packed));
  }

  // The weight seen at ranks below `rank`.
  Wide below(std::int32_t rank) const {
    Wide sum = 0;
    for (std::int32_t r = 0; r < kCapacity; ++r) {
      const std::int64_t mask = static_cast<std::int64_t>(r - rank) >> 63;
      sum += seen_[r] & static_cast<Wide>(static_cast<SignedWide>(mask));
    }
    return sum;
  }

  // D += below * weight, both signed: their product modulo 2^256 is the
  // unsigned product of the 128-bit words less 2^128 times the other factor
  // for each negative one, and D is below 2^255 in magnitude.
  static void add_product(Statistic& doubled, Wide below, Wide weight) {
    const Limb b0 = static_cast<Limb>(below), b1 = static_cast<Limb>(below >> 64);
    const Limb w0 = static_cast<Limb>(weight), w1 = static_cast<Limb>(weight >> 64);
    const Wide p00 = static_cast<Wide>(b0) * w0;
    // Neither sum can carry out: (2^64 - 1)^2 + 2 (2^64 - 1) < 2^128.
    const Wide p01 = static_cast<Wide>(b0) * w1 + static_cast<Limb>(p00 >> 64);
    const Wide p10 = static_cast<Wide>(b1) * w0 + static_cast<Limb>(p01);
    const Wide low = (static_cast<Wide>(static_cast<Limb>(p10)) << 64) | static_cast<Limb>(p00);
    const Limb below_negative = 0 - (b1 >> 63);
    const Limb weight_negative = 0 - (w1 >> 63);
    const Wide correction = (weight & static_cast<Wide>(static_cast<SignedWide>(
                                           static_cast<std::int64_t>(below_negative)))) +
                            (below & static_cast<Wide>(static_cast<SignedWide>(
                                         static_cast<std::int64_t>(weight_negative))));
    const Wide high = static_cast<Wide>(b1) * w1 + static_cast<Limb>(p01 >> 64) +
                      static_cast<Limb>(p10 >> 64) - correction;
    doubled.low += low;
    doubled.high += high + (doubled.low < low);
  }

  // The weight seen in each group rank.
  Wide seen_[kCapacity] = {};
  Statistic doubled_;
};

}  // namespace brismolt

#endif
#endif
