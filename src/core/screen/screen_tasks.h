// The tasks of a screen, numbered in the order in which the threads take
// them, so that one set of threads runs the whole screen.
#ifndef BRISMOLT_SCREEN_TASKS_H
#define BRISMOLT_SCREEN_TASKS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace brismolt {

// First the blocks of group columns to read, then round after round of
// responses: the sorts of the round's responses, then the blocks that sweep
// them. A task needs tasks numbered before it only: a sweep, every column
// read and its round's sorts; a sort, the sweeps of the round two before,
// whose sorted responses it overwrites (two rounds are held). A thread that
// takes a task waits for what it needs, which other threads are running.
class ScreenTasks {
 public:
  enum class Kind { read_columns, sort, sweep };
  struct Task {
    Kind kind;
    std::int64_t round;
    // The block of columns, the response within the round, or the round's
    // sweep.
    std::int64_t index;
  };

  // Responses in rounds of round_size (at least one when there are
  // responses); each round's sweeps are its runs of responses_per_sweep
  // responses times column_blocks.
  ScreenTasks(std::int64_t read_blocks, std::int64_t response_count, std::int64_t round_size,
              std::int64_t responses_per_sweep, std::int64_t column_blocks)
      : read_blocks_(read_blocks), response_count_(response_count), round_size_(round_size),
        responses_per_sweep_(responses_per_sweep), column_blocks_(column_blocks),
        rounds_(round_size > 0 ? (response_count + round_size - 1) / round_size : 0),
        sorts_done_(new std::atomic<std::int64_t>[static_cast<std::size_t>(rounds_)]),
        sweeps_done_(new std::atomic<std::int64_t>[static_cast<std::size_t>(rounds_)]) {
    for (std::int64_t round = 0; round < rounds_; ++round) {
      sorts_done_[static_cast<std::size_t>(round)] = 0;
      sweeps_done_[static_cast<std::size_t>(round)] = 0;
    }
  }

  std::int64_t count() const {
    std::int64_t tasks = read_blocks_;
    for (std::int64_t round = 0; round < rounds_; ++round) tasks += round_tasks(round);
    return tasks;
  }

  // The responses of a round.
  std::int64_t round_responses(std::int64_t round) const {
    return std::min(round_size_, response_count_ - round * round_size_);
  }

  Task task(std::int64_t number) const {
    if (number < read_blocks_) return {Kind::read_columns, 0, number};
    number -= read_blocks_;
    // Every round but the last is full.
    const std::int64_t full = round_tasks(0);
    const std::int64_t round = std::min(number / full, rounds_ - 1);
    number -= round * full;
    const std::int64_t sorts = round_responses(round);
    if (number < sorts) return {Kind::sort, round, number};
    return {Kind::sweep, round, number - sorts};
  }

  // Waits until what `task` needs is done; false, at once, once `failed`.
  bool wait_for_needs(const Task& task, const std::atomic<bool>& failed) const {
    switch (task.kind) {
      case Kind::read_columns:
        return true;
      case Kind::sort:
        return task.round < 2 ||
               wait(sweeps_done_[static_cast<std::size_t>(task.round - 2)],
                    round_sweeps(task.round - 2), failed);
      case Kind::sweep:
      default:
        return wait(read_done_, read_blocks_, failed) &&
               wait(sorts_done_[static_cast<std::size_t>(task.round)],
                    round_responses(task.round), failed);
    }
  }

  void done(const Task& task) {
    switch (task.kind) {
      case Kind::read_columns:
        read_done_.fetch_add(1, std::memory_order_release);
        break;
      case Kind::sort:
        sorts_done_[static_cast<std::size_t>(task.round)].fetch_add(1, std::memory_order_release);
        break;
      case Kind::sweep:
        sweeps_done_[static_cast<std::size_t>(task.round)].fetch_add(1,
                                                                     std::memory_order_release);
        break;
    }
  }

 private:
  std::int64_t round_sweeps(std::int64_t round) const {
    return (round_responses(round) + responses_per_sweep_ - 1) / responses_per_sweep_ *
           column_blocks_;
  }
  std::int64_t round_tasks(std::int64_t round) const {
    return round_responses(round) + round_sweeps(round);
  }

  // The tasks waited for are short (a sort, a block of sweeps) and already
  // running, so the wait yields rather than sleeps.
  static bool wait(const std::atomic<std::int64_t>& done, std::int64_t target,
                   const std::atomic<bool>& failed) {
    while (done.load(std::memory_order_acquire) < target) {
      if (failed.load(std::memory_order_relaxed)) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::int64_t read_blocks_;
  std::int64_t response_count_;
  std::int64_t round_size_;
  std::int64_t responses_per_sweep_;
  std::int64_t column_blocks_;
  std::int64_t rounds_;
  std::atomic<std::int64_t> read_done_{0};
  std::unique_ptr<std::atomic<std::int64_t>[]> sorts_done_;
  std::unique_ptr<std::atomic<std::int64_t>[]> sweeps_done_;
};

}  // namespace brismolt

#endif
