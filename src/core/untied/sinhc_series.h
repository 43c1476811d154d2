// The power series behind log(sinh(x) / x), the term of the untied null's
// cumulant generating function:
//   log(sinh(x) / x) = sum_{n >= 1} c_n (x / pi)^(2n),  c_n = (-1)^(n+1) zeta(2n) / n,
// convergent for |x| < pi; and sums of powers of whole numbers, scaled so
// that none overflows.
#ifndef BRISMOLT_UNTIED_SINHC_SERIES_H
#define BRISMOLT_UNTIED_SINHC_SERIES_H

#include <array>
#include <cstdint>

namespace brismolt {

// Terms enough for |x| / pi up to 2 / pi (0.405^48 is below 1e-18).
constexpr int kSinhcTerms = 48;

// c_1 .. c_kSinhcTerms.
const std::array<double, kSinhcTerms>& sinhc_coefficients();

// sum_{i = 1}^{m} (i / scale)^(2n) for n = 1 .. kSinhcTerms, for
// 0 <= m <= scale.
std::array<double, kSinhcTerms> scaled_even_power_sums(std::int64_t m, std::int64_t scale);

// log(sinh(x) / x) and its first two derivatives, for x >= 0.
void log_sinhc(double x, double* value, double* first, double* second);

}  // namespace brismolt

#endif
