// The rounded path's sweep for the common case, few groups and weights of a
// narrow range, over packed items: every sum of weights is a signed 128-bit
// integer and the doubled statistic a 256-bit one. The weight seen below a
// rank is kept in two parts, below its block of four ranks and below it
// within its block, so that reading it is two loads and one addition, off
// the products' critical path, and an insert a short fixed run of
// independent branch-free masked additions (one per block, one per rank of
// its block), where a Fenwick tree's loops would mispredict and prefix sums
// per rank would cost an addition through memory per rank on every insert.
#ifndef BRISMOLT_PACKED_FIXED_POINT_SWEEP_H
#define BRISMOLT_PACKED_FIXED_POINT_SWEEP_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/tie_block_sweep.h"
#include "rounded/limb_arithmetic.h"
#include "rounded/packed_weight_item.h"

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
    sweep_tie_blocks(
        items, count,
        [this](const PackedWeightItem& item, bool twice) {
          add_product(below(packed_rank(item.packed)), item.packed, twice ? 1 : 0);
        },
        [this](const PackedWeightItem& item) {
          insert(packed_rank(item.packed), signed_weight(item.packed));
        });
  }

  // The doubled statistic D (see common/tie_block_sweep.h) in units of
  // 2^(2 lowest_bit), two's complement: each place's sum shifted to its
  // place, those of negative weights subtracted. Every step is modulo
  // 2^256, and D is below 2^255 in magnitude.
  std::array<Limb, 4> doubled_statistic() const {
    std::array<Limb, 4> doubled{};
    for (int sign = 0; sign < 2; ++sign) {
      for (int place = 0; place < kPlaces; ++place) {
        std::array<Limb, 4> term = at_place_[sign][place];
        const int limbs = place / 64;
        const int bits = place % 64;
        for (int k = 3; k >= 0; --k) {
          const int from = k - limbs;
          Limb shifted = from >= 0 ? term[static_cast<std::size_t>(from)] << bits : 0;
          if (bits != 0 && from >= 1) shifted |= term[static_cast<std::size_t>(from - 1)] >> (64 - bits);
          term[static_cast<std::size_t>(k)] = shifted;
        }
        if (sign == 0) {
          add_limbs(doubled.data(), 4, term.data(), 4, false);
        } else {
          add_limbs(doubled.data(), 4, term.data(), 4, true);
        }
      }
    }
    return doubled;
  }

 private:
  __extension__ using Wide = unsigned __int128;
  __extension__ using SignedWide = __int128;

  // A weight's place (its `bit`) is below 95, one more when doubled.
  static constexpr int kPlaces = 96;

  // The weight in units of 2^lowest_bit, two's complement.
  static Wide signed_weight(std::uint64_t packed) {
    const Wide magnitude = static_cast<Wide>(packed_significand(packed)) << packed_bit(packed);
    const Wide sign = -static_cast<Wide>(packed_negative(packed));
    return (magnitude ^ sign) - sign;
  }

  // D += below * weight * 2^extra_bits, below signed: below times the odd
  // significand (a 192-bit product, below 2^179 in magnitude) is summed at
  // the weight's place and sign, and the places are shifted into D only at
  // the end, so that no product is shifted or negated here.
  void add_product(Wide below, std::uint64_t packed, int extra_bits) {
    const Limb b0 = static_cast<Limb>(below), b1 = static_cast<Limb>(below >> 64);
    const Limb significand = packed_significand(packed);
    const Wide p0 = static_cast<Wide>(b0) * significand;
    // Cannot carry out: (2^64 - 1)^2 + 2^64 - 1 < 2^128.
    const Wide p1 = static_cast<Wide>(b1) * significand + static_cast<Limb>(p0 >> 64);
    // Unsigned, below was b0 + 2^64 b1; signed, it is 2^128 less when negative.
    const Limb below_negative = 0 - (b1 >> 63);
    const Limb top = static_cast<Limb>(p1 >> 64) - (significand & below_negative);
    Limb* const sum =
        at_place_[packed_negative(packed)][packed_bit(packed) + extra_bits].data();
    Limb carry = 0;
    sum[0] = add_with_carry(sum[0], static_cast<Limb>(p0), &carry);
    sum[1] = add_with_carry(sum[1], static_cast<Limb>(p1), &carry);
    sum[2] = add_with_carry(sum[2], top, &carry);
    sum[3] = add_with_carry(sum[3], below_negative, &carry);
  }

  // The weight seen at ranks below `rank`: in whole blocks below its own,
  // then in its block.
  Wide below(std::int32_t rank) const {
    return below_block_[rank / kRanksPerBlock] + below_in_block_[rank];
  }

  // Unrolled: -O2 keeps these few-step loops as loops, whose counters and
  // jumps cost as much as the additions (measured, 1.3 ms of 13 at n = 1e6).
  void insert(std::int32_t rank, Wide weight) {
    const std::int32_t block = rank / kRanksPerBlock;
#pragma GCC unroll 4
    for (std::int32_t b = 0; b < kBlocks; ++b) below_block_[b] += weight & mask_below(block, b);
    Wide* const in_block = below_in_block_ + block * kRanksPerBlock;
    const std::int32_t place = rank % kRanksPerBlock;
#pragma GCC unroll 4
    for (std::int32_t r = 0; r < kRanksPerBlock; ++r) in_block[r] += weight & mask_below(place, r);
  }

  // All ones when a < b, else zero.
  static Wide mask_below(std::int32_t a, std::int32_t b) {
    return static_cast<Wide>(static_cast<SignedWide>(static_cast<std::int64_t>(a - b) >> 63));
  }

  static constexpr std::int32_t kRanksPerBlock = 4;
  static constexpr std::int32_t kBlocks = kCapacity / kRanksPerBlock;
  static_assert(kCapacity % kRanksPerBlock == 0, "whole blocks of ranks");

  // The weight seen in the blocks below each block, and in each rank's
  // block below it.
  Wide below_block_[kBlocks] = {};
  Wide below_in_block_[kCapacity] = {};
  // Sum of below * significand over the products at each sign and place;
  // each below 2^210 in magnitude.
  std::array<Limb, 4> at_place_[2][kPlaces] = {};
};

}  // namespace brismolt

#endif
#endif
