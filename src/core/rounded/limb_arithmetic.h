// Arithmetic on little-endian arrays of 64-bit limbs: the fixed-point
// integers that sum real weights without rounding. Integers are two's
// complement modulo 2^(64 * limbs); a carry or borrow out of the top limb is
// dropped, which is right as long as the true result fits.
#ifndef BRISMOLT_LIMB_ARITHMETIC_H
#define BRISMOLT_LIMB_ARITHMETIC_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <x86intrin.h>
#endif

namespace brismolt {

using Limb = std::uint64_t;

// The full 128-bit product a * b as its high and low limbs.
inline Limb multiply_wide(Limb a, Limb b, Limb* high) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  *high = static_cast<Limb>(product >> 64);
  return static_cast<Limb>(product);
#else
  const Limb a_low = a & 0xffffffffu, a_high = a >> 32;
  const Limb b_low = b & 0xffffffffu, b_high = b >> 32;
  const Limb low_low = a_low * b_low;
  const Limb high_low = a_high * b_low;
  const Limb low_high = a_low * b_high;
  const Limb middle = (low_low >> 32) + (high_low & 0xffffffffu) + (low_high & 0xffffffffu);
  *high = a_high * b_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
  return (middle << 32) | (low_low & 0xffffffffu);
#endif
}

// sum + addend + carry (0 or 1), leaving the carry out in `carry`. On
// x86-64 the intrinsic keeps a chain of these in one add-with-carry
// instruction each, where the compare-based form costs several.
inline Limb add_with_carry(Limb sum, Limb addend, Limb* carry) {
#if defined(__x86_64__) && defined(__GNUC__)
  unsigned long long result;
  *carry = _addcarry_u64(static_cast<unsigned char>(*carry), sum, addend, &result);
  return result;
#else
  const Limb partial = sum + addend;
  const Limb result = partial + *carry;
  *carry = static_cast<Limb>(partial < sum) + static_cast<Limb>(result < partial);
  return result;
#endif
}

// difference - subtrahend - borrow, leaving the borrow out in `borrow`.
inline Limb subtract_with_borrow(Limb difference, Limb subtrahend, Limb* borrow) {
  const Limb partial = difference - subtrahend;
  const Limb result = partial - *borrow;
  *borrow = static_cast<Limb>(difference < subtrahend) + static_cast<Limb>(partial < *borrow);
  return result;
}

// target[0 .. size) += addend[0 .. count) (count <= size), or -= when
// `subtract`, the carry or borrow running on only as far as it goes.
inline void add_limbs(Limb* target, std::size_t size, const Limb* addend,
                      std::size_t count, bool subtract) {
  Limb carry = 0;
  std::size_t k = 0;
  if (subtract) {
    for (; k < count; ++k) target[k] = subtract_with_borrow(target[k], addend[k], &carry);
    for (; carry != 0 && k < size; ++k) carry = target[k]-- == 0;
  } else {
    for (; k < count; ++k) target[k] = add_with_carry(target[k], addend[k], &carry);
    for (; carry != 0 && k < size; ++k) carry = ++target[k] == 0;
  }
}

inline bool is_negative(const Limb* value, std::size_t size) {
  return (value[size - 1] >> 63) != 0;
}

// value = -value.
inline void negate_limbs(Limb* value, std::size_t size) {
  Limb carry = 1;
  for (std::size_t k = 0; k < size; ++k) {
    value[k] = add_with_carry(~value[k], 0, &carry);
  }
}

}  // namespace brismolt

#endif
