// The core's one sort: items with a 64-bit `key`, by key, stably, by MSD
// radix passes on the bits where the keys differ and insertion sort for the
// small pieces. The sort paths sort their buckets of sweep items with it
// (each fits in cache), the tie totals and the group ranks whole arrays,
// which take seconds at 10^8 items and so poll for interrupts as they go.
#ifndef BRISMOLT_RADIX_SORT_H
#define BRISMOLT_RADIX_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/bit_scan.h"
#include "common/interrupt_poll.h"

namespace brismolt {

namespace radix_sort_steps {

inline constexpr std::size_t kInsertionSortLimit = 24;
inline constexpr int kFewestDigitBits = 4;
inline constexpr int kMostDigitBits = 11;

// The items passed over by every pass and piece so far: a poll once every
// kRowsBetweenPolls of them, however small the pieces. A bucket's sort
// passes no poll and pays one test of it per loop.
class SortPolls {
 public:
  explicit SortPolls(InterruptPoll poll) : poll_(poll) {}

  void passed(std::size_t items) {
    if (poll_ == nullptr) return;
    since_poll_ += items;
    if (since_poll_ >= static_cast<std::size_t>(kRowsBetweenPolls)) {
      since_poll_ = 0;
      poll_interrupt(poll_);
    }
  }

 private:
  InterruptPoll poll_;
  std::size_t since_poll_ = 0;
};

// body(k) for every k from `first` to count - 1 in order, in blocks of
// kRowsBetweenPolls with the polls between them: the loop inside a block is
// the plain loop.
template <typename Body>
void for_each_index(std::size_t first, std::size_t count, SortPolls& polls, Body&& body) {
  constexpr auto kBlock = static_cast<std::size_t>(kRowsBetweenPolls);
  for (std::size_t start = first; start < count; start += kBlock) {
    const std::size_t end = std::min(count, start + kBlock);
    for (std::size_t k = start; k < end; ++k) body(k);
    polls.passed(end - start);
  }
}

template <typename Item>
void insertion_sort(Item* items, std::size_t count, SortPolls& polls) {
  for_each_index(1, count, polls, [items](std::size_t k) {
    const Item item = items[k];
    std::size_t slot = k;
    while (slot > 0 && items[slot - 1].key > item.key) {
      items[slot] = items[slot - 1];
      --slot;
    }
    items[slot] = item;
  });
}

// Sorts `count` items (more than kInsertionSortLimit) into `scratch` and
// returns it, or leaves them in `items` when all keys are equal.
template <typename Item>
Item* partition_piece(Item* items, Item* scratch, std::size_t count, SortPolls& polls) {
  std::uint64_t lowest = items[0].key;
  std::uint64_t highest = items[0].key;
  for_each_index(1, count, polls, [items, &lowest, &highest](std::size_t k) {
    lowest = std::min(lowest, items[k].key);
    highest = std::max(highest, items[k].key);
  });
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
  for_each_index(0, count, polls, [items, &ends, lowest, shift](std::size_t k) {
    ++ends[(items[k].key - lowest) >> shift];
  });
  std::uint32_t start = 0;
  std::uint32_t largest_piece = 0;
  for (std::size_t digit = 0; digit < digits; ++digit) {
    const std::uint32_t size = ends[digit];
    largest_piece = std::max(largest_piece, size);
    ends[digit] = start;
    start += size;
  }
  for_each_index(0, count, polls, [items, scratch, &ends, lowest, shift](std::size_t k) {
    scratch[ends[(items[k].key - lowest) >> shift]++] = items[k];
  });
  if (largest_piece > kInsertionSortLimit) {
    std::uint32_t piece_start = 0;
    for (std::size_t digit = 0; digit < digits; ++digit) {
      const std::size_t piece = ends[digit] - piece_start;
      if (piece > kInsertionSortLimit) {
        Item* const in_scratch = scratch + piece_start;
        Item* const spare = items + piece_start;
        if (partition_piece(in_scratch, spare, piece, polls) == spare) {
          std::copy(spare, spare + piece, in_scratch);
          polls.passed(piece);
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
//
// A non-null `poll` is called every kRowsBetweenPolls items passed over;
// whatever it throws leaves both buffers in any order.
template <typename Item>
Item* radix_sort(Item* items, Item* scratch, std::size_t count,
                 InterruptPoll poll = nullptr) {
  using namespace radix_sort_steps;
  SortPolls polls(poll);
  Item* const sorted =
      count > kInsertionSortLimit ? partition_piece(items, scratch, count, polls) : items;
  insertion_sort(sorted, count, polls);
  return sorted;
}

}  // namespace brismolt

#endif
