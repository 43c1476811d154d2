#include "screen/group_columns.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "common/group_ranks.h"

namespace brismolt {

namespace {

constexpr std::int32_t kFewestAllowedGroupSpan = 64;
// About 2^16 labels a block, as many as a screen's block sweeps.
constexpr std::int64_t kLabelsPerBlock = std::int64_t{1} << 16;

// The range of the labels present, without a branch per label, so that the
// compiler can use vector instructions.
GroupColumn label_range(const std::int32_t* labels, std::int32_t n) {
  std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
  std::int32_t highest = kMissingGroup;
  bool missing = false;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t label = labels[k];
    const bool absent = label == kMissingGroup;
    missing |= absent;
    lowest = std::min(lowest, absent ? std::numeric_limits<std::int32_t>::max() : label);
    highest = std::max(highest, label);
  }
  GroupColumn column{labels, 0, 0, missing};
  if (highest != kMissingGroup) {
    const std::int64_t span = std::int64_t{highest} - lowest + 1;
    column.lowest = lowest;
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

GroupColumns::GroupColumns(const ScreenColumns& columns)
    : screen_(columns),
      columns_per_block_(std::max<std::int64_t>(kLabelsPerBlock / std::max(columns.n, 1), 1)),
      blocks_((columns.group_count + columns_per_block_ - 1) / columns_per_block_),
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
