/*
 * Turns arbitrary int32 labels into dense ranks that follow label order, with equal labels sharing
 * a rank. The constructor first finds the lowest and highest label, and their distance decides
 * between two ways of filling the one table that rank_of reads. Close labels are marked in a table
 * indexed by label, and a running count turns the marks into ranks. Widely spread labels are
 * sorted together with their indices, and the table then holds one rank per observation.
 */
#include "common/group_ranks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/block_runner.h"
#include "common/radix_sort.h"

namespace brismolt {

namespace {

struct LabelRange {
  std::int32_t lowest;
  std::int32_t highest;
};

// Needs n of at least 1, since it starts from groups[0]; the constructor returns early on zero.
LabelRange label_range(std::int32_t n, const std::int32_t* groups, InterruptPoll poll,
                       const ThreadSplit& split) {
  if (!shares_rows(split, n)) {
    LabelRange range{groups[0], groups[0]};
    for_each_row(1, n, poll, [groups, &range](std::int32_t i) {
      range.lowest = std::min(range.lowest, groups[i]);
      range.highest = std::max(range.highest, groups[i]);
    });
    return range;
  }
  poll_interrupt(poll);
  const RowBlocks blocks(n, split);
  std::vector<LabelRange> ranges(static_cast<std::size_t>(blocks.count()));
  run_blocks(blocks.count(), split.threads, poll, [&] {
    return [&](std::int64_t block) {
      LabelRange range{groups[blocks.start(block)], groups[blocks.start(block)]};
      for (std::int64_t i = blocks.start(block) + 1; i < blocks.end(block); ++i) {
        range.lowest = std::min(range.lowest, groups[i]);
        range.highest = std::max(range.highest, groups[i]);
      }
      // Each block writes only its own slot, so no lock is needed, and the slots are merged after
      // run_blocks has stopped every thread.
      ranges[static_cast<std::size_t>(block)] = range;
    };
  });
  LabelRange whole = ranges[0];
  for (const LabelRange& range : ranges) {
    whole.lowest = std::min(whole.lowest, range.lowest);
    whole.highest = std::max(whole.highest, range.highest);
  }
  return whole;
}

// Up to this span every thread marks the labels present in a table of its
// own, a bounded buffer; wider spans are marked by one thread.
constexpr std::uint32_t kMostSpanMarkedPerThread = std::uint32_t{1} << 16;

}  // namespace

GroupRanks::GroupRanks(std::int32_t n, const std::int32_t* groups, InterruptPoll poll,
                       const ThreadSplit& split)
    : groups_(groups) {
  if (n == 0) return;
  const LabelRange labels = label_range(n, groups, poll, split);
  const std::int32_t lowest = labels.lowest;
  const std::int32_t highest = labels.highest;
  lowest_label_ = lowest;
  // Subtracted as unsigned because the distance can exceed INT32_MAX: from -2147483648 to
  // 2147483647 it is 4294967295, where signed arithmetic would overflow.
  const std::uint32_t span =
      static_cast<std::uint32_t>(highest) - static_cast<std::uint32_t>(lowest);
  // A table over the labels' span costs no more than one entry per
  // observation (or a small fixed size), so it is O(n) memory.
  if (span < std::max<std::uint32_t>(static_cast<std::uint32_t>(n), 1u << 16)) {
    rank_by_label(n, span, poll, split);
  } else {
    rank_by_sorting(n, poll);
  }
}

void GroupRanks::rank_by_label(std::int32_t n, std::uint32_t span, InterruptPoll poll,
                               const ThreadSplit& split) {
  table_.reset(new std::int32_t[std::size_t{span} + 1]());
  const std::uint32_t lowest = static_cast<std::uint32_t>(lowest_label_);
  std::int32_t* const table = table_.get();
  const std::int32_t* const groups = groups_;
  if (shares_rows(split, n) && span < kMostSpanMarkedPerThread) {
    const RowBlocks blocks(n, split);
    std::vector<std::vector<std::int32_t>> marks;
    std::mutex marks_mutex;
    run_blocks(blocks.count(), split.threads, poll, [&] {
      // Each thread runs this once to add its own table. The lock guards the outer vector's
      // growth, which moves the inner vectors but leaves their buffers in place, so pointers
      // already handed out stay valid.
      const std::lock_guard<std::mutex> lock(marks_mutex);
      marks.emplace_back(std::size_t{span} + 1);
      std::int32_t* const present = marks.back().data();
      return [&blocks, present, groups, lowest](std::int64_t block) {
        for (std::int64_t i = blocks.start(block); i < blocks.end(block); ++i) {
          present[static_cast<std::uint32_t>(groups[i]) - lowest] = 1;
        }
      };
    });
    for (const std::vector<std::int32_t>& present : marks) {
      for (std::uint32_t offset = 0; offset <= span; ++offset) table[offset] |= present[offset];
    }
  } else {
    for_each_row(0, n, poll, [table, groups, lowest](std::int32_t i) {
      table[static_cast<std::uint32_t>(groups[i]) - lowest] = 1;
    });
  }
  // Each entry becomes the number of present labels below it. Labels 3, 7, 3, 5 give marks 1 0 1 0
  // 1, then ranks 0 1 1 2 2 and a count of 3. Marks must be exactly 0 or 1 for this, hence the OR
  // when merging.
  std::int32_t rank = 0;
  for (std::uint32_t offset = 0; offset <= span; ++offset) {
    const std::int32_t present = table_[offset];
    table_[offset] = rank;
    rank += present;
  }
  count_ = rank;
}

// Labels spread wider than the observations are many: the observations
// sorted by label give the ranks. Each is sorted as one word, its label
// (biased to sort as unsigned) above its index.
void GroupRanks::rank_by_sorting(std::int32_t n, InterruptPoll poll) {
  by_label_ = false;
  struct LabelledIndex {
    std::uint64_t key;
  };
  const std::size_t size = static_cast<std::size_t>(n);
  std::unique_ptr<LabelledIndex[]> items(new LabelledIndex[size]);
  std::unique_ptr<LabelledIndex[]> scratch(new LabelledIndex[size]);
  for_each_row(std::size_t{0}, size, poll, [&](std::size_t i) {
    // Flipping the sign bit puts negatives first: -1 becomes 0x7fffffff and 0 becomes 0x80000000.
    const std::uint32_t biased_label = static_cast<std::uint32_t>(groups_[i]) ^ 0x80000000u;
    items[i].key = (std::uint64_t{biased_label} << 32) | i;
  });
  const LabelledIndex* const sorted = radix_sort(items.get(), scratch.get(), size, poll);
  table_.reset(new std::int32_t[size]);
  std::int32_t rank = -1;
  // No 32-bit label equals this value, so the first sorted item always opens rank 0.
  std::uint64_t previous_label = ~std::uint64_t{0};
  for_each_row(std::size_t{0}, size, poll, [&](std::size_t k) {
    const std::uint64_t label = sorted[k].key >> 32;
    if (label != previous_label) {
      ++rank;
      previous_label = label;
    }
    // The low half of the key is the observation's index, so ranks return to the original order.
    table_[sorted[k].key & 0xffffffffu] = rank;
  });
  count_ = rank + 1;
}

}  // namespace brismolt
