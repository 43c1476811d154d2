#include "common/group_ranks.h"

#include <algorithm>
#include <utility>

namespace brismolt {

GroupRanks::GroupRanks(std::int32_t n, const std::int32_t* groups)
    : groups_(groups) {
  if (n == 0) return;
  std::int32_t lowest = groups[0];
  std::int32_t highest = groups[0];
  for (std::int32_t i = 1; i < n; ++i) {
    lowest = std::min(lowest, groups[i]);
    highest = std::max(highest, groups[i]);
  }
  lowest_label_ = lowest;
  const std::uint32_t span =
      static_cast<std::uint32_t>(highest) - static_cast<std::uint32_t>(lowest);
  // A table over the labels' span costs no more than one entry per
  // observation (or a small fixed size), so it is O(n) memory.
  if (span < std::max<std::uint32_t>(static_cast<std::uint32_t>(n), 1u << 16)) {
    rank_by_label(n, span);
  } else {
    rank_by_sorting(n);
  }
}

void GroupRanks::rank_by_label(std::int32_t n, std::uint32_t span) {
  table_.reset(new std::int32_t[std::size_t{span} + 1]());
  const std::uint32_t lowest = static_cast<std::uint32_t>(lowest_label_);
  for (std::int32_t i = 0; i < n; ++i) {
    table_[static_cast<std::uint32_t>(groups_[i]) - lowest] = 1;
  }
  std::int32_t rank = 0;
  for (std::uint32_t offset = 0; offset <= span; ++offset) {
    const std::int32_t present = table_[offset];
    table_[offset] = rank;
    rank += present;
  }
  count_ = rank;
}

// Labels spread wider than the observations are many: an LSD radix sort of
// (label, index) pairs, one byte of the label per pass, orders them.
void GroupRanks::rank_by_sorting(std::int32_t n) {
  by_label_ = false;
  const std::size_t size = static_cast<std::size_t>(n);
  std::unique_ptr<std::uint64_t[]> pairs(new std::uint64_t[size]);
  std::unique_ptr<std::uint64_t[]> sorted(new std::uint64_t[size]);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t biased_label =
        static_cast<std::uint32_t>(groups_[i]) ^ 0x80000000u;
    pairs[i] = (std::uint64_t{biased_label} << 32) | i;
  }
  for (int shift = 32; shift < 64; shift += 8) {
    std::size_t starts[257] = {};
    for (std::size_t i = 0; i < size; ++i) ++starts[((pairs[i] >> shift) & 0xff) + 1];
    for (int digit = 0; digit < 256; ++digit) starts[digit + 1] += starts[digit];
    for (std::size_t i = 0; i < size; ++i) {
      sorted[starts[(pairs[i] >> shift) & 0xff]++] = pairs[i];
    }
    std::swap(pairs, sorted);
  }
  sorted.reset();
  table_.reset(new std::int32_t[size]);
  std::int32_t rank = -1;
  std::uint64_t previous_label = ~std::uint64_t{0};
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint64_t label = pairs[k] >> 32;
    if (label != previous_label) {
      ++rank;
      previous_label = label;
    }
    table_[pairs[k] & 0xffffffffu] = rank;
  }
  count_ = rank + 1;
}

}  // namespace brismolt
