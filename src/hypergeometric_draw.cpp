/*
 * Draws how many white items turn up in a sample without replacement, by subtracting probabilities
 * from one uniform number, outward from the likeliest count, until nothing is left of it.
 */
#include "hypergeometric_draw.h"
#include <algorithm>
#include <cmath>
namespace brismolt {
// placeholder: inversion from the mode (chop-down), pmf by lgamma
std::int64_t hypergeometric_draw(RandomStream& random, std::int64_t white, std::int64_t black,
                                 std::int64_t draws) {
  const double K = white, B = black, t = draws;
  // With 5 white, 3 black and 4 draws, at least 1 and at most 4 are white.
  const std::int64_t lo = std::max<std::int64_t>(0, draws - black), hi = std::min(white, draws);
  if (lo == hi) return lo;
  auto lf = [](double x) { return std::lgamma(x + 1); };
  auto logpmf = [&](double x) { return lf(K) - lf(x) - lf(K - x) + lf(B) - lf(t - x) - lf(B - t + x) - (lf(K + B) - lf(t) - lf(K + B - t)); };
  std::int64_t mode = static_cast<std::int64_t>(std::floor((t + 1) * (K + 1) / (K + B + 2)));
  mode = std::min(std::max(mode, lo), hi);
  // Rounding can leave u above zero after the whole range is subtracted; a fresh uniform then
  // restarts the search.
  for (;;) {
  double u = random.open_uniform();
  double fm = std::exp(logpmf(mode));
  u -= fm; if (u <= 0) return mode;
  double fu = fm, fd = fm; std::int64_t up = mode, dn = mode;
  while (up < hi || dn > lo) {
    if (up < hi) { double x = up; fu *= (K - x) * (t - x) / ((x + 1) * (B - t + x + 1)); ++up; u -= fu; if (u <= 0) return up; }
    if (dn > lo) { double x = dn; fd *= x * (B - t + x) / ((K - x + 1) * (t - x + 1)); --dn; u -= fd; if (u <= 0) return dn; }
  }
  }
}
}
