#include "trend_screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <stdexcept>

#include "screen/analytic_pair_test.h"
#include "screen/block_runner.h"
#include "screen/group_columns.h"
#include "screen/normal_p_value.h"
#include "screen/pair_sweep.h"
#include "screen/sorted_response.h"

namespace brismolt {

namespace {

// The responses are screened in rounds of kResponsesPerBlock for each
// thread: the threads first sort the round's responses, each once, then
// share its blocks. A block is a few of the round's responses against a run
// of group columns, swept column by column, so that each column's labels are
// read from memory once for all of the block's responses: about 2^16 labels
// (256 kB, which stay in cache), at most 256 columns, at least one. A round
// holds O(n) memory for each thread.
constexpr std::int32_t kResponsesPerBlock = 8;
constexpr std::int64_t kLabelsPerBlock = std::int64_t{1} << 16;
constexpr std::int64_t kMostColumnsPerBlock = 256;

struct ScreenPlan {
  GroupColumns group_columns;
  bool integer_weights;
  std::int32_t columns_per_block;
  std::int64_t column_blocks;
};

ScreenPlan plan_screen(const ScreenColumns& columns, const ScreenOptions& options) {
  if (columns.n < 0 || columns.response_count < 0 || columns.group_count < 0) {
    throw std::invalid_argument("negative dimensions");
  }
  check_screen_weights(columns);
  if (columns.analytic_weights && options.correct && !equal_positive_weights(columns)) {
    throw std::invalid_argument("the continuity correction needs analytic weights that "
                                "are all equal");
  }
  ScreenPlan plan{GroupColumns(columns, options.threads, options.poll),
                  integer_weight_sums(columns), 0, 0};
  plan.columns_per_block = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      kLabelsPerBlock / std::max<std::int64_t>(columns.n, 1), 1, kMostColumnsPerBlock));
  plan.column_blocks =
      (columns.group_count + plan.columns_per_block - 1) / plan.columns_per_block;
  return plan;
}

// The responses of a round, sorted: sorted[k] is response first + k.
struct ScreenRound {
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::vector<SortedResponse> sorted;

  // The number of blocks of the round's responses against all columns.
  std::int64_t blocks(const ScreenPlan& plan) const {
    return (count + kResponsesPerBlock - 1) / kResponsesPerBlock * plan.column_blocks;
  }
};

// A thread's state in a round: the sweep's buffers. run(block, emit) calls
// emit(response, group, test) for each test of the round's block.
class ScreenWorker {
 public:
  ScreenWorker(const ScreenColumns& columns, const ScreenPlan& plan,
               const ScreenOptions& options, const ScreenRound& round)
      : columns_(columns), plan_(plan), round_(round), correct_(options.correct),
        alternative_(options.alternative), sweep_(plan.integer_weights),
        analytic_weights_(columns.analytic_weights && columns.weights != nullptr) {}

  template <typename Emit>
  void run(std::int64_t block, Emit&& emit) {
    const std::int64_t first_response = (block / plan_.column_blocks) * kResponsesPerBlock;
    const auto responses = static_cast<std::int32_t>(
        std::min<std::int64_t>(kResponsesPerBlock, round_.count - first_response));
    const std::int64_t first = (block % plan_.column_blocks) * plan_.columns_per_block;
    const std::int64_t last =
        std::min<std::int64_t>(first + plan_.columns_per_block, columns_.group_count);
    for (std::int64_t group = first; group < last; ++group) {
      const GroupColumn& column = plan_.group_columns[group];
      for (std::int32_t k = 0; k < responses; ++k) {
        const SortedResponse& sorted =
            round_.sorted[static_cast<std::size_t>(first_response + k)];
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
  const ScreenRound& round_;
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

// Runs the rounds: make_run(round) gives a thread's callable run(block) for
// the blocks of `round`.
template <typename MakeRun>
void run_rounds(const ScreenColumns& columns, const ScreenOptions& options,
                const ScreenPlan& plan, MakeRun&& make_run) {
  const std::int32_t threads = std::max(options.threads, 1);
  const std::int32_t round_size = static_cast<std::int32_t>(std::min<std::int64_t>(
      std::int64_t{kResponsesPerBlock} * threads, columns.response_count));
  ScreenRound round;
  round.sorted.resize(static_cast<std::size_t>(round_size));
  for (std::int32_t first = 0; first < columns.response_count; first += round_size) {
    round.first = first;
    round.count = std::min(round_size, columns.response_count - first);
    run_blocks(round.count, threads, options.poll, [&] {
      return [&](std::int64_t k) {
        round.sorted[static_cast<std::size_t>(k)].sort(
            columns, static_cast<std::int32_t>(round.first + k));
      };
    });
    run_blocks(round.blocks(plan), threads, options.poll,
               [&] { return make_run(static_cast<const ScreenRound&>(round)); });
  }
}

}  // namespace

void screen_all_tests(const ScreenColumns& columns, const ScreenOptions& options,
                      ScreenTest* tests) {
  const ScreenPlan plan = plan_screen(columns, options);
  const std::size_t group_count = static_cast<std::size_t>(columns.group_count);
  run_rounds(columns, options, plan, [&](const ScreenRound& round) {
    return [worker = ScreenWorker(columns, plan, options, round), tests,
            group_count](std::int64_t block) mutable {
      worker.run(block, [&](std::int32_t response, std::int32_t group,
                            const ScreenTest& test) {
        tests[static_cast<std::size_t>(response) * group_count +
              static_cast<std::size_t>(group)] = test;
      });
    };
  });
}

TopTests screen_top_tests(const ScreenColumns& columns,
                                         const ScreenOptions& options,
                                         ScreenOrder order, std::int32_t top) {
  const ScreenPlan plan = plan_screen(columns, options);
  if (top <= 0) return {};
  const std::size_t kept = static_cast<std::size_t>(std::min(top, columns.group_count));
  // Each response's best tests so far, a heap with the worst at the front.
  std::vector<std::vector<RankedTest>> best(static_cast<std::size_t>(columns.response_count));
  std::mutex best_mutex;
  std::int64_t tests_with_z = 0;
  const RanksBefore before{order};
  run_rounds(columns, options, plan, [&](const ScreenRound& round) {
    return [worker = ScreenWorker(columns, plan, options, round),
            block_tests = std::vector<RankedTest>(), &best, &best_mutex, &tests_with_z,
            before, kept](std::int64_t block) mutable {
      block_tests.clear();
      worker.run(block, [&](std::int32_t response, std::int32_t group,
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
