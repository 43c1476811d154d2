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

// The shape of a screen's work: responses sorted in rounds of round_size,
// each round's responses swept in runs of run_size against blocks of
// column_block_size group columns, the group columns read in those same
// blocks first.
struct ScreenShape {
  std::int64_t response_count;
  std::int64_t group_count;
  std::int64_t round_size;
  std::int64_t run_size;
  std::int64_t column_block_size;
  // The threads, which decide how much of the end of the work is cut finer.
  std::int64_t threads;
};

// First the blocks of group columns to read, then round after round of
// responses: the sorts of the round's responses, then the sweeps of the
// round's runs of responses, each against each block of columns. A task
// needs tasks numbered before it only: a sweep, the reading of its block of
// columns and the sorts of its run; a sort, the sweeps of the run of the
// round two before whose sorted response it overwrites (two rounds are
// held). A thread that takes a task waits for what it needs, which other
// threads are running. The last sweeps are cut in pieces (their block's
// columns, or the run's responses where the block has fewer columns than
// pieces), so that the threads finish together.
class ScreenTasks {
 public:
  enum class Kind { read_columns, sort, sweep };
  struct Task {
    Kind kind;
    std::int64_t round;
    // The block of columns read, or the response sorted (within its round).
    std::int64_t index;
    // A sweep's responses (within its round) and group columns, [first,
    // last) each, and its run and block of columns.
    std::int64_t first_response, last_response;
    std::int64_t first_group, last_group;
    std::int64_t run, column_block;
  };

  explicit ScreenTasks(const ScreenShape& shape)
      : shape_(shape),
        column_blocks_((shape.group_count + shape.column_block_size - 1) /
                       shape.column_block_size),
        rounds_(shape.round_size > 0
                    ? (shape.response_count + shape.round_size - 1) / shape.round_size
                    : 0),
        runs_per_round_(shape.run_size > 0
                            ? (shape.round_size + shape.run_size - 1) / shape.run_size
                            : 0),
        read_done_(new std::atomic<std::int64_t>[static_cast<std::size_t>(column_blocks_)]),
        sorts_done_(counters(rounds_ * runs_per_round_)),
        sweeps_done_(counters(rounds_ * runs_per_round_)) {
    for (std::int64_t block = 0; block < column_blocks_; ++block) {
      read_done_[static_cast<std::size_t>(block)] = 0;
    }
    const std::int64_t last_units = rounds_ > 0 ? round_units(rounds_ - 1) : 0;
    cut_units_ = std::min(last_units, 2 * shape.threads);
  }

  std::int64_t count() const {
    std::int64_t tasks = column_blocks_;
    for (std::int64_t round = 0; round < rounds_; ++round) {
      tasks += round_responses(round) + round_sweeps(round);
    }
    return tasks;
  }

  // The responses of a round.
  std::int64_t round_responses(std::int64_t round) const {
    return std::min(shape_.round_size, shape_.response_count - round * shape_.round_size);
  }

  Task task(std::int64_t number) const {
    if (number < column_blocks_) return {Kind::read_columns, 0, number, 0, 0, 0, 0, 0, 0};
    number -= column_blocks_;
    // Every round but the last is full.
    const std::int64_t full = round_responses(0) + round_sweeps(0);
    const std::int64_t round = std::min(number / full, rounds_ - 1);
    number -= round * full;
    const std::int64_t sorts = round_responses(round);
    if (number < sorts) return {Kind::sort, round, number, 0, 0, 0, 0, 0, 0};
    return sweep(round, number - sorts);
  }

  // Waits until what `task` needs is done; false, at once, once `failed`.
  bool wait_for_needs(const Task& task, const std::atomic<bool>& failed) const {
    switch (task.kind) {
      case Kind::read_columns:
        return true;
      case Kind::sort: {
        if (task.round < 2) return true;
        const std::int64_t run = task.index / shape_.run_size;
        return wait(sweeps_done_[run_slot(task.round - 2, run)], column_blocks_, failed);
      }
      case Kind::sweep:
      default:
        return wait(read_done_[static_cast<std::size_t>(task.column_block)], 1, failed) &&
               wait(sorts_done_[run_slot(task.round, task.run)],
                    run_responses(task.round, task.run), failed);
    }
  }

  void done(const Task& task) {
    switch (task.kind) {
      case Kind::read_columns:
        read_done_[static_cast<std::size_t>(task.index)].store(1, std::memory_order_release);
        break;
      case Kind::sort:
        sorts_done_[run_slot(task.round, task.index / shape_.run_size)].fetch_add(
            1, std::memory_order_release);
        break;
      case Kind::sweep:
        sweeps_done_[run_slot(task.round, task.run)].fetch_add(1, std::memory_order_release);
        break;
    }
  }

 private:
  // Pieces a cut sweep is split into.
  static constexpr std::int64_t kPieces = 4;

  static std::unique_ptr<std::atomic<std::int64_t>[]> counters(std::int64_t count) {
    std::unique_ptr<std::atomic<std::int64_t>[]> made(
        new std::atomic<std::int64_t>[static_cast<std::size_t>(count)]);
    for (std::int64_t k = 0; k < count; ++k) made[static_cast<std::size_t>(k)] = 0;
    return made;
  }

  std::size_t run_slot(std::int64_t round, std::int64_t run) const {
    return static_cast<std::size_t>(round * runs_per_round_ + run);
  }
  std::int64_t round_runs(std::int64_t round) const {
    return (round_responses(round) + shape_.run_size - 1) / shape_.run_size;
  }
  std::int64_t run_responses(std::int64_t round, std::int64_t run) const {
    return std::min(shape_.run_size, round_responses(round) - run * shape_.run_size);
  }
  // A run against a block of columns.
  std::int64_t round_units(std::int64_t round) const {
    return round_runs(round) * column_blocks_;
  }
  std::int64_t round_sweeps(std::int64_t round) const {
    const std::int64_t units = round_units(round);
    return round == rounds_ - 1 ? units + cut_units_ * (kPieces - 1) : units;
  }

  Task sweep(std::int64_t round, std::int64_t index) const {
    const std::int64_t whole = round == rounds_ - 1 ? round_units(round) - cut_units_
                                                    : round_units(round);
    const std::int64_t unit = index < whole ? index : whole + (index - whole) / kPieces;
    Task task{Kind::sweep, round, index, 0, 0, 0, 0, unit / column_blocks_,
              unit % column_blocks_};
    task.first_response = task.run * shape_.run_size;
    task.last_response = task.first_response + run_responses(round, task.run);
    task.first_group = task.column_block * shape_.column_block_size;
    task.last_group =
        std::min(task.first_group + shape_.column_block_size, shape_.group_count);
    if (index >= whole) {
      const std::int64_t piece = (index - whole) % kPieces;
      const bool by_columns = task.last_group - task.first_group >= kPieces;
      std::int64_t& first = by_columns ? task.first_group : task.first_response;
      std::int64_t& last = by_columns ? task.last_group : task.last_response;
      const std::int64_t length = last - first;
      last = first + length * (piece + 1) / kPieces;
      first += length * piece / kPieces;
    }
    return task;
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

  ScreenShape shape_;
  std::int64_t column_blocks_;
  std::int64_t rounds_;
  std::int64_t runs_per_round_;
  // The sweeps of the last round cut in pieces.
  std::int64_t cut_units_ = 0;
  std::unique_ptr<std::atomic<std::int64_t>[]> read_done_;
  std::unique_ptr<std::atomic<std::int64_t>[]> sorts_done_;
  std::unique_ptr<std::atomic<std::int64_t>[]> sweeps_done_;
};

}  // namespace brismolt

#endif
