// The rounded path's sort item for few groups and weights of a narrow range:
// beside the value's key, one word holds all the sweep needs of the
// observation, its group rank and its weight as an exact fixed-point
// integer. The scatter then writes a single 16-byte item per observation and
// the sweep reads nothing but the sorted items.
#ifndef BRISMOLT_PACKED_WEIGHT_ITEM_H
#define BRISMOLT_PACKED_WEIGHT_ITEM_H

#include <cstdint>

#include "rounded/fixed_point_weight.h"

namespace brismolt {

// Group ranks below this fit the item.
constexpr std::int32_t kMostPackedRanks = 16;
// The word, from the low bit up: the odd significand without its low bit
// (always set) in 52 bits, the weight's place `bit` over lowest_bit in 7,
// its sign in 1 and the group rank in 4. The weight must be finite and
// nonzero, below 2^128 in units of 2^lowest_bit, and the rank below
// kMostPackedRanks.
struct PackedWeightItem {
  std::uint64_t key;  // order_preserving_key of the value
  std::uint64_t packed;
};

inline std::uint64_t pack_weight(double weight, int lowest_bit, std::int32_t rank) {
  const FixedPointWeight fixed = fixed_point_weight(weight, lowest_bit);
  return (fixed.significand >> 1) | (static_cast<std::uint64_t>(fixed.bit) << 52) |
         (static_cast<std::uint64_t>(fixed.negative) << 59) |
         (static_cast<std::uint64_t>(rank) << 60);
}

inline std::int32_t packed_rank(std::uint64_t packed) {
  return static_cast<std::int32_t>(packed >> 60);
}

inline std::uint64_t packed_significand(std::uint64_t packed) {
  return ((packed & ((std::uint64_t{1} << 52) - 1)) << 1) | 1;
}

inline int packed_bit(std::uint64_t packed) { return static_cast<int>((packed >> 52) & 127); }

inline bool packed_negative(std::uint64_t packed) { return ((packed >> 59) & 1) != 0; }

}  // namespace brismolt

#endif
