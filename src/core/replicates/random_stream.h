// The Monte Carlo replicates' own random numbers: xoshiro256++ (Blackman and
// Vigna), seeded by the caller from R's generator. A replicate needs several
// numbers per observation, and R's unif_rand() costs more per call than the
// whole of the rest of the work; seeding each batch from R keeps set.seed()
// and the batches' parallel streams in charge of every replicate.
#ifndef BRISMOLT_RANDOM_STREAM_H
#define BRISMOLT_RANDOM_STREAM_H

#include <algorithm>
#include <array>
#include <cstdint>

namespace brismolt {

class RandomStream {
 public:
  // The state is spread from the seed words by splitmix64, so that any seed,
  // however regular, gives a well-mixed state (never all zero).
  explicit RandomStream(const std::array<std::uint64_t, 2>& seed) {
    std::uint64_t spread = seed[0];
    for (std::size_t k = 0; k < state_.size(); ++k) {
      if (k == 2) spread ^= seed[1];
      state_[k] = splitmix64(spread);
    }
  }

  std::uint64_t next() {
    const std::uint64_t result = rotate_left(state_[0] + state_[3], 23) + state_[0];
    const std::uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = rotate_left(state_[3], 45);
    return result;
  }

  // A whole number uniform on [0, n), 1 <= n <= 2^32, by Lemire's
  // multiply-and-reject: one 32-bit number, one product, and a rejection
  // only when the product's low half falls below 2^32 mod n.
  std::uint32_t below(std::uint64_t n) {
    std::uint64_t product = next_32() * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
      const std::uint64_t threshold = ((std::uint64_t{1} << 32) - n) % n;
      while (low < threshold) {
        product = next_32() * n;
        low = static_cast<std::uint32_t>(product);
      }
    }
    return static_cast<std::uint32_t>(product >> 32);
  }

  // A double uniform on the open interval (0, 1): 53 random bits, centred in
  // their interval so that neither end is ever reached.
  double open_uniform() { return open_unit_interval(next() >> 11); }

  // (bits + 1/2) 2^-53 for bits below 2^53. From 2^52 on, the half rounds
  // to an even neighbour, and for the largest bits to 1 itself: that one
  // becomes the largest double below 1.
  static double open_unit_interval(std::uint64_t bits) {
    return std::min((static_cast<double>(bits) + 0.5) * 0x1p-53, 0x1.fffffffffffffp-1);
  }

 private:
  // Each 64-bit number serves two 32-bit ones.
  std::uint64_t next_32() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const std::uint64_t bits = next();
    spare_ = bits >> 32;
    has_spare_ = true;
    return bits & 0xffffffffu;
  }

  static std::uint64_t rotate_left(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }

  static std::uint64_t splitmix64(std::uint64_t& counter) {
    std::uint64_t z = (counter += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  std::array<std::uint64_t, 4> state_{};
  std::uint64_t spare_ = 0;
  bool has_spare_ = false;
};

}  // namespace brismolt

#endif
