#include "trend_screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <stdexcept>

#include "common/prefetch.h"
#include "screen/analytic_pair_test.h"
#include "common/block_runner.h"
#include "screen/group_columns.h"
#include "null_moments.h"
#include "screen/pair_sweep.h"
#include "screen/screen_tasks.h"
#include "screen/sorted_response.h"

namespace brismolt {

namespace {

// The responses are screened in rounds of kResponsesPerBlock for each
// thread: the threads first sort the round's responses, each once, then
// share its blocks. A block is a few of the round's responses against a run
// of group columns, swept column by column, so that each column's labels are
// read from memory once for all of the block's responses: about 2^16 labels
// (256 kB, which stay in cache), at most 256 columns, at least one. Two
// rounds are held, O(n) memory for each thread. One set of threads runs it
// all (see screen_tasks.h).
// With many more runs of responses than threads, each task instead sorts a
// run into its thread's own buffers and sweeps it against every column:
// the threads then never wait for one another, where waiting for the
// round's sorts left them idle (a screen of 20000 responses against one
// grouping ran slower on 8 threads than on one), and the last task is a
// small part of each thread's share.
constexpr std::int32_t kResponsesPerBlock = 8;
constexpr std::int64_t kRunsPerThreadForOwnSorts = 16;
constexpr std::int64_t kLabelsPerBlock = std::int64_t{1} << 16;
constexpr std::int64_t kMostColumnsPerBlock = 256;

struct ScreenPlan {
  std::int32_t columns_per_block;
  GroupColumns group_columns;
  bool integer_weights;
};

std::int32_t columns_per_block(const ScreenColumns& columns) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      kLabelsPerBlock / std::max<std::int64_t>(columns.n, 1), 1, kMostColumnsPerBlock));
}

ScreenPlan plan_screen(const ScreenColumns& columns, const ScreenOptions& options) {
  if (columns.n < 0 || columns.response_count < 0 || columns.group_count < 0) {
    throw std::invalid_argument("negative dimensions");
  }
  check_screen_weights(columns);
  if (columns.analytic_weights && options.correct && !equal_positive_weights(columns)) {
    throw std::invalid_argument("the continuity correction needs analytic weights that "
                                "are all equal");
  }
  const std::int32_t block = columns_per_block(columns);
  return ScreenPlan{block, GroupColumns(columns, block), integer_weight_sums(columns)};
}

// The responses of a round, sorted.
struct ScreenRound {
  std::vector<SortedResponse> sorted;
};

// A thread's state: the sweep's buffers. run(round, task, emit) calls
// emit(response, group, test) for each test of the round's sweep task.
class ScreenWorker {
 public:
  ScreenWorker(const ScreenColumns& columns, const ScreenPlan& plan,
               const ScreenOptions& options)
      : columns_(columns), plan_(plan), correct_(options.correct),
        alternative_(options.alternative), sweep_(plan.integer_weights),
        analytic_weights_(columns.analytic_weights && columns.weights != nullptr) {}

  template <typename Emit>
  void run(const ScreenRound& round, const ScreenTasks::Task& task, Emit&& emit) {
    const std::int64_t last = task.last_group;
    for (std::int64_t group = task.first_group; group < last; ++group) {
      const GroupColumn& column = plan_.group_columns[group];
      // The sweeps read a column's labels in the order of a response's
      // sort, which the hardware cannot foresee; fetched while this column
      // is swept, the next one's labels are in cache when its sweeps begin
      // (a screen of 1000 rows takes about a tenth less time).
      if (group + 1 < last) {
        prefetch_for_reading(plan_.group_columns[group + 1].labels,
                             static_cast<std::size_t>(columns_.n) * sizeof(std::int32_t));
      }
      for (std::int64_t k = task.first_response; k < task.last_response; ++k) {
        const SortedResponse& sorted = round.sorted[static_cast<std::size_t>(k)];
        ScreenTest test = analytic_weights_
                              ? analytic_.test(columns_, sorted, column, correct_, alternative_)
                              : sweep_.test(columns_, sorted, column, correct_, alternative_);
        test.p_value = normal_p_value(test.z, alternative_);
        emit(sorted.response(), static_cast<std::int32_t>(group), test);
      }
    }
  }

 private:
  const ScreenColumns& columns_;
  const ScreenPlan& plan_;
  bool correct_;
  ScreenOrder alternative_;
  PairSweep sweep_;
  // Without weights the two kinds of test are one.
  bool analytic_weights_;
  AnalyticPairTest analytic_;
};

// The key by which tests are ranked, smaller first; NaN for those without a
// z.
double order_key(const ScreenTest& test, ScreenOrder order) {
  switch (order) {
    case ScreenOrder::increasing:
      return -test.z;
    case ScreenOrder::decreasing:
      return test.z;
    case ScreenOrder::two_sided:
    default:
      return -std::fabs(test.z);
  }
}

struct RanksBefore {
  ScreenOrder order;
  bool operator()(const RankedTest& a, const RankedTest& b) const {
    const double key_a = order_key(a.test, order);
    const double key_b = order_key(b.test, order);
    const bool missing_a = std::isnan(key_a);
    const bool missing_b = std::isnan(key_b);
    if (missing_a != missing_b) return missing_b;
    if (!missing_a && key_a != key_b) return key_a < key_b;
    return a.group < b.group;
  }
};

// Runs the screen's tasks: make_worker() gives a thread's callable
// sweep(round, task) for the sweep tasks of a round.
template <typename MakeWorker>
void run_screen(const ScreenColumns& columns, const ScreenOptions& options, ScreenPlan& plan,
                MakeWorker&& make_worker) {
  const std::int64_t runs =
      (std::int64_t{columns.response_count} + kResponsesPerBlock - 1) / kResponsesPerBlock;
  const std::int64_t column_blocks =
      (std::int64_t{columns.group_count} + plan.columns_per_block - 1) / plan.columns_per_block;
  const std::int32_t threads = usable_threads(
      options.threads, std::max<std::int64_t>(columns.response_count, runs * column_blocks));
  if (runs >= kRunsPerThreadForOwnSorts * threads) {
    run_blocks(column_blocks, threads, options.poll, [&] {
      return [&](std::int64_t block) { plan.group_columns.read(block); };
    });
    run_blocks(runs, threads, options.poll, [&] {
      ScreenRound own;
      own.sorted.resize(kResponsesPerBlock);
      return [&, sweep = make_worker(), own = std::move(own)](std::int64_t run) mutable {
        const std::int64_t first = run * kResponsesPerBlock;
        const std::int64_t count = std::min<std::int64_t>(
            kResponsesPerBlock, columns.response_count - first);
        for (std::int64_t k = 0; k < count; ++k) {
          own.sorted[static_cast<std::size_t>(k)].sort(
              columns, static_cast<std::int32_t>(first + k));
        }
        ScreenTasks::Task task{ScreenTasks::Kind::sweep, 0, 0, 0, count, 0,
                               columns.group_count, run, 0};
        sweep(static_cast<const ScreenRound&>(own), task);
      };
    });
    return;
  }
  const ScreenShape shape{columns.response_count,
                          columns.group_count,
                          std::min<std::int64_t>(std::int64_t{kResponsesPerBlock} * threads,
                                                 columns.response_count),
                          kResponsesPerBlock,
                          plan.columns_per_block,
                          threads};
  ScreenRound rounds[2];
  for (ScreenRound& round : rounds) {
    round.sorted.resize(static_cast<std::size_t>(shape.round_size));
  }
  ScreenTasks tasks(shape);
  std::atomic<bool> failed{false};
  run_blocks(tasks.count(), threads, options.poll, [&] {
    return [&, sweep = make_worker()](std::int64_t number) mutable {
      const ScreenTasks::Task task = tasks.task(number);
      if (!tasks.wait_for_needs(task, failed)) return;
      ScreenRound& round = rounds[task.round % 2];
      try {
        switch (task.kind) {
          case ScreenTasks::Kind::read_columns:
            plan.group_columns.read(task.index);
            break;
          case ScreenTasks::Kind::sort:
            round.sorted[static_cast<std::size_t>(task.index)].sort(
                columns, static_cast<std::int32_t>(task.round * shape.round_size + task.index));
            break;
          case ScreenTasks::Kind::sweep:
            sweep(static_cast<const ScreenRound&>(round), task);
            break;
        }
      } catch (...) {
        failed = true;
        throw;
      }
      tasks.done(task);
    };
  });
}

}  // namespace

std::int64_t screen_all_tests(const ScreenColumns& columns, const ScreenOptions& options,
                              const ScreenTestColumns& tests) {
  ScreenPlan plan = plan_screen(columns, options);
  const std::size_t group_count = static_cast<std::size_t>(columns.group_count);
  std::atomic<std::int64_t> tests_with_z{0};
  run_screen(columns, options, plan, [&] {
    return [worker = ScreenWorker(columns, plan, options), &tests, &tests_with_z,
            group_count](const ScreenRound& round, const ScreenTasks::Task& task) mutable {
      std::int64_t with_z = 0;
      worker.run(round, task, [&](std::int32_t response, std::int32_t group,
                                  const ScreenTest& test) {
        const std::size_t at =
            static_cast<std::size_t>(response) * group_count + static_cast<std::size_t>(group);
        const bool no_test = test.outcome == ScreenOutcome::single_group;
        tests.statistic[at] = no_test ? tests.no_test : test.statistic;
        tests.estimate[at] = no_test ? tests.no_test : test.estimate;
        tests.z[at] = no_test ? tests.no_test : test.z;
        tests.p_value[at] = no_test ? tests.no_test : test.p_value;
        tests.outcome[at] = static_cast<std::int32_t>(test.outcome);
        if (tests.response != nullptr) {
          tests.response[at] = response + tests.first_number;
          tests.group[at] = group + tests.first_number;
        }
        with_z += !std::isnan(test.z);
      });
      tests_with_z.fetch_add(with_z, std::memory_order_relaxed);
    };
  });
  return tests_with_z;
}

TopTests screen_top_tests(const ScreenColumns& columns,
                                         const ScreenOptions& options,
                                         ScreenOrder order, std::int32_t top) {
  ScreenPlan plan = plan_screen(columns, options);
  if (top <= 0) return {};
  const std::size_t kept = static_cast<std::size_t>(std::min(top, columns.group_count));
  // Each response's best tests so far, a heap with the worst at the front.
  std::vector<std::vector<RankedTest>> best(static_cast<std::size_t>(columns.response_count));
  std::mutex best_mutex;
  std::int64_t tests_with_z = 0;
  const RanksBefore before{order};
  run_screen(columns, options, plan, [&] {
    return [worker = ScreenWorker(columns, plan, options),
            block_tests = std::vector<RankedTest>(), &best, &best_mutex, &tests_with_z,
            before, kept](const ScreenRound& round, const ScreenTasks::Task& task) mutable {
      block_tests.clear();
      worker.run(round, task, [&](std::int32_t response, std::int32_t group,
                            const ScreenTest& test) {
        block_tests.push_back({response, group, test});
      });
      const std::lock_guard<std::mutex> lock(best_mutex);
      for (const RankedTest& test : block_tests) {
        std::vector<RankedTest>& heap = best[static_cast<std::size_t>(test.response)];
        if (!std::isnan(test.test.z)) ++tests_with_z;
        if (heap.size() < kept) {
          heap.push_back(test);
          std::push_heap(heap.begin(), heap.end(), before);
        } else if (before(test, heap.front())) {
          std::pop_heap(heap.begin(), heap.end(), before);
          heap.back() = test;
          std::push_heap(heap.begin(), heap.end(), before);
        }
      }
    };
  });
  TopTests ranked;
  ranked.tests_with_z = tests_with_z;
  ranked.tests.reserve(kept * best.size());
  for (std::vector<RankedTest>& heap : best) {
    std::sort_heap(heap.begin(), heap.end(), before);
    ranked.tests.insert(ranked.tests.end(), heap.begin(), heap.end());
    std::vector<RankedTest>().swap(heap);
  }
  return ranked;
}

}  // namespace brismolt
