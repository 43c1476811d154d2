// A double taken apart into its sign, exponent and significand bits, for the
// paths that place weights exactly: the sort path's integer scaling, the
// rounded path's fixed point.
#ifndef BRISMOLT_DOUBLE_FIELDS_H
#define BRISMOLT_DOUBLE_FIELDS_H

#include <cstdint>
#include <cstring>

#include "common/bit_scan.h"

namespace brismolt {

constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;
// The biased exponent of the infinities and NaNs.
constexpr int kNonfiniteExponent = 0x7ff;

inline std::uint64_t bits_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

struct DoubleFields {
  int biased_exponent;
  std::uint64_t mantissa;  // the 52 stored bits
  bool negative;

  bool is_finite() const { return biased_exponent != kNonfiniteExponent; }
  bool is_zero() const { return biased_exponent == 0 && mantissa == 0; }
  bool is_normal() const { return biased_exponent != 0 && is_finite(); }
};

inline DoubleFields fields_of_bits(std::uint64_t bits) {
  return {static_cast<int>((bits >> 52) & 0x7ff), bits & kMantissaMask, (bits >> 63) != 0};
}

inline DoubleFields fields_of(double x) { return fields_of_bits(bits_of(x)); }

// |x| = significand * 2^exponent for a finite x: the stored bits with the
// hidden bit of a normal number, below 2^53.
struct ScaledSignificand {
  std::uint64_t significand;
  int exponent;
};

inline ScaledSignificand scaled_significand(const DoubleFields& fields) {
  if (fields.biased_exponent != 0) {
    return {fields.mantissa | (kMantissaMask + 1), fields.biased_exponent - 1075};
  }
  return {fields.mantissa, -1074};
}

// |x| = significand * 2^exponent with an odd significand below 2^53; x must
// be finite and nonzero.
struct OddSignificand {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

inline OddSignificand odd_significand(const DoubleFields& fields) {
  const ScaledSignificand scaled = scaled_significand(fields);
  const int zeros = count_trailing_zeros(scaled.significand);
  return {scaled.significand >> zeros, scaled.exponent + zeros, fields.negative};
}

inline OddSignificand odd_significand(double x) { return odd_significand(fields_of(x)); }

}  // namespace brismolt

#endif
