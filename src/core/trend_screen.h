// The trend test of every response column against every group column, as
// the R function brismolt_test() computes it for one pair with the normal
// approximation: the same S to the last bit and the same null moments,
// computed natively and, if asked, on several threads.
#ifndef BRISMOLT_TREND_SCREEN_H
#define BRISMOLT_TREND_SCREEN_H

#include <cstdint>
#include <limits>
#include <vector>

#include "common/interrupt_poll.h"
#include "null_moments.h"

namespace brismolt {

// R's missing integer.
constexpr std::int32_t kMissingGroup = std::numeric_limits<std::int32_t>::min();

// Column-major n x response_count responses (NaN is missing) and n x
// group_count group labels (kMissingGroup is missing; a column's groups are
// its distinct labels in increasing order), with one weight per row (NaN is
// missing; all others finite and non-negative) or none (all one).
// A test uses the rows where the response, the label and the weight are all
// present. Analytic weights that are not all equal rule out the continuity
// correction.
struct ScreenColumns {
  std::int32_t n = 0;
  std::int32_t response_count = 0;
  const double* responses = nullptr;
  std::int32_t group_count = 0;
  const std::int32_t* groups = nullptr;
  const double* weights = nullptr;
  // Each row one observation with its own weight (brismolt_test()'s
  // weight_type = "analytic"), not that many identical ones.
  bool analytic_weights = false;
};

enum class ScreenOutcome : std::int32_t {
  tested = 0,
  // All responses tied, or too little weight: z is NaN.
  no_variance = 1,
  // Positive weight in fewer than two groups: no test (all fields NaN).
  single_group = 2,
};

struct ScreenTest {
  double statistic;
  // S over the weight of the between-group pairs.
  double estimate;
  // (S - E) / sqrt(V); with `correct`, S - E is first moved half a unit
  // towards the null in the direction that makes the alternative's p-value
  // larger (two-sided: |S - E| less 1/2, not below 0).
  double z;
  ScreenOutcome outcome;
  // z's p-value under the alternative (NaN when z is), with R's pnorm()'s
  // bits.
  double p_value = std::numeric_limits<double>::quiet_NaN();
};

// Which tests come first: the smallest p-value of the two-sided test (the
// largest |z|), of the increasing one (the largest z), of the decreasing one
// (the smallest z). Tests without a z come last, then by group column.
using ScreenOrder = TrendAlternative;

struct ScreenOptions {
  bool correct = false;
  // The alternative whose p-value the continuity correction enlarges.
  ScreenOrder alternative = ScreenOrder::two_sided;
  // Worker threads; 1 runs in the calling thread.
  std::int32_t threads = 1;
  // Called from the calling thread only, about ten times a second.
  InterruptPoll poll = nullptr;
};

// Where every test goes, field by field: test response * group_count +
// group at that element of each array, so that the threads write a
// caller's result columns in place.
struct ScreenTestColumns {
  double* statistic = nullptr;
  double* estimate = nullptr;
  double* z = nullptr;
  double* p_value = nullptr;
  // The ScreenOutcome.
  std::int32_t* outcome = nullptr;
  // Unless null, each test's response and group column, numbered from
  // first_number.
  std::int32_t* response = nullptr;
  std::int32_t* group = nullptr;
  std::int32_t first_number = 0;
  // The four numbers of a pair that is no test (ScreenOutcome::single_group).
  double no_test = std::numeric_limits<double>::quiet_NaN();
};

// Every test, written by the threads in place; returns the number of tests
// with a z. The result does not depend on the number of threads. Throws
// std::invalid_argument for columns that break the rules above,
// std::bad_alloc when memory runs out, and whatever the poll throws (after
// stopping the workers).
std::int64_t screen_all_tests(const ScreenColumns& columns, const ScreenOptions& options,
                      const ScreenTestColumns& tests);


struct RankedTest {
  std::int32_t response;
  std::int32_t group;
  ScreenTest test;
};

struct TopTests {
  // For each response in turn, its first tests in the order above.
  std::vector<RankedTest> tests;
  // The number of tests with a z among all of them, kept or not.
  std::int64_t tests_with_z = 0;
};

// Each response's `top` first tests (all of them when it has fewer),
// holding no more than that many per response at any time.
TopTests screen_top_tests(const ScreenColumns& columns,
                                         const ScreenOptions& options,
                                         ScreenOrder order, std::int32_t top);

}  // namespace brismolt

#endif
