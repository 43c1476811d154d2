// Long computations call an InterruptPoll between blocks of work, so that the
// caller can abandon them (the R glue checks for a user interrupt and throws).
// A null poll is never called. Code that calls one must hold its memory in
// RAII owners, because the poll may throw.
#ifndef BRISMOLT_INTERRUPT_POLL_H
#define BRISMOLT_INTERRUPT_POLL_H

#include <cstdint>

namespace brismolt {

using InterruptPoll = void (*)();

// About a millisecond of the plain loop: often enough to answer an interrupt
// at once, rarely enough to cost nothing measurable.
constexpr std::int64_t kPairsBetweenPolls = std::int64_t{1} << 18;

inline void poll_interrupt(InterruptPoll poll) {
  if (poll != nullptr) poll();
}

// A pass over the rows (a scan, a scatter, a sort's comparisons) polls once
// every this many: a few milliseconds apart, and one well-predicted branch
// per row.
constexpr std::int64_t kRowsBetweenPolls = std::int64_t{1} << 20;

inline void poll_every_block(std::int64_t row, InterruptPoll poll) {
  if ((row & (kRowsBetweenPolls - 1)) == 0) poll_interrupt(poll);
}

// body(row) for every row from `first` to `end` - 1 in order, polling before
// each block of kRowsBetweenPolls rows. Within a block the loop calls nothing
// the compiler cannot see, so that it keeps its state in registers and may
// vectorise as a plain loop does; a poll inside the loop, even one not
// taken, makes it store and reload at every row whatever the poll might
// change. For loops that leave early, poll_every_block.
template <typename Row, typename Body>
void for_each_row(Row first, Row end, InterruptPoll poll, Body&& body) {
  constexpr auto kBlock = static_cast<Row>(kRowsBetweenPolls);
  for (Row start = first; start < end;) {
    poll_interrupt(poll);
    const Row block_end = end - start > kBlock ? static_cast<Row>(start + kBlock) : end;
    for (Row row = start; row < block_end; ++row) body(row);
    start = block_end;
  }
}

}  // namespace brismolt

#endif
