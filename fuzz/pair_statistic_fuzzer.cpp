// libFuzzer harness: decodes the input into (n, values, groups, weights) and
// checks that every way of computing the statistic returns the naive loop's
// bits. The decoder favours what the paths treat specially: NaN, infinities,
// signed zeros, subnormals, the smallest label, ties, sorted labels, and
// weight sets the sort path can sum exactly (integers, dyadic fractions),
// beside huge, tiny and arbitrary ones. Long inputs are made by repeating a
// short one, so that the loops reach their interrupt polls; a poll that
// throws must then leave the loop cleanly (LeakSanitizer sees any leak).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "naive_pair_statistic.h"
#include "weighted_pair_statistic.h"

namespace {

using brismolt::StatisticPath;

constexpr StatisticPath kAllPaths[] = {
    StatisticPath::automatic, StatisticPath::sort, StatisticPath::vector_loop,
    StatisticPath::scalar_loop, StatisticPath::plain_loop};

const char* path_name(StatisticPath path) {
  switch (path) {
    case StatisticPath::automatic: return "auto";
    case StatisticPath::sort: return "sort";
    case StatisticPath::vector_loop: return "vector";
    case StatisticPath::scalar_loop: return "scalar";
    case StatisticPath::plain_loop: return "plain";
  }
  return "unknown";
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();
constexpr std::int32_t kLowestLabel = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighestLabel = std::numeric_limits<std::int32_t>::max();
// Just over kPairsBetweenPolls pairs: the plain loop polls once, and each
// path stays within a millisecond or two.
constexpr std::size_t kLongestInput = 520;

double from_bits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

bool same_result(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

double special_double(FuzzedDataProvider& data) {
  static const double specials[] = {
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
      from_bits(0x7ff0000000000001ULL),  // a signalling NaN
      kInf, -kInf, 0.0, -0.0, kSubnormal, -kSubnormal, kMinNormal, kMax, -kMax,
      1.0, -1.0, 0.5, 2.0, 3.0, 1e300, 1e-300, 4503599627370496.0 /* 2^52 */};
  return specials[data.ConsumeIntegralInRange<std::size_t>(0, std::size(specials) - 1)];
}

double decode_value(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return special_double(data);
    case 1: return from_bits(data.ConsumeIntegral<std::uint64_t>());
    default: return data.ConsumeIntegralInRange(-4, 4);  // ties are likely
  }
}

std::int32_t decode_group(FuzzedDataProvider& data) {
  static const std::int32_t specials[] = {kLowestLabel, kLowestLabel + 1, -1, 0,
                                          1, kHighestLabel - 1, kHighestLabel};
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return specials[data.ConsumeIntegralInRange<std::size_t>(0, std::size(specials) - 1)];
    case 1: return data.ConsumeIntegral<std::int32_t>();
    default: return data.ConsumeIntegralInRange(0, 5);
  }
}

// Most inputs draw all weights in one style, as real weight vectors are, so
// that whole weight sets stay exactly summable; a few mix in anything.
enum class WeightStyle { ones, small_integers, dyadic, large_integers, huge, tiny, anything };

double decode_weight(FuzzedDataProvider& data, WeightStyle style) {
  switch (style) {
    case WeightStyle::ones: return 1.0;
    case WeightStyle::small_integers: return data.ConsumeIntegralInRange(-3, 12);
    case WeightStyle::dyadic:
      return std::ldexp(data.ConsumeIntegralInRange(-64, 64), -data.ConsumeIntegralInRange(0, 12));
    case WeightStyle::large_integers:
      return std::ldexp(data.ConsumeIntegralInRange(1, 1 << 20), data.ConsumeIntegralInRange(0, 40));
    case WeightStyle::huge: return data.ConsumeBool() ? kMax : 1e300;
    case WeightStyle::tiny: return data.ConsumeBool() ? kSubnormal : kMinNormal;
    case WeightStyle::anything: break;
  }
  return data.ConsumeBool() ? special_double(data) : from_bits(data.ConsumeIntegral<std::uint64_t>());
}

struct PollStop {};

void stop_at_a_poll() { throw PollStop{}; }

[[noreturn]] void report_mismatch(StatisticPath path, const char* how, double got,
                                  double expected, std::size_t n) {
  std::fprintf(stderr, "path %s (%s), n %zu: got %a, naive loop %a\n", path_name(path),
               how, n, got, expected);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::size_t base_n = data.ConsumeIntegralInRange<std::size_t>(0, 48);
  const std::size_t extra = data.ConsumeIntegralInRange<std::size_t>(0, 2);
  // Enough repeats make n^2 exceed the pairs between two interrupt polls
  // (a run out of input reads as zeros, so rare choices are the high ones).
  const bool repeated = data.ConsumeIntegralInRange(0, 15) == 15;
  const std::size_t repeats =
      repeated && base_n > 0 ? std::max<std::size_t>(2, kLongestInput / base_n) : 1;
  const auto style = static_cast<WeightStyle>(data.ConsumeIntegralInRange(0, 6));
  const double anything_share = data.ConsumeIntegralInRange(0, 3) == 3 ? 0.25 : 0.0;
  const int group_order = data.ConsumeIntegralInRange(0, 3);  // 1 sorts, 2 reverses

  std::vector<double> base_values, base_weights;
  std::vector<std::int32_t> base_groups;
  for (std::size_t k = 0; k < base_n; ++k) {
    base_values.push_back(decode_value(data));
    base_groups.push_back(decode_group(data));
    const bool anything = anything_share > 0 && data.ConsumeProbability<double>() < anything_share;
    base_weights.push_back(decode_weight(data, anything ? WeightStyle::anything : style));
  }
  if (group_order == 1) std::sort(base_groups.begin(), base_groups.end());
  if (group_order == 2) std::sort(base_groups.rbegin(), base_groups.rend());

  const std::size_t n = base_n * repeats;
  std::vector<double> values, weights;
  std::vector<std::int32_t> groups;
  for (std::size_t r = 0; r < repeats; ++r) {
    values.insert(values.end(), base_values.begin(), base_values.end());
    groups.insert(groups.end(), base_groups.begin(), base_groups.end());
    weights.insert(weights.end(), base_weights.begin(), base_weights.end());
  }
  const double expected = brismolt_test::naive_pair_statistic(values, groups, weights);

  // Elements past n must not be read; with none, ASan sees any read past n.
  // Exactly sized copies, so that the allocation ends where the data do.
  for (std::size_t k = 0; k < extra; ++k) {
    groups.push_back(kLowestLabel);
    weights.push_back(std::numeric_limits<double>::quiet_NaN());
  }
  const std::vector<double> values_copy(values.begin(), values.end());
  const std::vector<std::int32_t> groups_copy(groups.begin(), groups.end());
  const std::vector<double> weights_copy(weights.begin(), weights.end());
  const auto count = static_cast<std::int32_t>(n);

  for (const StatisticPath path : kAllPaths) {
    const double got = brismolt::weighted_pair_statistic_with(
        path, count, values_copy.data(), groups_copy.data(), weights_copy.data(), nullptr);
    if (!same_result(got, expected)) report_mismatch(path, "no poll", got, expected, n);
    if (repeats == 1) continue;
    try {
      const double polled = brismolt::weighted_pair_statistic_with(
          path, count, values_copy.data(), groups_copy.data(), weights_copy.data(),
          stop_at_a_poll);
      if (!same_result(polled, expected)) report_mismatch(path, "polled", polled, expected, n);
    } catch (const PollStop&) {
    }
  }
  return 0;
}
