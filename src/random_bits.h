// Uniform whole numbers from a generator of uniform doubles, spending only
// the bits that each number needs: the leading bits of every draw are kept
// in a reservoir, and a number below n takes as many bits as n - 1 has,
// drawn again while they make n or more (so every number is equally likely).
// R's own sample() spends at least one draw per number, which at one draw
// per observation would cost more than the statistic itself.
#ifndef BRISMOLT_RANDOM_BITS_H
#define BRISMOLT_RANDOM_BITS_H

#include <cstdint>

#include "bit_scan.h"

namespace brismolt {

class RandomBits {
 public:
  // `uniform` returns doubles in [0, 1) whose first `bits_per_draw` binary
  // digits (1 to 32) are independent fair bits.
  RandomBits(double (*uniform)(), int bits_per_draw)
      : uniform_(uniform),
        bits_per_draw_(bits_per_draw),
        scale_(static_cast<double>(std::uint64_t{1} << bits_per_draw)) {}

  // A whole number uniform on [0, n), for 1 <= n <= 2^31.
  std::int64_t below(std::int64_t n) {
    if (n <= 1) return 0;
    const int bits = 64 - count_leading_zeros(static_cast<std::uint64_t>(n - 1));
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    for (;;) {
      while (count_ < bits) refill();
      const std::uint64_t candidate = reservoir_ & mask;
      reservoir_ >>= bits;
      count_ -= bits;
      if (candidate < static_cast<std::uint64_t>(n)) return static_cast<std::int64_t>(candidate);
    }
  }

 private:
  void refill() {
    const auto draw = static_cast<std::uint64_t>(uniform_() * scale_);
    reservoir_ |= draw << count_;
    count_ += bits_per_draw_;
  }

  double (*uniform_)();
  int bits_per_draw_;
  double scale_;
  std::uint64_t reservoir_ = 0;
  int count_ = 0;
};

}  // namespace brismolt

#endif
