// Hints that memory is about to be read in an order the hardware cannot
// foresee (a gather in the order of another column's sort), so that its
// cache lines are on their way before the reads wait for them.
#ifndef BRISMOLT_PREFETCH_H
#define BRISMOLT_PREFETCH_H

#include <cstddef>

namespace brismolt {

constexpr std::size_t kCacheLineBytes = 64;

// Every cache line of the `bytes` bytes from `start`; a no-op for compilers
// without the hint.
inline void prefetch_for_reading(const void* start, std::size_t bytes) {
#if defined(__GNUC__)
  const char* const first = static_cast<const char*>(start);
  for (std::size_t offset = 0; offset < bytes; offset += kCacheLineBytes) {
    __builtin_prefetch(first + offset, 0, 3);
  }
#else
  static_cast<void>(start);
  static_cast<void>(bytes);
#endif
}

}  // namespace brismolt

#endif
