#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "replicates/hypergeometric_draw.h"
#include "replicates/random_stream.h"

namespace {

using brismolt::hypergeometric_draw;
using brismolt::RandomStream;

constexpr std::int64_t kLargestUrn = 2147483647;  // 2^31 - 1

RandomStream seeded(std::uint64_t a, std::uint64_t b = 0) {
  return RandomStream(std::array<std::uint64_t, 2>{a, b});
}

// The exact law, from the ratio P(x + 1) / P(x) = (w - x)(n - x) / ((x + 1)(b - n + x + 1))
// in long double out from the mode until the terms are negligible, then
// normalised. `first` is the smallest count kept.
struct ExactLaw {
  std::int64_t first = 0;
  std::vector<long double> probability;
};

ExactLaw exact_law(std::int64_t white, std::int64_t black, std::int64_t draws) {
  const std::int64_t total = white + black;
  const std::int64_t low = std::max<std::int64_t>(0, draws - black);
  const std::int64_t high = std::min(white, draws);
  const std::int64_t mode = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(((static_cast<long double>(draws) + 1) * (white + 1)) / (total + 2)),
      low, high);
  auto up_ratio = [&](std::int64_t x) {
    return (static_cast<long double>(white - x) * static_cast<long double>(draws - x)) /
           (static_cast<long double>(x + 1) * static_cast<long double>(black - draws + x + 1));
  };
  constexpr long double kNegligible = 1e-40L;
  std::vector<long double> above{1.0L};
  for (std::int64_t x = mode; x < high && above.back() > kNegligible; ++x) {
    above.push_back(above.back() * up_ratio(x));
  }
  std::vector<long double> below;
  long double term = 1.0L;
  for (std::int64_t x = mode - 1; x >= low && term > kNegligible; --x) {
    term /= up_ratio(x);
    below.push_back(term);
  }
  ExactLaw law;
  law.first = mode - static_cast<std::int64_t>(below.size());
  law.probability.assign(below.rbegin(), below.rend());
  law.probability.insert(law.probability.end(), above.begin(), above.end());
  long double sum = 0;
  for (long double p : law.probability) sum += p;
  for (long double& p : law.probability) p /= sum;
  return law;
}

struct Fit {
  double statistic = 0;
  int degrees_of_freedom = 0;
  std::int64_t outside = 0;  // draws where the exact law is negligible or nil
  std::int64_t outside_support = 0;
};

// Pearson's statistic of `replicates` draws, adjacent counts pooled until
// each pool expects at least 5.
Fit chi_square_fit(RandomStream& random, std::int64_t white, std::int64_t black,
                   std::int64_t draws, std::int64_t replicates) {
  const ExactLaw law = exact_law(white, black, draws);
  const auto bins = static_cast<std::int64_t>(law.probability.size());
  std::vector<std::int64_t> observed(static_cast<std::size_t>(bins), 0);
  Fit fit;
  const std::int64_t low = std::max<std::int64_t>(0, draws - black);
  const std::int64_t high = std::min(white, draws);
  for (std::int64_t i = 0; i < replicates; ++i) {
    const std::int64_t x = hypergeometric_draw(random, white, black, draws);
    if (x < low || x > high) ++fit.outside_support;
    const std::int64_t bin = x - law.first;
    if (bin < 0 || bin >= bins) {
      ++fit.outside;
    } else {
      ++observed[static_cast<std::size_t>(bin)];
    }
  }
  std::vector<std::pair<long double, long double>> pools;  // expected, observed
  long double expected = 0;
  long double seen = 0;
  for (std::int64_t bin = 0; bin < bins; ++bin) {
    expected += law.probability[static_cast<std::size_t>(bin)] * replicates;
    seen += observed[static_cast<std::size_t>(bin)];
    if (expected >= 5) {
      pools.emplace_back(expected, seen);
      expected = 0;
      seen = 0;
    }
  }
  if (pools.empty()) {
    pools.emplace_back(expected, seen);
  } else {
    pools.back().first += expected;
    pools.back().second += seen;
  }
  long double statistic = 0;
  for (const auto& [e, o] : pools) statistic += (o - e) * (o - e) / e;
  fit.statistic = static_cast<double>(statistic);
  fit.degrees_of_freedom = static_cast<int>(pools.size()) - 1;
  return fit;
}

// For a chi-square with k degrees of freedom P(X >= k + 2 sqrt(k x) + 2x) <= e^-x
// (Laurent and Massart 2000); x = 25 leaves the e^-20.7 = 1e-9 asked for a
// wide margin for the Pearson statistic's departure from the chi-square law.
double chi_square_bound(int degrees_of_freedom) {
  constexpr double x = 25;
  const double k = degrees_of_freedom;
  return k + 2 * std::sqrt(k * x) + 2 * x;
}

struct FitCase {
  const char* what;
  std::int64_t white, black, draws;
  std::int64_t replicates;
};

// Each path of the sampler and each symmetry that leads to it.
const FitCase kFitCases[] = {
    {"ball by ball, tiny urn", 5, 7, 4, 200000},
    {"ball by ball, colours swapped", 600, 400, 7, 200000},
    {"ball by ball, draws complemented", 3, 9, 10, 200000},
    {"ball by ball, roles swapped (white < draws)", 3, 1000000, 8, 200000},
    {"ball by ball, draws half the urn", 10, 20, 15, 200000},
    {"ball by ball, the most draws", 500000, 500000, 32, 200000},
    {"inversion, the fewest draws", 33, 10000, 40, 200000},
    {"inversion", 100, 9900, 400, 200000},
    {"inversion, very skewed", 100, 19999900, 1000, 200000},
    {"inversion, t = 1000, white fraction 0.001", 20000, 19980000, 1000, 200000},
    {"inversion, white fraction 0.9995", 19990000, 10000, 1000, 200000},
    {"ratio of uniforms, small spread, tiny urn", 40, 40, 40, 500000},
    {"ratio of uniforms, the fewest draws", 1000, 1000, 33, 500000},
    {"ratio of uniforms, symmetric", 50, 50, 50, 500000},
    {"ratio of uniforms, t = 50", 200000, 800000, 50, 500000},
    {"ratio of uniforms, t = 1000 in 1e3, draws complemented", 600, 400, 500, 500000},
    {"ratio of uniforms, t = 1000 in 1e4", 2000, 8000, 1000, 500000},
    {"ratio of uniforms, t = 1000 in 1e6", 500000, 500000, 1000, 500000},
    {"ratio of uniforms, t = 1000 in 2e7", 4000000, 16000000, 1000, 500000},
    {"ratio of uniforms, t = 1000 in 2e7, white fraction 0.01", 200000, 19800000, 1000, 500000},
    {"ratio of uniforms, t = 5000 in 2e7", 10000000, 10000000, 5000, 500000},
    {"ratio of uniforms, t = 5000 in 2e7, white fraction 0.999", 19980000, 20000, 5000, 500000},
    {"ratio of uniforms, draws complemented, roles swapped", 300, 700, 900, 500000},
    {"ratio of uniforms, draws just under half", 1000, 1000, 999, 500000},
    {"ratio of uniforms, draws just over half", 1000, 1000, 1001, 500000},
    {"ratio of uniforms, spread ~1000 (log-factorial path)", 5000000, 15000000, 10000000, 300000},
    {"largest urn, half drawn", 1073741824, 1073741823, 1073741824, 300000},
    {"largest urn, t = 5000, skewed", 1000, kLargestUrn - 1000, 5000, 300000},
    {"largest urn, t = 1000 of a third", 715827882, kLargestUrn - 715827882, 1000, 300000},
};

TEST(HypergeometricDraw, FollowsTheExactLaw) {
  std::uint64_t seed = 1;
  for (const FitCase& c : kFitCases) {
    SCOPED_TRACE(c.what);
    RandomStream random = seeded(0x5eed0000u + seed++);
    const Fit fit = chi_square_fit(random, c.white, c.black, c.draws, c.replicates);
    EXPECT_EQ(fit.outside_support, 0);
    EXPECT_EQ(fit.outside, 0);
    EXPECT_LT(fit.statistic, chi_square_bound(fit.degrees_of_freedom))
        << "degrees of freedom " << fit.degrees_of_freedom;
  }
}

TEST(HypergeometricDraw, ForcedCountsAndEmptyDraws) {
  struct Forced {
    std::int64_t white, black, draws, count;
  };
  const Forced cases[] = {
      {0, 0, 0, 0},
      {5, 7, 0, 0},
      {0, 7, 4, 0},
      {5, 0, 3, 3},
      {5, 7, 12, 5},
      {kLargestUrn, 0, 1000, 1000},
      {0, kLargestUrn, 1000, 0},
      {1, kLargestUrn - 1, kLargestUrn, 1},
      {kLargestUrn - 5, 5, kLargestUrn, kLargestUrn - 5},
      {kLargestUrn, 0, kLargestUrn, kLargestUrn},
      {1000, 1000, 2000, 1000},
  };
  RandomStream random = seeded(7);
  for (const Forced& c : cases) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(hypergeometric_draw(random, c.white, c.black, c.draws), c.count)
          << c.white << " " << c.black << " " << c.draws;
    }
  }
}

// Urns of every scale, with draws and white fractions spread over their
// whole range so that each path and symmetry comes up often.
struct RandomUrn {
  std::int64_t white, black, draws;
};

RandomUrn random_urn(std::mt19937_64& rng) {
  const double log_total = std::uniform_real_distribution<double>(0, std::log(double(kLargestUrn)))(rng);
  const auto total = std::min<std::int64_t>(kLargestUrn, std::llround(std::exp(log_total)));
  auto pick = [&](std::int64_t limit) {
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:  // a few
        return std::min<std::int64_t>(limit, std::uniform_int_distribution<std::int64_t>(0, 40)(rng));
      case 1:  // all but a few
        return std::max<std::int64_t>(0, limit - std::uniform_int_distribution<std::int64_t>(0, 40)(rng));
      case 2: {  // up to ~5000, the replicates' level totals
        const std::int64_t t = std::uniform_int_distribution<std::int64_t>(0, 5000)(rng);
        return std::min(limit, t);
      }
      default:
        return std::uniform_int_distribution<std::int64_t>(0, limit)(rng);
    }
  };
  const std::int64_t white = pick(total);
  const std::int64_t draws = pick(total);
  return {white, total - white, draws};
}

TEST(HypergeometricDraw, CountsStayInTheSupport) {
  std::mt19937_64 rng(11);
  RandomStream random = seeded(12);
  for (int trial = 0; trial < 20000; ++trial) {
    const RandomUrn urn = random_urn(rng);
    const std::int64_t low = std::max<std::int64_t>(0, urn.draws - urn.black);
    const std::int64_t high = std::min(urn.white, urn.draws);
    for (int i = 0; i < 5; ++i) {
      const std::int64_t x = hypergeometric_draw(random, urn.white, urn.black, urn.draws);
      ASSERT_GE(x, low) << urn.white << " " << urn.black << " " << urn.draws;
      ASSERT_LE(x, high) << urn.white << " " << urn.black << " " << urn.draws;
    }
  }
}

TEST(HypergeometricDraw, SameSeedSameSequence) {
  std::mt19937_64 rng(21);
  std::vector<RandomUrn> urns;
  for (int i = 0; i < 2000; ++i) urns.push_back(random_urn(rng));
  auto run = [&](std::uint64_t seed) {
    RandomStream random = seeded(seed, 3);
    std::vector<std::int64_t> counts;
    for (const RandomUrn& urn : urns) {
      counts.push_back(hypergeometric_draw(random, urn.white, urn.black, urn.draws));
    }
    counts.push_back(static_cast<std::int64_t>(random.next() >> 1));  // where the stream was left
    return counts;
  };
  EXPECT_EQ(run(99), run(99));
  EXPECT_NE(run(99), run(100));
}

// Reduced urns (1 <= draws <= white <= total / 2) that the ratio of uniforms
// may meet: every one up to a total of 60, and random ones up to the largest.
std::vector<std::array<std::int64_t, 3>> reduced_urns() {
  std::vector<std::array<std::int64_t, 3>> urns;
  for (std::int64_t total = 2; total <= 60; ++total) {
    for (std::int64_t white = 1; 2 * white <= total; ++white) {
      for (std::int64_t draws = 1; draws <= white; ++draws) urns.push_back({white, draws, total});
    }
  }
  std::mt19937_64 rng(31);
  for (int i = 0; i < 3000; ++i) {
    const RandomUrn urn = random_urn(rng);
    std::int64_t total = urn.white + urn.black;
    std::int64_t white = std::min(urn.white, total - urn.white);
    std::int64_t draws = std::min(urn.draws, total - urn.draws);
    if (white < draws) std::swap(white, draws);
    // The exact ratios below cover the whole support.
    if (draws >= 1 && draws <= 20000) urns.push_back({white, draws, total});
  }
  return urns;
}

// ln(P(k) / P(mode)) exactly (in long double), for k in [0, draws] of a
// reduced urn, by the ratios of neighbours.
std::vector<long double> exact_log_ratios(std::int64_t white, std::int64_t draws,
                                          std::int64_t total, std::int64_t mode) {
  const std::int64_t spare = total - white - draws;
  std::vector<long double> log_ratio(static_cast<std::size_t>(draws + 1), 0.0L);
  auto log_up = [&](std::int64_t x) {
    return std::log(static_cast<long double>(white - x)) + std::log(static_cast<long double>(draws - x)) -
           std::log(static_cast<long double>(x + 1)) - std::log(static_cast<long double>(spare + x + 1));
  };
  for (std::int64_t x = mode; x < draws; ++x) {
    log_ratio[static_cast<std::size_t>(x + 1)] = log_ratio[static_cast<std::size_t>(x)] + log_up(x);
  }
  for (std::int64_t x = mode - 1; x >= 0; --x) {
    log_ratio[static_cast<std::size_t>(x)] = log_ratio[static_cast<std::size_t>(x + 1)] - log_up(x);
  }
  return log_ratio;
}

// Exactness of the ratio of uniforms rests on the accepted region lying in
// the unit square: P(k) / P(mode) <= (width / (2 |w - centre|))^2 for every
// w in [k, k + 1). And the squeeze must bracket the exact ratio wherever it
// decides. Both are checked against the exact probabilities.
TEST(HypergeometricDraw, HatAndSqueezeHoldAgainstTheExactLaw) {
  int squeezed_points = 0;
  for (const auto& [white, draws, total] : reduced_urns()) {
    const auto envelope = brismolt::hypergeometric_envelope(white, draws, total, 0);
    const std::int64_t mode = envelope.mode;
    ASSERT_GE(mode, 0);
    ASSERT_LE(mode, draws);
    const std::vector<long double> log_ratio = exact_log_ratios(white, draws, total, mode);
    for (std::int64_t k = 0; k <= draws; ++k) {
      const long double exact = log_ratio[static_cast<std::size_t>(k)];
      if (exact < -800) continue;
      SCOPED_TRACE(testing::Message() << "white " << white << " draws " << draws << " total "
                                      << total << " k " << k);
      ASSERT_LE(exact, 1e-15L);  // the mode is a mode
      const long double far = std::max(std::fabs(k - (long double)envelope.centre),
                                       std::fabs(k + 1 - (long double)envelope.centre));
      const long double half_width = (long double)envelope.width / 2;
      ASSERT_LE(std::exp(exact) * far * far, half_width * half_width * (1 + 1e-12L));
      const auto bounds = brismolt::hypergeometric_envelope(white, draws, total, k);
      const long double slack = 1e-12L * (1 + std::fabs(exact));
      ASSERT_GE(bounds.log_high + slack, exact);
      if (bounds.squeezed) {
        ASSERT_LE(bounds.log_low - slack, exact);
        ++squeezed_points;
      }
    }
  }
  EXPECT_GT(squeezed_points, 0);
}

// Against the sum of ln(i) in long double where a and b are close (the
// sums only lose ~1e-19 per term), or long double lgamma, with its own error
// of ~1e-19 of ln(a!), where they are not.
TEST(HypergeometricDraw, LogFactorialDifferences) {
  const std::int64_t pairs[][2] = {
      {0, 0}, {1, 0}, {15, 3}, {16, 15}, {17, 16}, {20, 2}, {3, 40}, {100, 0},
      {1000, 999}, {1000, 17}, {123456, 123400}, {20000000, 19999000}, {20000000, 5},
      {kLargestUrn, kLargestUrn - 1}, {kLargestUrn, kLargestUrn - 100000}, {kLargestUrn, 1073741824},
      {1073741824, kLargestUrn}, {kLargestUrn, 0},
  };
  for (const auto& [a, b] : pairs) {
    long double exact = 0;
    long double reference_error = 0;
    if (std::llabs(a - b) <= 200000) {
      for (std::int64_t i = std::min(a, b) + 1; i <= std::max(a, b); ++i) {
        exact += std::log(static_cast<long double>(i));
      }
      if (a < b) exact = -exact;
      reference_error = 1e-19L * static_cast<long double>(std::llabs(a - b)) * 25;
    } else {
      exact = std::lgamma(static_cast<long double>(a) + 1) - std::lgamma(static_cast<long double>(b) + 1);
      reference_error = 4e-19L * (std::lgamma(static_cast<long double>(std::max(a, b)) + 1) + 1);
    }
    const double got = brismolt::log_factorial_difference(a, b);
    const long double allowed =
        1e-14L * (std::fabs(exact) + std::fabs(static_cast<long double>(a - b)) + 1) + reference_error;
    EXPECT_LE(std::fabs(got - exact), allowed) << a << " " << b;
  }
}

}  // namespace
