// The rounded path's sort item for any number of groups and any weights:
// the item carries the slot its observation was scattered to, and the weight
// stays in an array by slot, so that the sort moves 16 bytes, not 24.
#ifndef BRISMOLT_SLOTTED_SWEEP_ITEM_H
#define BRISMOLT_SLOTTED_SWEEP_ITEM_H

#include <cstdint>

namespace brismolt {

struct SlottedSweepItem {
  std::uint64_t key;  // order_preserving_key of the value
  std::int32_t rank;
  std::int32_t slot;
};

}  // namespace brismolt

#endif
