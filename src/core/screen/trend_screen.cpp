#include "trend_screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <stdexcept>

#include "screen/block_runner.h"
#include "screen/pair_sweep.h"
#include "screen/sorted_response.h"

namespace brismolt {

namespace {

// A block is one response against a run of group columns: about 2^18 rows
// swept (a millisecond or so), at most 64 columns, at least one.
constexpr std::int64_t kRowsPerBlock = std::int64_t{1} << 18;
constexpr std::int64_t kMostColumnsPerBlock = 64;

struct ScreenPlan {
  std::vector<GroupColumn> group_columns;
  bool integer_weights;
  std::int32_t columns_per_block;
  std::int64_t blocks_per_response;
  std::int64_t blocks;
};

ScreenPlan plan_screen(const ScreenColumns& columns) {
  if (columns.n < 0 || columns.response_count < 0 || columns.group_count < 0) {
    throw std::invalid_argument("negative dimensions");
  }
  check_screen_weights(columns);
  ScreenPlan plan;
  plan.group_columns.reserve(static_cast<std::size_t>(columns.group_count));
  for (std::int32_t group = 0; group < columns.group_count; ++group) {
    plan.group_columns.push_back(group_column(columns, group));
  }
  plan.integer_weights = integer_weight_sums(columns);
  plan.columns_per_block = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      kRowsPerBlock / std::max<std::int64_t>(columns.n, 1), 1, kMostColumnsPerBlock));
  plan.blocks_per_response =
      (columns.group_count + plan.columns_per_block - 1) / plan.columns_per_block;
  plan.blocks = plan.blocks_per_response * columns.response_count;
  return plan;
}

// A thread's state: the response it last sorted and the sweep's buffers.
// run(block, emit) calls emit(response, group, test) for each test of the
// block.
class ScreenWorker {
 public:
  ScreenWorker(const ScreenColumns& columns, const ScreenPlan& plan, bool correct)
      : columns_(columns), plan_(plan), correct_(correct), sweep_(plan.integer_weights) {}

  template <typename Emit>
  void run(std::int64_t block, Emit&& emit) {
    const auto response = static_cast<std::int32_t>(block / plan_.blocks_per_response);
    const std::int64_t first =
        (block % plan_.blocks_per_response) * plan_.columns_per_block;
    const std::int64_t last =
        std::min<std::int64_t>(first + plan_.columns_per_block, columns_.group_count);
    sorted_.sort(columns_, response);
    for (std::int64_t group = first; group < last; ++group) {
      emit(response, static_cast<std::int32_t>(group),
           sweep_.test(columns_, sorted_, plan_.group_columns[static_cast<std::size_t>(group)],
                       correct_));
    }
  }

 private:
  const ScreenColumns& columns_;
  const ScreenPlan& plan_;
  bool correct_;
  SortedResponse sorted_;
  PairSweep sweep_;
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

}  // namespace

void screen_all_tests(const ScreenColumns& columns, const ScreenOptions& options,
                      ScreenTest* tests) {
  const ScreenPlan plan = plan_screen(columns);
  const std::size_t group_count = static_cast<std::size_t>(columns.group_count);
  run_blocks(plan.blocks, options.threads, options.poll, [&] {
    return [worker = ScreenWorker(columns, plan, options.correct), tests,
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
  const ScreenPlan plan = plan_screen(columns);
  if (top <= 0) return {};
  const std::size_t kept = static_cast<std::size_t>(std::min(top, columns.group_count));
  // Each response's best tests so far, a heap with the worst at the front.
  std::vector<std::vector<RankedTest>> best(static_cast<std::size_t>(columns.response_count));
  std::mutex best_mutex;
  std::int64_t tests_with_z = 0;
  const RanksBefore before{order};
  run_blocks(plan.blocks, options.threads, options.poll, [&] {
    return [worker = ScreenWorker(columns, plan, options.correct),
            block_tests = std::vector<RankedTest>(), &best, &best_mutex, &tests_with_z,
            before, kept](std::int64_t block) mutable {
      block_tests.clear();
      worker.run(block, [&](std::int32_t response, std::int32_t group,
                            const ScreenTest& test) {
        block_tests.push_back({response, group, test});
      });
      if (block_tests.empty()) return;
      const std::lock_guard<std::mutex> lock(best_mutex);
      std::vector<RankedTest>& heap = best[static_cast<std::size_t>(block_tests[0].response)];
      for (const RankedTest& test : block_tests) {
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
