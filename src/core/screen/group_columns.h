// A screen's group columns made ready for the sweeps, on the worker threads.
#ifndef BRISMOLT_GROUP_COLUMNS_H
#define BRISMOLT_GROUP_COLUMNS_H

#include <cstdint>
#include <vector>

#include "screen/pair_sweep.h"
#include "trend_screen.h"

namespace brismolt {

// Each column's labels with their range. A sweep holds one total per value
// in the range, so a column whose labels spread over more than max(n, 64)
// values (identifiers, or doses coded in thousands) is given labels of its
// own, 0, 1, ... in the same order; then resetting the totals never costs
// more than the sweep.
// The columns are read in blocks of columns_per_block, which threads may
// share.
class GroupColumns {
 public:
  GroupColumns(const ScreenColumns& columns, std::int64_t columns_per_block);

  // Reads the columns of one block. May throw std::bad_alloc.
  void read(std::int64_t block);

  // Once its block has been read.
  const GroupColumn& operator[](std::int64_t group) const {
    return columns_[static_cast<std::size_t>(group)];
  }

 private:
  const ScreenColumns& screen_;
  std::int64_t columns_per_block_;
  std::vector<GroupColumn> columns_;
  // Empty but for the columns given labels of their own.
  std::vector<std::vector<std::int32_t>> dense_labels_;
};

}  // namespace brismolt

#endif
