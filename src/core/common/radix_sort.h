// The core's one sort: items with a 64-bit `key`, by key, stably, by MSD
// radix passes on the bits where the keys differ and insertion sort for the
// small pieces. The sort paths sort their buckets of sweep items with it
// (each fits in cache), the tie totals and the group ranks whole arrays.
#ifndef BRISMOLT_RADIX_SORT_H
#define BRISMOLT_RADIX_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/bit_scan.h"

namespace brismolt {

namespace radix_sort_steps {

inline constexpr std::size_t kInsertionSortLimit = 24;
inline constexpr int kFewestDigitBits = 4;
inline constexpr int kMostDigitBits = 11;

template <typename Item>
void insertion_sort(Item* items, std::size_t count) {
  for (std::size_t k = 1; k < count; ++k) {
    const Item item = items[k];
    std::size_t slot = k;
    while (slot > 0 && items[slot - 1].key > item.key) {
      items[slot] = items[slot - 1];
      --slot;
    }
    items[slot] = item;
  }
}

// Sorts `count` items (more than kInsertionSortLimit) into `scratch` and
// returns it, or leaves them in `items` when all keys are equal.
template <typename Item>
Item* partition_piece(Item* items, Item* scratch, std::size_t count) {
  std::uint64_t lowest = items[0].key;
  std::uint64_t highest = items[0].key;
  for (std::size_t k = 1; k < count; ++k) {
    lowest = std::min(lowest, items[k].key);
    highest = std::max(highest, items[k].key);
  }
  if (lowest == highest) return items;
  const int significant_bits = 64 - count_leading_zeros(highest - lowest);
  // About four digits per item, so that most pieces hold one item or none.
  int digit_bits = kFewestDigitBits;
  while (digit_bits < kMostDigitBits && (count << 2) > (std::size_t{1} << digit_bits)) {
    ++digit_bits;
  }
  digit_bits = std::min(digit_bits, significant_bits);
  const int shift = significant_bits - digit_bits;
  const std::size_t digits = std::size_t{1} << digit_bits;
  // Counts, then each digit's next free slot, which ends as the digit's end.
  std::uint32_t ends[std::size_t{1} << kMostDigitBits];
  std::fill(ends, ends + digits, 0u);
  for (std::size_t k = 0; k < count; ++k) {
    ++ends[(items[k].key - lowest) >> shift];
  }
  std::uint32_t start = 0;
  std::uint32_t largest_piece = 0;
  for (std::size_t digit = 0; digit < digits; ++digit) {
    const std::uint32_t size = ends[digit];
    largest_piece = std::max(largest_piece, size);
    ends[digit] = start;
    start += size;
  }
  for (std::size_t k = 0; k < count; ++k) {
    scratch[ends[(items[k].key - lowest) >> shift]++] = items[k];
  }
  if (largest_piece > kInsertionSortLimit) {
    std::uint32_t piece_start = 0;
    for (std::size_t digit = 0; digit < digits; ++digit) {
      const std::size_t piece = ends[digit] - piece_start;
      if (piece > kInsertionSortLimit) {
        Item* const in_scratch = scratch + piece_start;
        Item* const spare = items + piece_start;
        if (partition_piece(in_scratch, spare, piece) == spare) {
          std::copy(spare, spare + piece, in_scratch);
        }
      }
      piece_start = ends[digit];
    }
  }
  return scratch;
}

}  // namespace radix_sort_steps

// `scratch` holds at least `count` items (count < 2^32). Returns the
// buffer, `items` or `scratch`, that holds the sorted items; the other is
// left in any order. Equal keys keep their order: every pass moves the items
// in order, and the insertion sort moves an item only past larger keys.
//
// Each pass splits on the top digit of (key - lowest key) over the bits
// where the keys differ, so a piece's range shrinks by 2^kFewestDigitBits
// per level at least: a bounded depth, whatever the distribution. Equal keys
// stop the recursion at once. The small pieces are left to one insertion
// sort of the whole bucket at the end, which moves items only within their
// piece and, the pieces being mostly single items, seldom at all. The passes
// alternate between the two buffers instead of copying back.
template <typename Item>
Item* radix_sort(Item* items, Item* scratch, std::size_t count) {
  using namespace radix_sort_steps;
  Item* const sorted =
      count > kInsertionSortLimit ? partition_piece(items, scratch, count) : items;
  insertion_sort(sorted, count);
  return sorted;
}

}  // namespace brismolt

#endif
