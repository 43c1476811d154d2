// libFuzzer harness: decodes the input into (n, values, groups, weights) and
// checks every native computation on it: that every way of computing the
// statistic returns the naive loop's bits, that the once-rounded statistic
// is the exact sum correctly rounded (and the loop's bits wherever the loop
// is exact), and that the tie totals match a sorted map. The decoder favours
// what the paths treat specially: NaN, infinities, signed zeros, subnormals,
// the smallest label, ties, sorted labels, and weight sets the sort path can
// sum exactly (integers, dyadic fractions), beside huge, tiny and arbitrary
// ones. Long inputs are made by repeating a short one, so that the loops
// reach their interrupt polls; a poll that throws must then leave the loop
// cleanly (LeakSanitizer sees any leak).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "exact_real_sum.h"
#include "naive_pair_statistic.h"
#include "rounded_pair_statistic.h"
#include "sort/exact_integer_weights.h"
#include "tie_weight_totals.h"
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
// The once-rounded statistic polls between value buckets, after 2^16
// observations: this many reach a poll and several buckets when nearly all
// take part. Its reference comes from the short input, so the length costs
// only the call itself, still tens of milliseconds for wide weights.
constexpr std::size_t kManyObservations = (std::size_t{1} << 16) + (std::size_t{1} << 12);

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

// The exact statistic of an input made of `repeats` copies of a short one:
// each pair of the short input occurs once for every ordered pair of copies,
// so the exact sum is repeats^2 times the short input's, and the non-finite
// products are the same.
struct ExactStatistic {
  brismolt_test::ExactRealSum twice_exact;
  bool not_a_number = false;
  bool plus_infinity = false;
  bool minus_infinity = false;
};

std::uint64_t significand_of(double x, int* exponent) {
  return static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(x), exponent), 53));
}

ExactStatistic exact_statistic(const std::vector<double>& values,
                               const std::vector<std::int32_t>& groups,
                               const std::vector<double>& weights, std::uint64_t repeats) {
  using brismolt_test::Wide;
  ExactStatistic exact;
  const std::uint64_t copies = repeats * repeats;  // below 2^35
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      if (groups[i] >= groups[j] || !(values[i] <= values[j])) continue;
      const double a = weights[i];
      const double b = weights[j];
      if (!std::isfinite(a) || !std::isfinite(b)) {
        if (std::isnan(a) || std::isnan(b) || a == 0 || b == 0) {
          exact.not_a_number = true;
        } else {
          ((a < 0) != (b < 0) ? exact.minus_infinity : exact.plus_infinity) = true;
        }
        continue;
      }
      if (a == 0 || b == 0) continue;
      // Twice the term: the product, or the half product of a tie, doubled.
      int ea, eb;
      const Wide product = static_cast<Wide>(significand_of(a, &ea)) * significand_of(b, &eb);
      const int exponent = ea + eb - 106 + (values[i] == values[j] ? 0 : 1);
      const bool negative = (a < 0) != (b < 0);
      exact.twice_exact.add(static_cast<Wide>(static_cast<std::uint64_t>(product)) * copies,
                            exponent, negative);
      exact.twice_exact.add(static_cast<Wide>(static_cast<std::uint64_t>(product >> 64)) * copies,
                            exponent + 64, negative);
    }
  }
  return exact;
}

bool is_rounded_exact(const ExactStatistic& exact, double got) {
  if (exact.not_a_number || (exact.plus_infinity && exact.minus_infinity)) return std::isnan(got);
  if (exact.plus_infinity) return same_result(got, kInf);
  if (exact.minus_infinity) return same_result(got, -kInf);
  return brismolt_test::is_correctly_rounded(exact.twice_exact, got);
}

[[noreturn]] void report_rounded_mismatch(const char* what, double got, double expected,
                                          std::size_t n) {
  std::fprintf(stderr, "rounded statistic, n %zu: got %a, %s %a\n", n, got, what, expected);
  std::abort();
}

// Every distinct value's total weight, in value order; the map's ordering
// treats +0 and -0 as one key and NaN keys are left out beforehand.
std::vector<double> tie_totals_by_map(const std::vector<double>& values,
                                      const std::vector<double>& weights) {
  std::map<double, double> totals;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    const auto [slot, inserted] = totals.try_emplace(values[k], weights[k]);
    if (!inserted) slot->second += weights[k];
  }
  std::vector<double> ordered;
  for (const auto& [value, total] : totals) ordered.push_back(total);
  return ordered;
}

// The totals' zeros are compared by value: a total of only -0 weights may
// come back as +0, which no use of the totals can tell apart.
void check_tie_totals(std::int32_t n, const double* values, const double* weights,
                      const std::vector<double>& expected) {
  const std::vector<double> got = brismolt::tie_weight_totals(n, values, weights);
  bool same = got.size() == expected.size();
  for (std::size_t k = 0; same && k < got.size(); ++k) {
    same = same_result(got[k], expected[k]) || (got[k] == 0 && expected[k] == 0);
  }
  if (same) return;
  std::fprintf(stderr, "tie totals, n %d: %zu totals, the map has %zu\n", n, got.size(),
               expected.size());
  for (std::size_t k = 0; k < std::max(got.size(), expected.size()); ++k) {
    std::fprintf(stderr, "  %zu: %a vs %a\n", k, k < got.size() ? got[k] : 0.0,
                 k < expected.size() ? expected[k] : 0.0);
  }
  std::abort();
}

template <typename T>
std::vector<T> repeated(const std::vector<T>& base, std::size_t repeats) {
  std::vector<T> all;
  all.reserve(base.size() * repeats);
  for (std::size_t r = 0; r < repeats; ++r) all.insert(all.end(), base.begin(), base.end());
  return all;
}

// Exactly sized copies, so that the allocation ends where the data do and
// ASan sees a read past the end, with `extra` elements of groups and weights
// that must not be read.
struct Arguments {
  Arguments(const std::vector<double>& v, const std::vector<std::int32_t>& g,
            const std::vector<double>& w, std::size_t extra)
      : values(v), groups(with_extra(g, kLowestLabel, extra)),
        weights(with_extra(w, std::numeric_limits<double>::quiet_NaN(), extra)),
        n(static_cast<std::int32_t>(v.size())) {}

  template <typename T>
  static std::vector<T> with_extra(std::vector<T> x, T filler, std::size_t extra) {
    x.insert(x.end(), extra, filler);
    return std::vector<T>(x.begin(), x.end());
  }

  const std::vector<double> values;
  const std::vector<std::int32_t> groups;
  const std::vector<double> weights;
  const std::int32_t n;
};

// A poll that throws abandons the call; any result it returns must be right.
void check_rounded(const Arguments& a, const ExactStatistic& exact, bool loop_is_exact,
                   double loop, brismolt::InterruptPoll poll) {
  double got;
  try {
    got = brismolt::rounded_pair_statistic(a.n, a.values.data(), a.groups.data(),
                                           a.weights.data(), poll);
  } catch (const PollStop&) {
    return;
  }
  if (!is_rounded_exact(exact, got)) {
    report_rounded_mismatch("not the exact sum rounded; the loop has", got, loop, a.values.size());
  }
  if (loop_is_exact && !same_result(got, loop)) {
    report_rounded_mismatch("where the loop is exact, the loop", got, loop, a.values.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::size_t base_n = data.ConsumeIntegralInRange<std::size_t>(0, 48);
  const std::size_t extra = data.ConsumeIntegralInRange<std::size_t>(0, 2);
  // Enough repeats make n^2 exceed the pairs between two interrupt polls
  // (a run out of input reads as zeros, so rare choices are the high ones).
  const bool repeated_input = data.ConsumeIntegralInRange(0, 15) == 15;
  const std::size_t repeats =
      repeated_input && base_n > 0 ? std::max<std::size_t>(2, kLongestInput / base_n) : 1;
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
  // Decoded last, so that the inputs found before decode as they did.
  const bool many_observations =
      repeated_input && base_n > 0 && data.ConsumeIntegralInRange(0, 7) == 7;
  const bool stop_long_call = many_observations && data.ConsumeBool();
  // The tie totals cost some milliseconds a call under ASan whatever n is
  // (their radix sort's counts are an allocation of 2 MB), more than all
  // the rest on a short input, so the short ones check them when they say so.
  const bool check_totals = repeated_input || data.ConsumeIntegralInRange(0, 7) == 7;

  const Arguments arguments(repeated(base_values, repeats), repeated(base_groups, repeats),
                            repeated(base_weights, repeats), extra);
  const std::size_t n = arguments.values.size();
  const std::vector<double>& values = arguments.values;
  const double expected = brismolt_test::naive_pair_statistic(
      values, std::vector<std::int32_t>(arguments.groups.begin(), arguments.groups.begin() + n),
      std::vector<double>(arguments.weights.begin(), arguments.weights.begin() + n));

  for (const StatisticPath path : kAllPaths) {
    const double got = brismolt::weighted_pair_statistic_with(
        path, arguments.n, arguments.values.data(), arguments.groups.data(),
        arguments.weights.data(), nullptr);
    if (!same_result(got, expected)) report_mismatch(path, "no poll", got, expected, n);
    if (repeats == 1) continue;
    try {
      const double polled = brismolt::weighted_pair_statistic_with(
          path, arguments.n, arguments.values.data(), arguments.groups.data(),
          arguments.weights.data(), stop_at_a_poll);
      if (!same_result(polled, expected)) report_mismatch(path, "polled", polled, expected, n);
    } catch (const PollStop&) {
    }
  }

  // Where the sort path can sum the weights exactly, every addition of the
  // loop is exact, and so the exact sum rounded once is the loop's result.
  const bool loop_is_exact =
      brismolt::exact_integer_weight_exponent(arguments.n, arguments.weights.data()).has_value();
  check_rounded(arguments, exact_statistic(base_values, base_groups, base_weights, repeats),
                loop_is_exact, expected, nullptr);
  if (check_totals) {
    check_tie_totals(arguments.n, arguments.values.data(), arguments.weights.data(),
                     tie_totals_by_map(values, arguments.weights));
  }

  if (many_observations) {
    const std::size_t many = (kManyObservations + base_n - 1) / base_n;
    const Arguments long_arguments(repeated(base_values, many), repeated(base_groups, many),
                                   repeated(base_weights, many), extra);
    check_rounded(long_arguments, exact_statistic(base_values, base_groups, base_weights, many),
                  false, 0.0, stop_long_call ? stop_at_a_poll : nullptr);
  }
  return 0;
}
