#include "screen/group_columns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/group_ranks.h"

namespace brismolt {

namespace {

constexpr std::int32_t kFewestAllowedGroupSpan = 64;

// The range of the labels present, in lanes of a fixed width: the
// compiler's cheap cost model (-O2) vectorises only loops it can run without
// a scalar remainder, and this runs at about 0.4 ns a label instead of 1.2.
// Labels less kBias, as unsigned numbers, keep their order with the missing
// label the largest of all: their least is the lowest label present, their
// largest tells whether any is missing.
GroupColumn label_range(const std::int32_t* labels, std::int32_t n) {
  constexpr std::int32_t kLanes = 16;
  constexpr std::uint32_t kBias = 0x80000001u;
  std::uint32_t lowest[kLanes];
  std::uint32_t largest[kLanes];
  std::int32_t highest[kLanes];
  for (std::int32_t j = 0; j < kLanes; ++j) {
    lowest[j] = std::numeric_limits<std::uint32_t>::max();
    largest[j] = 0;
    highest[j] = kMissingGroup;
  }
  const auto take = [&](std::int32_t lane, std::int32_t label) {
    const std::uint32_t biased = static_cast<std::uint32_t>(label) - kBias;
    lowest[lane] = std::min(lowest[lane], biased);
    largest[lane] = std::max(largest[lane], biased);
    highest[lane] = std::max(highest[lane], label);
  };
  std::int32_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    for (std::int32_t j = 0; j < kLanes; ++j) take(j, labels[k + j]);
  }
  for (; k < n; ++k) take(0, labels[k]);
  std::uint32_t least = lowest[0];
  std::uint32_t most = largest[0];
  std::int32_t high = highest[0];
  for (std::int32_t j = 1; j < kLanes; ++j) {
    least = std::min(least, lowest[j]);
    most = std::max(most, largest[j]);
    high = std::max(high, highest[j]);
  }
  GroupColumn column{labels, 0, 0, most == std::numeric_limits<std::uint32_t>::max()};
  if (high != kMissingGroup) {
    const std::int32_t low = static_cast<std::int32_t>(least + kBias);
    const std::int64_t span = std::int64_t{high} - low + 1;
    column.lowest = low;
    column.span = static_cast<std::int32_t>(
        std::min<std::int64_t>(span, std::numeric_limits<std::int32_t>::max()));
  }
  return column;
}

// The labels' ranks among the distinct labels present, the missing label
// kept.
GroupColumn dense_column(const std::int32_t* labels, std::int32_t n, bool missing,
                         std::vector<std::int32_t>& dense) {
  const GroupRanks ranks(n, labels);
  // The missing label is the lowest of all: rank 0 when present.
  const std::int32_t first = missing ? 1 : 0;
  dense.resize(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k) {
    dense[static_cast<std::size_t>(k)] =
        labels[k] == kMissingGroup ? kMissingGroup : ranks.rank_of(k) - first;
  }
  return GroupColumn{dense.data(), 0, ranks.count() - first, missing};
}

}  // namespace

GroupColumns::GroupColumns(const ScreenColumns& columns, std::int64_t columns_per_block)
    : screen_(columns),
      columns_per_block_(std::max<std::int64_t>(columns_per_block, 1)),
      columns_(static_cast<std::size_t>(columns.group_count)),
      dense_labels_(static_cast<std::size_t>(columns.group_count)) {}

void GroupColumns::read(std::int64_t block) {
  const std::int32_t n = screen_.n;
  const std::int64_t widest = std::max(n, kFewestAllowedGroupSpan);
  const std::int64_t last =
      std::min<std::int64_t>((block + 1) * columns_per_block_, screen_.group_count);
  for (std::int64_t group = block * columns_per_block_; group < last; ++group) {
    const std::size_t index = static_cast<std::size_t>(group);
    const std::int32_t* labels = screen_.groups + index * static_cast<std::size_t>(n);
    GroupColumn column = label_range(labels, n);
    if (column.span > widest) {
      column = dense_column(labels, n, column.has_missing, dense_labels_[index]);
    }
    columns_[index] = column;
  }
}

}  // namespace brismolt
