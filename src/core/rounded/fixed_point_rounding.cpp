#include "rounded/fixed_point_rounding.h"

#include "common/no_fp_contraction.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/bit_scan.h"

namespace brismolt {

namespace {

// Bits [start, start + 64) of the magnitude, zeros past its top.
Limb limb_at_bit(const Limb* value, std::size_t size, std::size_t start) {
  const std::size_t index = start / 64;
  const unsigned shift = static_cast<unsigned>(start % 64);
  if (index >= size) return 0;
  Limb word = value[index] >> shift;
  if (shift != 0 && index + 1 < size) word |= value[index + 1] << (64 - shift);
  return word;
}

// Whether any of bits [0, end) is set.
bool any_bit_below(const Limb* value, std::size_t end) {
  const std::size_t full = end / 64;
  for (std::size_t k = 0; k < full; ++k) {
    if (value[k] != 0) return true;
  }
  const unsigned partial = static_cast<unsigned>(end % 64);
  return partial != 0 && (value[full] & ((Limb{1} << partial) - 1)) != 0;
}

}  // namespace

double round_fixed_point(Limb* value, std::size_t size, int scale_exponent) {
  const bool negative = is_negative(value, size);
  if (negative) negate_limbs(value, size);
  std::size_t top_limb = size;
  while (top_limb > 0 && value[top_limb - 1] == 0) --top_limb;
  if (top_limb == 0) return 0.0;
  const long top_bit = static_cast<long>(top_limb) * 64 - 1 -
                       count_leading_zeros(value[top_limb - 1]);
  const double infinity = std::numeric_limits<double>::infinity();
  if (top_bit + scale_exponent >= 1024) return negative ? -infinity : infinity;
  // The place value of the result's last bit: 53 bits below a normal top,
  // never below the smallest subnormal.
  long last_place = top_bit + scale_exponent - 52;
  if (last_place < -1074) last_place = -1074;
  const long first_kept = last_place - scale_exponent;
  Limb kept;
  if (first_kept <= 0) {
    // At most 53 bits, all kept: the value is a double.
    kept = value[0] << -first_kept;
  } else {
    const std::size_t start = static_cast<std::size_t>(first_kept);
    kept = limb_at_bit(value, size, start);
    const std::size_t kept_bits = static_cast<std::size_t>(top_bit - first_kept + 1);
    if (kept_bits < 64) kept &= (Limb{1} << kept_bits) - 1;
    const bool half = ((limb_at_bit(value, size, start - 1)) & 1) != 0;
    if (half && ((kept & 1) != 0 || any_bit_below(value, start - 1))) ++kept;
  }
  // The loop's sum is never -0, and neither is this one: a negative value
  // too small for a subnormal gives +0.
  if (kept == 0) return 0.0;
  // kept <= 2^53 converts exactly, and the scaling is exact or overflows as
  // the rounded value does.
  const double magnitude = std::ldexp(static_cast<double>(kept), static_cast<int>(last_place));
  return negative ? -magnitude : magnitude;
}

}  // namespace brismolt
