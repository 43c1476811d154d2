// Binomial coefficients C(m, c) for every m up to a largest one and every c
// up to a largest split, each as a mantissa in [0.5, 1) and a power of two,
// so that neither C(5000, 2500) overflows nor a product of many of them
// underflows. Each comes from C(m, c - 1) by one multiplication and one
// division: its relative error is below 2c units of the last place.
#ifndef BRISMOLT_EXACT_SCALED_BINOMIALS_H
#define BRISMOLT_EXACT_SCALED_BINOMIALS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brismolt {

struct ScaledNumber {
  double mantissa = 0.5;
  std::int32_t exponent = 1;
};

inline ScaledNumber scaled(double value) {
  ScaledNumber number;
  number.mantissa = std::frexp(value, &number.exponent);
  return number;
}

// C(m, c) by the product formula, m >= c >= 0.
inline ScaledNumber scaled_binomial(std::int64_t m, std::int64_t c) {
  ScaledNumber result = scaled(1);
  for (std::int64_t j = 1; j <= c; ++j) {
    const ScaledNumber step = scaled(result.mantissa * static_cast<double>(m - c + j) /
                                     static_cast<double>(j));
    result.mantissa = step.mantissa;
    result.exponent += step.exponent;
  }
  return result;
}

class ScaledBinomials {
 public:
  ScaledBinomials(std::int64_t largest_m, std::int64_t largest_c)
      : width_(static_cast<std::size_t>(largest_c) + 1),
        mantissas_((static_cast<std::size_t>(largest_m) + 1) * width_, 0.0),
        exponents_(mantissas_.size(), 0) {
    for (std::int64_t m = 0; m <= largest_m; ++m) {
      ScaledNumber current = scaled(1);
      const std::size_t row = static_cast<std::size_t>(m) * width_;
      mantissas_[row] = current.mantissa;
      exponents_[row] = current.exponent;
      for (std::int64_t c = 1; c <= largest_c && c <= m; ++c) {
        const ScaledNumber step = scaled(current.mantissa * static_cast<double>(m - c + 1) /
                                         static_cast<double>(c));
        current.mantissa = step.mantissa;
        current.exponent += step.exponent;
        mantissas_[row + static_cast<std::size_t>(c)] = current.mantissa;
        exponents_[row + static_cast<std::size_t>(c)] = current.exponent;
      }
    }
  }

  // For c <= m, m and c within the table's bounds.
  double mantissa(std::int64_t m, std::int64_t c) const {
    return mantissas_[static_cast<std::size_t>(m) * width_ + static_cast<std::size_t>(c)];
  }
  std::int32_t exponent(std::int64_t m, std::int64_t c) const {
    return exponents_[static_cast<std::size_t>(m) * width_ + static_cast<std::size_t>(c)];
  }

 private:
  std::size_t width_;
  std::vector<double> mantissas_;
  std::vector<std::int32_t> exponents_;
};

}  // namespace brismolt

#endif
