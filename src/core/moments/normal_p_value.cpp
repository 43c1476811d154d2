#include "common/no_fp_contraction.h"

#include "null_moments.h"

#include <cmath>

namespace brismolt {

namespace {

// Cody's rational Chebyshev approximations to the normal distribution
// (W. J. Cody, "Rational Chebyshev approximations for the error function",
// Math. Comp. 23, 1969, and his ANORM), evaluated in the order in which R's
// pnorm() evaluates them, so that every p-value has pnorm()'s bits: the
// test's p-value is then the same whether R or a screen's worker asks.

// |x| <= 0.67448975, the upper quartile.
constexpr double kCentralNumerator[5] = {2.2352520354606839287, 161.02823106855587881,
                                         1067.6894854603709582, 18154.981253343561249,
                                         0.065682337918207449113};
constexpr double kCentralDenominator[4] = {47.20258190468824187, 976.09855173777669322,
                                           10260.932208618978205, 45507.789335026729956};
// 0.67448975 < |x| <= sqrt(32).
constexpr double kMiddleNumerator[9] = {
    0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
    597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
    11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
constexpr double kMiddleDenominator[8] = {
    22.266688044328115691, 235.38790178262499861, 1519.377599407554805,
    6485.558298266760755,  18615.571640885098091, 34900.952721145977266,
    38912.003286093271411, 19685.429676859990727};
// sqrt(32) < |x|, as far as the tail is above the smallest double.
constexpr double kFarNumerator[6] = {0.21589853405795699,     0.1274011611602473639,
                                     0.022235277870649807,    0.001421619193227893466,
                                     2.9112874951168792e-5,   0.02307344176494017303};
constexpr double kFarDenominator[5] = {1.28426009614491121, 0.468238212480865118,
                                       0.0659881378689285515, 0.00378239633202758244,
                                       7.29751555083966205e-5};
constexpr double kOneOverRootTwoPi = 0.398942280401432677939946059934;
constexpr double kRootThirtyTwo = 5.656854249492380195206754896838;
constexpr double kHalfEpsilon = 1.1102230246251565e-16;

// exp(-x^2 / 2) times `factor`, with x^2 split into the square of x rounded
// to sixteenths, which is exact, and a small remainder.
double gaussian_times(double x, double factor) {
  const double rounded = std::trunc(x * 16) / 16;
  const double remainder = (x - rounded) * (x + rounded);
  return std::exp(-rounded * std::ldexp(rounded, -1)) * std::exp(-std::ldexp(remainder, -1)) *
         factor;
}

struct NormalTails {
  double lower;  // P(Z <= x)
  double upper;  // P(Z >= x)
};

NormalTails normal_tails(double x) {
  const double y = std::fabs(x);
  if (y <= 0.67448975) {
    double numerator = 0;
    double denominator = 0;
    if (y > kHalfEpsilon) {
      const double square = x * x;
      numerator = kCentralNumerator[4] * square;
      denominator = square;
      for (int i = 0; i < 3; ++i) {
        numerator = (numerator + kCentralNumerator[i]) * square;
        denominator = (denominator + kCentralDenominator[i]) * square;
      }
    }
    const double half_width =
        x * (numerator + kCentralNumerator[3]) / (denominator + kCentralDenominator[3]);
    return {0.5 + half_width, 0.5 - half_width};
  }
  double tail;
  if (y <= kRootThirtyTwo) {
    double numerator = kMiddleNumerator[8] * y;
    double denominator = y;
    for (int i = 0; i < 7; ++i) {
      numerator = (numerator + kMiddleNumerator[i]) * y;
      denominator = (denominator + kMiddleDenominator[i]) * y;
    }
    tail = gaussian_times(y, (numerator + kMiddleNumerator[7]) /
                                 (denominator + kMiddleDenominator[7]));
  } else if (y < 37.5193) {
    const double inverse_square = 1.0 / (x * x);
    double numerator = kFarNumerator[5] * inverse_square;
    double denominator = inverse_square;
    for (int i = 0; i < 4; ++i) {
      numerator = (numerator + kFarNumerator[i]) * inverse_square;
      denominator = (denominator + kFarDenominator[i]) * inverse_square;
    }
    const double correction =
        inverse_square * (numerator + kFarNumerator[4]) / (denominator + kFarDenominator[4]);
    tail = gaussian_times(x, (kOneOverRootTwoPi - correction) / y);
  } else {
    // Below the smallest double.
    tail = 0;
  }
  if (x > 0) return {1.0 - tail, tail};
  return {tail, 1.0 - tail};
}

}  // namespace

double normal_p_value(double z, TrendAlternative alternative) {
  if (std::isnan(z)) return z;
  switch (alternative) {
    case TrendAlternative::increasing:
      return normal_tails(z).upper;
    case TrendAlternative::decreasing:
      return normal_tails(z).lower;
    case TrendAlternative::two_sided:
    default:
      return std::fmin(1.0, 2 * normal_tails(-std::fabs(z)).lower);
  }
}

}  // namespace brismolt
