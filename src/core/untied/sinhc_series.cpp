#include "untied/sinhc_series.h"

#include <cmath>

namespace brismolt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// zeta(2n) for n = 1 .. kSinhcTerms: the sum to 1000 and its tail by
// Euler-Maclaurin, beyond what a double holds for n >= 2; zeta(2) exactly.
std::array<double, kSinhcTerms> even_zeta() {
  std::array<double, kSinhcTerms> zeta{};
  zeta[0] = kPi * kPi / 6;
  for (int n = 2; n <= kSinhcTerms; ++n) {
    const double power = 2.0 * n;
    double sum = 0;
    // Smallest terms first.
    for (int k = 1000; k >= 1; --k) sum += std::pow(static_cast<double>(k), -power);
    const double last = 1000.0;
    sum += std::pow(last, 1 - power) / (power - 1) - std::pow(last, -power) / 2;
    zeta[static_cast<std::size_t>(n - 1)] = sum;
  }
  return zeta;
}

const std::array<double, kSinhcTerms>& zeta_values() {
  static const std::array<double, kSinhcTerms> zeta = even_zeta();
  return zeta;
}

}  // namespace

const std::array<double, kSinhcTerms>& sinhc_coefficients() {
  static const std::array<double, kSinhcTerms> coefficients = [] {
    std::array<double, kSinhcTerms> c{};
    const auto& zeta = zeta_values();
    for (int n = 1; n <= kSinhcTerms; ++n) {
      const double sign = n % 2 == 1 ? 1 : -1;
      c[static_cast<std::size_t>(n - 1)] = sign * zeta[static_cast<std::size_t>(n - 1)] / n;
    }
    return c;
  }();
  return coefficients;
}

std::array<double, kSinhcTerms> scaled_even_power_sums(std::int64_t m, std::int64_t scale) {
  std::array<double, kSinhcTerms> sums{};
  if (m <= 0) return sums;
  const double s = static_cast<double>(scale);
  // Few terms are summed as they are, smallest first.
  constexpr std::int64_t kMostSummed = 40;
  if (m <= kMostSummed) {
    for (std::int64_t i = 1; i <= m; ++i) {
      const double ratio = static_cast<double>(i) / s;
      const double square = ratio * ratio;
      double power = square;
      for (int n = 0; n < kSinhcTerms; ++n) {
        sums[static_cast<std::size_t>(n)] += power;
        power *= square;
      }
    }
    return sums;
  }
  // Faulhaber's formula, divided by scale^p:
  //   (m / scale)^p [m / (p + 1) + 1 / 2 + sum_k b_k p!/(p - 2k + 1)! m^(1 - 2k)],
  // b_k = B_2k / (2k)! = (-1)^(k+1) 2 zeta(2k) / (2 pi)^(2k). For m past
  // 40 its terms fall by at least a factor of (p / (2 pi m))^2 < 0.15 each
  // (p up to 96), so it stops long before the last one and nothing cancels.
  const auto& zeta = zeta_values();
  const double mm = static_cast<double>(m);
  const double ratio_square = (mm / s) * (mm / s);
  double ratio_power = 1;  // (m / scale)^p
  for (int n = 1; n <= kSinhcTerms; ++n) {
    ratio_power *= ratio_square;
    const int p = 2 * n;
    double bracket = mm / (p + 1) + 0.5;
    double falling = p;  // p (p - 1) ... (p - 2k + 2)
    double inverse_power = 1 / mm;  // m^(1 - 2k)
    double two_pi_power = 4 * kPi * kPi;
    for (int k = 1; 2 * k - 1 <= p && k <= kSinhcTerms; ++k) {
      const double sign = k % 2 == 1 ? 1 : -1;
      const double b = sign * 2 * zeta[static_cast<std::size_t>(k - 1)] / two_pi_power;
      const double term = b * falling * inverse_power;
      bracket += term;
      if (std::fabs(term) < 1e-19 * bracket) break;
      falling *= static_cast<double>(p - 2 * k + 1) * static_cast<double>(p - 2 * k);
      inverse_power /= mm * mm;
      two_pi_power *= 4 * kPi * kPi;
    }
    sums[static_cast<std::size_t>(n - 1)] = ratio_power * bracket;
  }
  return sums;
}

void log_sinhc(double x, double* value, double* first, double* second) {
  if (x < 0.5) {
    // The series: (x / pi)^2 is below 0.026, so 12 terms reach 1e-19.
    const auto& c = sinhc_coefficients();
    const double r = (x / kPi) * (x / kPi);
    double f = 0, f1 = 0, f2 = 0;
    for (int n = 12; n >= 1; --n) {
      const double cn = c[static_cast<std::size_t>(n - 1)];
      f = f * r + cn;
      f1 = f1 * r + 2 * n * cn;
      f2 = f2 * r + 2 * n * (2 * n - 1) * cn;
    }
    *value = f * r;
    *first = f1 * x / (kPi * kPi);
    *second = f2 / (kPi * kPi);
    return;
  }
  const double e = std::exp(-2 * x);
  *value = x - std::log(2 * x) + std::log1p(-e);
  *first = (1 + e) / (1 - e) - 1 / x;
  *second = 1 / (x * x) - 4 * e / ((1 - e) * (1 - e));
}

}  // namespace brismolt
