#include "radix_bucket_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bit_scan.h"

namespace brismolt {

namespace {

constexpr std::size_t kInsertionSortLimit = 24;
constexpr int kFewestDigitBits = 4;
constexpr int kMostDigitBits = 11;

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

void sort_piece(SweepItem* items, SweepItem* scratch, std::size_t count) {
  std::uint64_t lowest = items[0].key;
  std::uint64_t highest = items[0].key;
  for (std::size_t k = 1; k < count; ++k) {
    lowest = std::min(lowest, items[k].key);
    highest = std::max(highest, items[k].key);
  }
  if (lowest == highest) return;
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
  for (std::size_t digit = 0; digit < digits; ++digit) {
    const std::uint32_t size = ends[digit];
    ends[digit] = start;
    start += size;
  }
  for (std::size_t k = 0; k < count; ++k) {
    scratch[ends[(items[k].key - lowest) >> shift]++] = items[k];
  }
  std::memcpy(items, scratch, count * sizeof(SweepItem));
  std::uint32_t piece_start = 0;
  for (std::size_t digit = 0; digit < digits; ++digit) {
    const std::size_t piece = ends[digit] - piece_start;
    SweepItem* const piece_items = items + piece_start;
    piece_start = ends[digit];
    if (piece > kInsertionSortLimit) sort_piece(piece_items, scratch, piece);
  }
}

}  // namespace

// Each pass splits on the top digit of (key - lowest key) over the bits
// where the keys differ, so a piece's range shrinks by 2^kFewestDigitBits
// per level at least: a bounded depth, whatever the distribution. Equal keys
// stop the recursion at once. The small pieces are left to one insertion
// sort of the whole bucket at the end, which moves items only within their
// piece and, the pieces being mostly single items, seldom at all.
void radix_sort_bucket(SweepItem* items, SweepItem* scratch, std::size_t count) {
  if (count > kInsertionSortLimit) sort_piece(items, scratch, count);
  insertion_sort(items, count);
}

}  // namespace brismolt
