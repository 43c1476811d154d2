// A table of counts by response level and group, the input of the exact
// distribution and of its dynamic program.
#ifndef BRISMOLT_EXACT_COUNT_TABLE_H
#define BRISMOLT_EXACT_COUNT_TABLE_H

#include <cstdint>
#include <vector>

namespace brismolt {

// Counts by response level (rows, ascending) and group (columns, ascending),
// row by row: cells[level * groups + group].
struct CountTable {
  std::int32_t levels = 0;
  std::int32_t groups = 0;
  std::vector<std::int64_t> cells;
};

}  // namespace brismolt

#endif
