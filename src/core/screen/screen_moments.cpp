#include "common/no_fp_contraction.h"

#include "screen/screen_moments.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace brismolt {

namespace {

double cubic_term(double t) { return t * (t - 1) * (2 * t + 5); }
double falling_factorial_2(double t) { return t * (t - 1); }
double falling_factorial_3(double t) { return t * (t - 1) * (t - 2); }

// Zero whenever either sum is, also where the denominator is zero.
double product_term(double group_sum, double tie_sum, double denominator) {
  const double numerator = group_sum * tie_sum;
  if (numerator == 0) return 0;
  return numerator / denominator;
}

}  // namespace

double RSum::value() const {
  if (sum_ > DBL_MAX) return std::numeric_limits<double>::infinity();
  if (sum_ < -DBL_MAX) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(sum_);
}

void MarginTerms::add(double total) {
  squares.add(total * total);
  cubic.add(cubic_term(total));
  falling3.add(falling_factorial_3(total));
  falling2.add(falling_factorial_2(total));
  if (total > 0) ++positive;
}

ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (groups.positive < 2) return {nan, nan, nan, ScreenOutcome::single_group};

  const double between_group_pairs = (total * total - groups.squares.value()) / 2;
  const double mean = between_group_pairs / 2;
  const double variance =
      (cubic_term(total) - groups.cubic.value() - ties.cubic.value()) / 72 +
      product_term(groups.falling3.value(), ties.falling3.value(),
                   36 * falling_factorial_3(total)) +
      product_term(groups.falling2.value(), ties.falling2.value(),
                   8 * falling_factorial_2(total));

  ScreenTest test{statistic, statistic / between_group_pairs, nan, ScreenOutcome::tested};
  if (ties.positive < 2 || !(variance > 0)) {
    test.outcome = ScreenOutcome::no_variance;
    return test;
  }
  double deviation = statistic - mean;
  if (correct) {
    const double sign = deviation > 0 ? 1.0 : deviation < 0 ? -1.0 : 0.0;
    deviation = sign * std::fmax(std::fabs(deviation) - 0.5, 0.0);
  }
  test.z = deviation / std::sqrt(variance);
  return test;
}

}  // namespace brismolt
