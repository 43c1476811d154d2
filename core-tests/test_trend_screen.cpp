/*
 * Checks the screening functions against slow reference results computed from the rows, and
 * against their own results under other thread counts, weight forms and labels. random_screen()
 * fills a Screen, columns() lends its storage to the library, and screened() returns one
 * ScreenTest per response and group column, with test (r, g) at r * group_count + g. Comparisons
 * with a reference go through near(), with a tolerance, because the two sides round differently.
 * Comparisons between two runs go through same_test(), bit by bit. The generators have fixed
 * seeds, so adding or reordering a draw changes the data that follow it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "naive_pair_statistic.h"
#include "random_cases.h"
#include "trend_screen.h"

namespace {

using brismolt::kMissingGroup;
using brismolt::ScreenOrder;
using brismolt::ScreenOutcome;
using brismolt::ScreenTest;

const double nan = std::numeric_limits<double>::quiet_NaN();

// A screen's columns with the storage behind them.
struct Screen {
  // Rows per column; must be positive, since the column counts divide by it. Responses and groups
  // are stored column after column, so row k of column c is at c * n + k, while the weights are a
  // single column shared by every pair.
  std::int32_t n;
  std::vector<double> responses;
  std::vector<std::int32_t> groups;
  std::vector<double> weights;  // empty: unweighted

  std::int32_t response_count() const {
    return static_cast<std::int32_t>(responses.size()) / n;
  }
  std::int32_t group_count() const { return static_cast<std::int32_t>(groups.size()) / n; }

  // The result points into this Screen's vectors. The Screen must outlive it, and after a change
  // to the vectors columns() has to be called again.
  brismolt::ScreenColumns columns() const {
    brismolt::ScreenColumns c;
    c.n = n;
    c.response_count = response_count();
    c.responses = responses.data();
    c.group_count = group_count();
    c.groups = groups.data();
    // A null pointer is what marks the screen as unweighted; a vector of ones is still passed as
    // weights.
    c.weights = weights.empty() ? nullptr : weights.data();
    return c;
  }
};

// The test from its definition: the rows of the pair, the pair loop, and the
// moments with plain double sums.
ScreenTest naive_test(const Screen& s, std::int32_t response, std::int32_t group,
                      bool correct, ScreenOrder alternative) {
  std::vector<double> values, weights;
  std::vector<std::int32_t> labels;
  for (std::int32_t k = 0; k < s.n; ++k) {
    const double value = s.responses[static_cast<std::size_t>(response * s.n + k)];
    const std::int32_t label = s.groups[static_cast<std::size_t>(group * s.n + k)];
    const double weight = s.weights.empty() ? 1.0 : s.weights[static_cast<std::size_t>(k)];
    // A row is dropped for this pair alone when its response, weight or label is missing. Rows of
    // weight zero stay in and add nothing to the totals, which is why groups and tie classes are
    // later counted by positive total.
    if (std::isnan(value) || std::isnan(weight) || label == kMissingGroup) continue;
    values.push_back(value);
    labels.push_back(label);
    weights.push_back(weight);
  }
  const double statistic = brismolt_test::naive_pair_statistic(values, labels, weights);
  std::vector<double> group_totals, tie_totals;
  std::vector<std::int32_t> seen_labels;
  std::vector<double> seen_values;
  double total = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    total += weights[k];
    // A linear search numbers the groups by first appearance. That order does not matter, because
    // the totals are used only in sums over all groups.
    std::size_t g = 0;
    while (g < seen_labels.size() && seen_labels[g] != labels[k]) ++g;
    if (g == seen_labels.size()) {
      seen_labels.push_back(labels[k]);
      group_totals.push_back(0);
    }
    group_totals[g] += weights[k];
    // Tie classes are built the same way, by exact equality of the responses.
    std::size_t t = 0;
    while (t < seen_values.size() && !(seen_values[t] == values[k])) ++t;
    if (t == seen_values.size()) {
      seen_values.push_back(values[k]);
      tie_totals.push_back(0);
    }
    tie_totals[t] += weights[k];
  }
  const auto sum = [](const std::vector<double>& totals, auto term) {
    double s = 0;
    for (double t : totals) s += term(t);
    return s;
  };
  // Zero at t = 1, so with unit weights an untied response or a group of one row takes nothing off
  // the variance.
  const auto cubic = [](double t) { return t * (t - 1) * (2 * t + 5); };
  const auto f3 = [](double t) { return t * (t - 1) * (t - 2); };
  const auto f2 = [](double t) { return t * (t - 1); };
  const auto square = [](double t) { return t * t; };
  const auto positive = [](double t) { return t > 0 ? 1.0 : 0.0; };
  // Groups whose rows all weigh zero do not count here, and a pair with no usable rows ends here
  // as well. The p-value is not set, as the comparison with this reference does not read it.
  if (sum(group_totals, positive) < 2) return {nan, nan, nan, ScreenOutcome::single_group};
  // The weight of pairs from different groups, the largest value the statistic can take.
  // Unit-weight groups of 2 and 3 give (25 - 4 - 9) / 2 = 6 = 2 * 3.
  const double pairs = (total * total - sum(group_totals, square)) / 2;
  // For untied unit-weight groups of 2 and 3 this is (300 - 18 - 66) / 72 = 3, the Mann-Whitney
  // variance 2 * 3 * 6 / 12. The two terms below are added only when both groups and ties
  // contribute.
  double variance = (cubic(total) - sum(group_totals, cubic) - sum(tie_totals, cubic)) / 72;
  // The guard avoids 0 / 0: with a total of 2, f3(total) is zero, and so is the numerator when the
  // groups weigh 1 each. The next term needs the same care at a total of 1.
  if (sum(group_totals, f3) * sum(tie_totals, f3) != 0) {
    variance += sum(group_totals, f3) * sum(tie_totals, f3) / (36 * f3(total));
  }
  if (sum(group_totals, f2) * sum(tie_totals, f2) != 0) {
    variance += sum(group_totals, f2) * sum(tie_totals, f2) / (8 * f2(total));
  }
  ScreenTest test{statistic, statistic / pairs, nan, ScreenOutcome::tested};
  // The statistic and estimate are still reported here; z alone stays NaN. Writing the test as
  // !(variance > 0) also catches a NaN variance.
  if (sum(tie_totals, positive) < 2 || !(variance > 0)) {
    test.outcome = ScreenOutcome::no_variance;
    return test;
  }
  // Under the null each pair from different groups is as likely to rise as to fall, so the mean is
  // half the pairs.
  double deviation = statistic - pairs / 2;
  if (correct) {
    // Half a unit towards the null, on the side that enlarges the p-value.
    if (alternative == ScreenOrder::increasing) {
      deviation -= 0.5;
    } else if (alternative == ScreenOrder::decreasing) {
      deviation += 0.5;
    } else {
      // Two-sided, the correction stops at zero instead of crossing it: -2 becomes -1.5, and 0.3
      // becomes 0. The one-sided branches above may change the sign, 0.3 becoming -0.2 for
      // increasing.
      deviation = std::copysign(std::fmax(std::fabs(deviation) - 0.5, 0.0), deviation);
    }
  }
  test.z = deviation / std::sqrt(variance);
  return test;
}

// screen_all_tests() into arrays of each field, read back as tests.
std::vector<ScreenTest> screened(const brismolt::ScreenColumns& columns,
                                 const brismolt::ScreenOptions& options) {
  // Each output array needs one slot per response and group column, as the screen writes through
  // bare pointers.
  const std::size_t count = static_cast<std::size_t>(columns.response_count) *
                            static_cast<std::size_t>(columns.group_count);
  std::vector<double> statistic(count), estimate(count), z(count), p_value(count);
  std::vector<std::int32_t> outcome(count);
  brismolt::ScreenTestColumns arrays;
  arrays.statistic = statistic.data();
  arrays.estimate = estimate.data();
  arrays.z = z.data();
  arrays.p_value = p_value.data();
  arrays.outcome = outcome.data();
  brismolt::screen_all_tests(columns, options, arrays);
  std::vector<ScreenTest> tests(count);
  for (std::size_t k = 0; k < count; ++k) {
    tests[k] = ScreenTest{statistic[k], estimate[k], z[k],
                          static_cast<ScreenOutcome>(outcome[k]), p_value[k]};
  }
  return tests;
}

std::vector<ScreenTest> all_tests(const Screen& s, std::int32_t threads, bool correct = false,
                                  ScreenOrder alternative = ScreenOrder::two_sided) {
  brismolt::ScreenOptions options;
  options.threads = threads;
  options.correct = correct;
  options.alternative = alternative;
  return screened(s.columns(), options);
}

// Two NaNs agree, a NaN and a number do not. With relative = 0 the comparison is exact but for
// differences up to 1e-300. Equal infinities do not pass, because their difference is NaN.
bool near(double a, double b, double relative) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= relative * std::fmax(std::fabs(a), std::fabs(b)) + 1e-300;
}

// Columns with missing values, constant and single-group columns, ties, and
// few or many groups (the listed sums and the tree).
Screen random_screen(std::mt19937_64& rng, std::int32_t n, std::int32_t responses,
                     std::int32_t group_columns, int weighting) {
  Screen s{n, {}, {}, {}};
  std::uniform_real_distribution<double> unit(0, 1);
  for (std::int32_t c = 0; c < responses; ++c) {
    // Odd columns take the values 0 to 3 and so are heavily tied; every fifth column is constant.
    // Callers ask for five responses to get all three kinds.
    const bool tied = c % 2 == 1;
    const bool constant = c % 5 == 4;
    for (std::int32_t k = 0; k < n; ++k) {
      double value = tied ? std::floor(unit(rng) * 4) : unit(rng) * 10 - 5;
      // Set before the missing values are drawn, so a constant column has gaps too.
      if (constant) value = 1.5;
      if (unit(rng) < 0.05) value = nan;
      s.responses.push_back(value);
    }
  }
  for (std::int32_t c = 0; c < group_columns; ++c) {
    // Column 2 of each four has up to n / 2 groups, column 3 a single group, the others up to
    // three. The max() keeps a span of 1 when n is 1.
    const std::int32_t span = c % 4 == 3 ? 1 : c % 4 == 2 ? std::max(1, n / 2) : 3;
    // Every third column starts at -7, so negative labels are covered as well.
    const std::int32_t lowest = c % 3 == 0 ? -7 : 0;
    const bool missing = c % 2 == 1;
    for (std::int32_t k = 0; k < n; ++k) {
      std::int32_t label = lowest + static_cast<std::int32_t>(unit(rng) * span);
      if (missing && unit(rng) < 0.1) label = kMissingGroup;
      s.groups.push_back(label);
    }
  }
  // Weighting 0 leaves the vector empty, 1 draws whole weights from 0 to 3, and 2 draws real
  // weights below 3. The last two include missing weights, and whole weights are often zero.
  if (weighting > 0) {
    for (std::int32_t k = 0; k < n; ++k) {
      double weight = weighting == 1 ? std::floor(unit(rng) * 4) : unit(rng) * 3;
      if (unit(rng) < 0.05) weight = nan;
      s.weights.push_back(weight);
    }
  }
  return s;
}

TEST(TrendScreen, EachTestIsTheSingleTest) {
  std::mt19937_64 rng(16);
  for (int weighting = 0; weighting < 3; ++weighting) {
    for (const std::int32_t n : {1, 2, 5, 40, 300}) {
      const Screen s = random_screen(rng, n, 5, 8, weighting);
      // The alternative matters to z only through the continuity correction, so the uncorrected
      // case is run once.
      for (const auto& [correct, alternative] :
           {std::pair{false, ScreenOrder::two_sided}, std::pair{true, ScreenOrder::two_sided},
            std::pair{true, ScreenOrder::increasing}, std::pair{true, ScreenOrder::decreasing}}) {
        const std::vector<ScreenTest> tests = all_tests(s, 1, correct, alternative);
        for (std::int32_t r = 0; r < s.response_count(); ++r) {
          for (std::int32_t g = 0; g < s.group_count(); ++g) {
            const ScreenTest& got = tests[static_cast<std::size_t>(r * s.group_count() + g)];
            const ScreenTest expected = naive_test(s, r, g, correct, alternative);
            const std::string where = "weighting " + std::to_string(weighting) + ", n " +
                                      std::to_string(n) + ", response " + std::to_string(r) +
                                      ", group " + std::to_string(g);
            // Fatal, unlike the checks below: the outcome decides which fields are NaN, so after a
            // mismatch the numbers say little.
            ASSERT_EQ(got.outcome, expected.outcome) << where;
            // Whole weights make the loop's sum exact; real ones are rounded
            // once in the screen and at every step in the loop.
            const double statistic_tolerance = weighting == 2 ? 1e-12 : 0;
            EXPECT_TRUE(near(got.statistic, expected.statistic, statistic_tolerance))
                << where << ": " << got.statistic << " vs " << expected.statistic;
            EXPECT_TRUE(near(got.estimate, expected.estimate, 1e-12)) << where;
            EXPECT_TRUE(near(got.z, expected.z, 1e-9)) << where;
          }
        }
      }
    }
  }
}

// Compares the p-value too, which the checks against the naive reference leave out. Plain == would
// not do for the numbers: z is NaN in untestable pairs, and NaN is unequal to itself.
bool same_test(const ScreenTest& a, const ScreenTest& b) {
  return brismolt_test::same_bits(a.statistic, b.statistic) &&
         brismolt_test::same_bits(a.estimate, b.estimate) &&
         brismolt_test::same_bits(a.z, b.z) && a.outcome == b.outcome &&
         brismolt_test::same_bits(a.p_value, b.p_value);
}

bool same_tests(const std::vector<ScreenTest>& a, const std::vector<ScreenTest>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!same_test(a[k], b[k])) return false;
  }
  return true;
}

// The run on one thread is the reference, and the others must match it to the last bit, since a
// tolerance would hide sums that depend on how the work is divided.
TEST(TrendScreen, ThreadCountChangesNothing) {
  std::mt19937_64 rng(7);
  // Enough columns for many blocks per response; enough responses for
  // rounds that reuse the sorted responses of earlier ones; the last sweeps
  // cut by columns, and by responses where there are too few columns; so
  // many responses that each thread sorts its own (on 2 threads); more
  // threads than there is work or cores.
  for (int weighting = 0; weighting < 3; ++weighting) {
    for (const auto& [n, responses, group_columns] :
         {std::tuple{2000, 3, 300}, std::tuple{300, 60, 40}, std::tuple{200, 70, 2},
          std::tuple{100, 300, 3}}) {
      const Screen s = random_screen(rng, n, responses, group_columns, weighting);
      const std::vector<ScreenTest> one = all_tests(s, 1);
      for (const std::int32_t threads : {2, 7, 256}) {
        EXPECT_TRUE(same_tests(one, all_tests(s, threads))) << threads << " threads";
      }
    }
  }
}

// Unit weights over untied responses take the packed counts; the same
// screen with every weight given as one takes the general sweep. Past 2^16
// rows the counts are folded chunk by chunk, at both lane widths.
TEST(TrendScreen, PackedCountsAreTheGeneralSweep) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  // Only 70000 lies past 2^16 = 65536.
  for (const std::int32_t n : {1, 300, 70000}) {
    Screen s{n, {}, {}, {}};
    // Two response columns of continuous draws, so that ties are practically absent.
    for (std::int32_t k = 0; k < 2 * n; ++k) {
      s.responses.push_back(unit(rng) < 0.01 ? nan : unit(rng));
    }
    // Twelve group columns in all: six spans, each with and without missing labels. Labels start
    // at 5 rather than 0, and a span of 1 gives single-group tests.
    for (const std::int32_t span : {1, 2, 3, 4, 5, 8}) {
      for (const bool missing : {false, true}) {
        for (std::int32_t k = 0; k < n; ++k) {
          const bool absent = missing && unit(rng) < 0.1;
          s.groups.push_back(absent ? kMissingGroup
                                    : 5 + static_cast<std::int32_t>(unit(rng) * span));
        }
      }
    }
    const std::vector<ScreenTest> packed = all_tests(s, 1);
    Screen weighted = s;
    // The ones change no sum, but they make columns() pass a weight pointer instead of null.
    weighted.weights.assign(static_cast<std::size_t>(n), 1.0);
    EXPECT_TRUE(same_tests(packed, all_tests(weighted, 1))) << "n " << n;
  }
}

TEST(TrendScreen, TopTestsAreTheBestOfAll) {
  std::mt19937_64 rng(3);
  const Screen s = random_screen(rng, 500, 4, 150, 1);
  const std::vector<ScreenTest> tests = all_tests(s, 1);
  for (const auto order : {brismolt::ScreenOrder::two_sided, brismolt::ScreenOrder::increasing,
                           brismolt::ScreenOrder::decreasing}) {
    // 1000 exceeds the 150 group columns, so that request must return all 150 for each response.
    for (const std::int32_t top : {1, 10, 150, 1000}) {
      brismolt::ScreenOptions options;
      const auto one_top = brismolt::screen_top_tests(s.columns(), options, order, top);
      options.threads = 7;
      const auto seven_top = brismolt::screen_top_tests(s.columns(), options, order, top);
      const auto& one = one_top.tests;
      const auto& seven = seven_top.tests;
      // This count covers all tests with a z of every response, so it must not vary with top or
      // with the order.
      std::int64_t with_z = 0;
      for (const auto& t : tests) with_z += !std::isnan(t.z);
      EXPECT_EQ(one_top.tests_with_z, with_z);
      EXPECT_EQ(seven_top.tests_with_z, with_z);
      const std::size_t kept = static_cast<std::size_t>(std::min(top, s.group_count()));
      ASSERT_EQ(one.size(), kept * static_cast<std::size_t>(s.response_count()));
      ASSERT_EQ(seven.size(), one.size());
      // A smaller key ranks first, and tests without z go last. For z of 3 and -4 the two-sided
      // keys are -3 and -4, so -4 leads; for increasing they are -3 and 4, so 3 leads.
      const auto key = [order](double z) {
        if (std::isnan(z)) return std::numeric_limits<double>::infinity();
        return order == brismolt::ScreenOrder::increasing   ? -z
               : order == brismolt::ScreenOrder::decreasing ? z
                                                            : -std::fabs(z);
      };
      for (std::int32_t r = 0; r < s.response_count(); ++r) {
        // The kept tests come in order, and no test left out ranks before
        // the last kept one.
        std::vector<bool> chosen(static_cast<std::size_t>(s.group_count()), false);
        for (std::size_t k = 0; k < kept; ++k) {
          const auto& t = one[static_cast<std::size_t>(r) * kept + k];
          const auto& u = seven[static_cast<std::size_t>(r) * kept + k];
          ASSERT_EQ(t.response, r);
          // Equal keys leave room for choice in the ranking, but the choice must be the same on
          // any number of threads.
          EXPECT_EQ(t.group, u.group);
          // The reference is the same two-sided run for all three orders: the order decides which
          // tests are kept, not their values.
          EXPECT_TRUE(same_test(
              t.test, tests[static_cast<std::size_t>(r * s.group_count() + t.group)]));
          if (k > 0) {
            EXPECT_LE(key(one[static_cast<std::size_t>(r) * kept + k - 1].test.z), key(t.test.z));
          }
          chosen[static_cast<std::size_t>(t.group)] = true;
        }
        const double last = key(one[static_cast<std::size_t>(r) * kept + kept - 1].test.z);
        for (std::int32_t g = 0; g < s.group_count(); ++g) {
          if (!chosen[static_cast<std::size_t>(g)]) {
            // Equality is allowed, as a test left out may tie with the last kept one.
            EXPECT_GE(key(tests[static_cast<std::size_t>(r * s.group_count() + g)].z), last);
          }
        }
      }
    }
  }
}

// Labels spread over more values than there are rows are numbered in
// their order: the tests are those of the labels 0, 1, ...
TEST(TrendScreen, SpreadLabelsAreTheirRanks) {
  std::mt19937_64 rng(31);
  for (const std::int32_t n : {3, 70, 500}) {
    Screen dense = random_screen(rng, n, 3, 4, 1);
    Screen spread = dense;
    for (std::int32_t& label : spread.groups) {
      // The map is increasing, so the order of the groups is kept. At n = 500 the largest label is
      // 249, giving 1992000003, still within 32 bits; a label of 269 would overflow. Missing
      // labels must keep their special value.
      if (label != kMissingGroup) label = label * 8000000 + 3;
    }
    for (const std::int32_t threads : {1, 3}) {
      EXPECT_TRUE(same_tests(all_tests(dense, threads), all_tests(spread, threads))) << n;
    }
  }
}

TEST(TrendScreen, RefusesWhatItCannotScreen) {
  brismolt::ScreenOptions options;
  // Negative and infinite weights are refused, whereas a NaN weight counts as missing.
  for (const double weight : {-1.0, std::numeric_limits<double>::infinity()}) {
    Screen weighted{3, {1, 2, 3}, {0, 1, 1}, {1, weight, 1}};
    EXPECT_THROW(screened(weighted.columns(), options), std::invalid_argument);
  }
}

// The analytic test from its definition: the mean and variance of S over
// every assignment of the pair's rows to its group slots, enumerated.
ScreenTest enumerated_analytic_test(const Screen& s, std::int32_t response, std::int32_t group) {
  std::vector<double> values, weights;
  std::vector<std::int32_t> labels;
  for (std::int32_t k = 0; k < s.n; ++k) {
    const double value = s.responses[static_cast<std::size_t>(response * s.n + k)];
    const std::int32_t label = s.groups[static_cast<std::size_t>(group * s.n + k)];
    const double weight = s.weights[static_cast<std::size_t>(k)];
    // Unlike in naive_test(), rows of weight zero must go: they would take up slots in the
    // enumeration and change the distribution. The negated comparison drops NaN weights too. The
    // Screen has to carry weights, as they are read without a check.
    if (std::isnan(value) || !(weight > 0) || label == kMissingGroup) continue;
    values.push_back(value);
    labels.push_back(label);
    weights.push_back(weight);
  }
  std::vector<std::int32_t> distinct = labels;
  std::sort(distinct.begin(), distinct.end());
  // Also returns when no row is left, so front() and back() below have a value to read.
  if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 2) {
    return {nan, nan, nan, ScreenOutcome::single_group};
  }
  const double statistic = brismolt_test::naive_pair_statistic(values, labels, weights);
  // same_group runs over ordered pairs, each row with itself included. Weights 1 and 2 in one
  // group and 3 in another give (36 - 18) / 2 = 9 = (1 + 2) * 3.
  double total = 0, same_group = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    total += weights[i];
    for (std::size_t j = 0; j < values.size(); ++j) {
      if (labels[i] == labels[j]) same_group += weights[i] * weights[j];
    }
  }
  long double sum = 0, squares = 0, count = 0;
  std::vector<std::int32_t> slots = labels;
  // next_permutation() reaches every arrangement only from the sorted one. It visits distinct
  // arrangements, three rather than six for labels 0, 0, 1, and each stands for equally many row
  // permutations, so a plain average is right. Values and weights stay together while the labels
  // move.
  std::sort(slots.begin(), slots.end());
  do {
    const long double permuted = brismolt_test::naive_pair_statistic(values, slots, weights);
    sum += permuted;
    squares += permuted * permuted;
    count += 1;
  } while (std::next_permutation(slots.begin(), slots.end()));
  const long double mean = sum / count;
  const double variance = static_cast<double>(squares / count - mean * mean);
  ScreenTest test{statistic, statistic / ((total * total - same_group) / 2), nan,
                  ScreenOutcome::tested};
  // All responses tied: the single test gives no p-value, though unequal
  // weights make S vary.
  std::sort(values.begin(), values.end());
  const bool tied = values.front() == values.back();
  // Relative to the squared mean, because the subtraction can leave a rounding residue where the
  // true variance is zero.
  if (tied || !(variance > 1e-9 * static_cast<double>(mean * mean))) {
    test.outcome = ScreenOutcome::no_variance;
    return test;
  }
  test.z = static_cast<double>((statistic - mean) / std::sqrt(variance));
  return test;
}

// Few rows, so that every permutation can be enumerated: real weights with
// zeros and missing ones, missing responses and labels, ties, a constant
// response, and weights that are equal in some pairs only.
TEST(TrendScreen, AnalyticTestsAreThoseOfRowPermutations) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    // Between 2 and 8 rows; the enumeration grows too fast for many more.
    const std::int32_t n = 2 + round % 7;
    Screen s = random_screen(rng, n, 5, 4, 2);
    for (std::int32_t k = 0; k < n; ++k) {
      double& weight = s.weights[static_cast<std::size_t>(k)];
      if (unit(rng) < 0.1) weight = 0;
      // Row 0 keeps its own weight, so the weights are all equal only in pairs that drop row 0.
      // This also overwrites zero and missing weights in the other rows.
      if (round % 4 == 1 && k > 0) weight = 0.75;
    }
    brismolt::ScreenColumns columns = s.columns();
    columns.analytic_weights = true;
    const std::vector<ScreenTest> tests = screened(columns, brismolt::ScreenOptions{});
    for (std::int32_t r = 0; r < s.response_count(); ++r) {
      for (std::int32_t g = 0; g < s.group_count(); ++g) {
        const ScreenTest& got = tests[static_cast<std::size_t>(r * s.group_count() + g)];
        const ScreenTest expected = enumerated_analytic_test(s, r, g);
        const std::string where = "round " + std::to_string(round) + ", response " +
                                  std::to_string(r) + ", group " + std::to_string(g);
        ASSERT_EQ(got.outcome, expected.outcome) << where;
        EXPECT_TRUE(near(got.statistic, expected.statistic, 1e-12))
            << where << ": " << got.statistic << " vs " << expected.statistic;
        EXPECT_TRUE(near(got.estimate, expected.estimate, 1e-12)) << where;
        // The enumeration's E[S^2] - E[S]^2 cancels digits: z to 1e-7 of
        // its size, or of one near zero.
        EXPECT_TRUE(near(got.z, expected.z, 1e-7) || std::fabs(got.z - expected.z) < 1e-7)
            << where << ": " << got.z << " vs " << expected.z;
      }
    }
  }
}

// Without weights analytic and frequency tests are one; with real weights
// the threads change nothing, and the continuity correction is refused
// unless the weights are all equal.
TEST(TrendScreen, AnalyticScreensOnThreads) {
  std::mt19937_64 rng(29);
  const Screen s = random_screen(rng, 2000, 3, 300, 2);
  brismolt::ScreenColumns columns = s.columns();
  columns.analytic_weights = true;
  brismolt::ScreenOptions options;
  const std::vector<ScreenTest> one = screened(columns, options);
  options.threads = 7;
  EXPECT_TRUE(same_tests(one, screened(columns, options)));

  Screen unweighted = s;
  unweighted.weights.clear();
  columns = unweighted.columns();
  columns.analytic_weights = true;
  // Compares frequency tests on one thread with analytic ones on seven, as options still holds
  // that count.
  EXPECT_TRUE(same_tests(all_tests(unweighted, 1), screened(columns, options)));

  // The two usable weights, 0.5 and 2, differ, so the correction must be refused.
  Screen weighted{3, {1, 2, 3}, {0, 1, 1}, {0.5, 2, nan}};
  columns = weighted.columns();
  columns.analytic_weights = true;
  options.correct = true;
  EXPECT_THROW(screened(columns, options), std::invalid_argument);
  // The zero weight does not count as a different one: the rows that remain weigh 0.5 each.
  weighted.weights = {0.5, 0.5, 0};
  columns = weighted.columns();
  columns.analytic_weights = true;
  EXPECT_NO_THROW(screened(columns, options));
}

// A poll that throws stops every worker and reaches the caller.
struct Interrupted {};
// Throws a type declared in this test, so the expectation below cannot be met by an exception of
// the library's own.
void interrupt_now() { throw Interrupted{}; }

TEST(TrendScreen, InterruptStopsTheWorkers) {
  std::mt19937_64 rng(1);
  const Screen s = random_screen(rng, 20000, 4, 400, 0);
  // One thread and several are both tried, since an exception raised during threaded work has to
  // be carried back to the calling thread.
  for (const std::int32_t threads : {1, 3}) {
    brismolt::ScreenOptions options;
    options.threads = threads;
    options.poll = interrupt_now;
    EXPECT_THROW(screened(s.columns(), options), Interrupted);
  }
}

}  // namespace
