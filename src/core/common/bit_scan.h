// Leading and trailing zero counts of nonzero 64-bit words, with the
// compiler's single instruction where there is one.
#ifndef BRISMOLT_BIT_SCAN_H
#define BRISMOLT_BIT_SCAN_H

#include <cstdint>

namespace brismolt {

inline int count_trailing_zeros(std::uint64_t nonzero) {
#if defined(__GNUC__)
  return __builtin_ctzll(nonzero);
#else
  int zeros = 0;
  for (; (nonzero & 1) == 0; nonzero >>= 1) ++zeros;
  return zeros;
#endif
}

inline int count_leading_zeros(std::uint64_t nonzero) {
#if defined(__GNUC__)
  return __builtin_clzll(nonzero);
#else
  int zeros = 0;
  for (; (nonzero >> 63) == 0; nonzero <<= 1) ++zeros;
  return zeros;
#endif
}

}  // namespace brismolt

#endif
