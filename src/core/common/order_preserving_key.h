// Doubles as unsigned 64-bit keys whose integer order is the order of the
// values, so that they can be radix sorted and compared as integers.
#ifndef BRISMOLT_ORDER_PRESERVING_KEY_H
#define BRISMOLT_ORDER_PRESERVING_KEY_H

#include <cstdint>

#include "common/double_fields.h"

namespace brismolt {

// Any value but NaN, which has no place in the order. The two zeros get the
// same key because they compare equal; the infinities sort at the ends.
inline std::uint64_t order_preserving_key(double value) {
  std::uint64_t bits = bits_of(value);
  if (value == 0) bits = 0;
  const std::uint64_t sign_fill = static_cast<std::uint64_t>(
      -static_cast<std::int64_t>(bits >> 63));
  return bits ^ (sign_fill | (std::uint64_t{1} << 63));
}

}  // namespace brismolt

#endif
