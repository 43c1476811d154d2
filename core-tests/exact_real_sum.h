// A test-only exact accumulator for sums of doubles and of products of two
// doubles, written independently of the package's fixed-point code: signed
// 32-bit digits held in 64-bit words over every place value such sums can
// have, normalised only when its sign is asked for. It checks a rounded
// result by comparing the exact value with the midpoints to the result's
// neighbours, so no rounding of its own is involved.
#ifndef BRISMOLT_EXACT_REAL_SUM_H
#define BRISMOLT_EXACT_REAL_SUM_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace brismolt_test {

__extension__ typedef unsigned __int128 Wide;

class ExactRealSum {
 public:
  ExactRealSum() : digits_(kDigits, 0) {}

  // += (or -=) magnitude * 2^exponent.
  void add(Wide magnitude, int exponent, bool negative) {
    const int place = exponent - kLowestPlace;
    const int first = place / 32;
    const int shift = place % 32;
    for (int k = 0; magnitude != 0; ++k, magnitude >>= 32) {
      const std::int64_t chunk = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(magnitude & 0xffffffffu) << shift);
      const std::int64_t low = chunk & 0xffffffff;
      const std::int64_t high = chunk >> 32;
      digits_[first + k] += negative ? -low : low;
      digits_[first + k + 1] += negative ? -high : high;
    }
  }

  // += x * 2^extra for a finite x.
  void add_double(double x, int extra = 0) {
    if (x == 0) return;
    int exponent;
    const double fraction = std::frexp(std::fabs(x), &exponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    add(significand, exponent - 53 + extra, x < 0);
  }

  // += a * b * 2^extra for finite a and b, exactly.
  void add_product(double a, double b, int extra) {
    if (a == 0 || b == 0) return;
    int ea, eb;
    const auto ma = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(a), &ea), 53));
    const auto mb = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(b), &eb), 53));
    add(static_cast<Wide>(ma) * mb, ea + eb - 106 + extra, (a < 0) != (b < 0));
  }

  // -1, 0 or 1.
  int sign() const {
    std::vector<std::int64_t> d = digits_;
    std::int64_t carry = 0;
    bool any = false;
    for (auto& digit : d) {
      digit += carry;
      carry = digit >> 32;  // floor division by 2^32
      digit -= carry * (std::int64_t{1} << 32);
      any = any || digit != 0;
    }
    if (carry != 0) return carry < 0 ? -1 : 1;
    return any ? 1 : 0;
  }

 private:
  static constexpr int kLowestPlace = -2400;
  static constexpr int kDigits = 4800 / 32 + 8;
  std::vector<std::int64_t> digits_;
};

// Whether `got` is `twice_exact` / 2 rounded to nearest, ties to even, with
// overflow to +-Inf as IEEE rounding has it.
inline bool is_correctly_rounded(const ExactRealSum& twice_exact, double got) {
  constexpr double largest = std::numeric_limits<double>::max();
  if (std::isnan(got)) return false;
  // The sign of twice_exact - a - b, an infinite b standing for +-2^1024.
  auto twice_exact_minus = [&twice_exact](double a, double b) {
    ExactRealSum d = twice_exact;
    d.add_double(-a);
    if (std::isinf(b)) {
      d.add(1, 1024, b > 0);
    } else {
      d.add_double(-b);
    }
    return d.sign();
  };
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (std::isinf(got)) {
    // Past the midpoint between the largest double and 2^1024, which rounds
    // away (2^1024 counting as even).
    return got > 0 ? twice_exact_minus(largest, infinity) >= 0
                   : twice_exact_minus(-largest, -infinity) <= 0;
  }
  const int low = twice_exact_minus(got, std::nextafter(got, -infinity));
  const int high = twice_exact_minus(got, std::nextafter(got, infinity));
  if (low < 0 || high > 0) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &got, sizeof bits);
  if ((low == 0 || high == 0) && (bits & 1) != 0) return false;
  // A zero result is +0.
  return !(got == 0 && std::signbit(got));
}

}  // namespace brismolt_test

#endif
