// Real weights as exact fixed-point integers: every finite weight is an
// integer multiple of 2^lowest_bit, the smallest place value at which any of
// them has a set bit, so w * 2^-lowest_bit is an integer of a known width.
#ifndef BRISMOLT_FIXED_POINT_WEIGHT_H
#define BRISMOLT_FIXED_POINT_WEIGHT_H

#include <cstdint>

#include "common/double_fields.h"
#include "rounded/limb_arithmetic.h"

namespace brismolt {

// A finite nonzero weight as odd_significand * 2^(lowest_bit + bit).
struct FixedPointWeight {
  std::uint64_t significand;
  std::int32_t bit;
  bool negative;
};

inline FixedPointWeight fixed_point_weight(double weight, int lowest_bit) {
  const OddSignificand odd = odd_significand(weight);
  return {odd.significand, odd.exponent - lowest_bit, odd.negative};
}

// A weight times 2^extra_bits in units of 2^lowest_bit, as two limbs placed
// at limb `offset` of a fixed-point integer: the odd significand (53 bits)
// shifted by at most 63 bits fits in two.
struct ShiftedWeight {
  Limb limbs[2];
  std::int32_t offset;
  bool negative;
};

inline ShiftedWeight shifted_weight(const FixedPointWeight& weight, int extra_bits) {
  const int bit = weight.bit + extra_bits;
  const int shift = bit & 63;
  ShiftedWeight shifted;
  shifted.limbs[0] = weight.significand << shift;
  shifted.limbs[1] = shift == 0 ? 0 : weight.significand >> (64 - shift);
  shifted.offset = bit >> 6;
  shifted.negative = weight.negative;
  return shifted;
}

}  // namespace brismolt

#endif
