#include "radix_bucket_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bit_scan.h"

namespace brismolt {

namespace {

constexpr std::size_t kInsertionSortLimit = 24;
constexpr int kDigitBits = 8;

void insertion_sort(SweepItem* items, std::size_t count) {
  for (std::size_t k = 1; k < count; ++k) {
    const SweepItem item = items[k];
    std::size_t slot = k;
    while (slot > 0 && items[slot - 1].key > item.key) {
      items[slot] = items[slot - 1];
      --slot;
    }
    items[slot] = item;
  }
}

}  // namespace

// Each pass splits on the top digit of (key - lowest key) over the bits
// where the keys differ, so a piece's range shrinks by 2^kDigitBits per
// level: at most 64 / kDigitBits levels, whatever the distribution. Equal
// keys stop the recursion at once.
void radix_sort_bucket(SweepItem* items, SweepItem* scratch, std::size_t count) {
  if (count <= kInsertionSortLimit) {
    insertion_sort(items, count);
    return;
  }
  std::uint64_t lowest = items[0].key;
  std::uint64_t highest = items[0].key;
  for (std::size_t k = 1; k < count; ++k) {
    lowest = std::min(lowest, items[k].key);
    highest = std::max(highest, items[k].key);
  }
  if (lowest == highest) return;
  const int significant_bits = 64 - count_leading_zeros(highest - lowest);
  const int shift = std::max(0, significant_bits - kDigitBits);
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  std::size_t starts[kDigits + 1] = {};
  for (std::size_t k = 0; k < count; ++k) {
    ++starts[((items[k].key - lowest) >> shift) + 1];
  }
  for (std::size_t digit = 0; digit < kDigits; ++digit) {
    starts[digit + 1] += starts[digit];
  }
  std::size_t next[kDigits];
  std::memcpy(next, starts, sizeof next);
  for (std::size_t k = 0; k < count; ++k) {
    scratch[next[(items[k].key - lowest) >> shift]++] = items[k];
  }
  std::memcpy(items, scratch, count * sizeof(SweepItem));
  for (std::size_t digit = 0; digit < kDigits; ++digit) {
    radix_sort_bucket(items + starts[digit], scratch,
                      starts[digit + 1] - starts[digit]);
  }
}

}  // namespace brismolt
