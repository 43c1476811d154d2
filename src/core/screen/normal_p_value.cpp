#include "common/no_fp_contraction.h"

#include "screen/normal_p_value.h"

#include <cmath>

namespace brismolt {

namespace {

// 1 / sqrt(2) as the sum of two doubles, and 2 / sqrt(pi).
constexpr double kHalfRootTwoHigh = 0.70710678118654757;
constexpr double kHalfRootTwoLow = -4.8336466567264567e-17;
constexpr double kTwoOverRootPi = 1.1283791670955126;

// P(Z >= z) = erfc(z / sqrt(2)) / 2, with x = z / sqrt(2) split into the
// double nearest it and the remainder: erfc(x + dx) = erfc(x) - dx 2
// exp(-x^2) / sqrt(pi) to first order, and dx is below 2^-52 |x|.
double upper_tail(double z) {
  // R's pnorm() gives 0 from here on, where the tail drops below the
  // smallest normal double.
  if (z >= 37.5193) return 0;
  if (std::isinf(z)) return 1;
  const double x = z * kHalfRootTwoHigh;
  const double dx = std::fma(z, kHalfRootTwoHigh, -x) + z * kHalfRootTwoLow;
  return (std::erfc(x) - dx * kTwoOverRootPi * std::exp(-x * x)) / 2;
}

}  // namespace

double normal_p_value(double z, ScreenOrder alternative) {
  switch (alternative) {
    case ScreenOrder::increasing:
      return upper_tail(z);
    case ScreenOrder::decreasing:
      return upper_tail(-z);
    case ScreenOrder::two_sided:
    default:
      return 2 * upper_tail(std::fabs(z));
  }
}

}  // namespace brismolt
