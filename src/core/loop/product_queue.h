// Contributing products wait, in loop order, in one of two L1-sized buffers:
// the pair loop filters candidates into one buffer while it adds the other
// buffer's products to the sum a few at a time, so that the serial chain of
// additions runs alongside the filtering instead of after it.
//
// A full buffer is padded with +0.0 to a whole number of steps. Adding +0.0
// changes nothing: the running sum starts at +0.0 and a round-to-nearest sum
// is never -0.0 unless both terms are, so the sum is never -0.0 and s + 0.0
// is s (also for infinities and NaN).
#ifndef BRISMOLT_PRODUCT_QUEUE_H
#define BRISMOLT_PRODUCT_QUEUE_H

#include <cstdint>

namespace brismolt {

class ProductQueue {
 public:
  // Products added per call of add_some.
  static constexpr std::int64_t kStep = 4;
  // A buffer is full at this many products; two of them take 16 KiB.
  static constexpr std::int64_t kCapacity = 1024;
  // Room past a full buffer for one block of up to this many products.
  static constexpr std::int64_t kMaxBlock = 8;
  static constexpr std::int64_t kBufferLength = kCapacity + kMaxBlock + kStep;
  static constexpr std::int64_t kStorageLength = 2 * kBufferLength;

  // `storage` holds kStorageLength doubles and outlives the queue.
  explicit ProductQueue(double* storage)
      : filling_(storage), draining_(storage + kBufferLength) {}

  // Where the next products go; writing past them is harmless up to a
  // whole block.
  double* tail() { return filling_ + filled_; }
  void grow(std::int64_t count) { filled_ += count; }

  // Adds the next step of the draining buffer, if any is left.
  void add_some(double& sum) {
    if (drained_ < drain_end_) {
      const double* p = draining_ + drained_;
      sum = sum + p[0];
      sum = sum + p[1];
      sum = sum + p[2];
      sum = sum + p[3];
      drained_ += kStep;
    }
  }

  // After at most one block since the last call: once the filling buffer is
  // full, finishes the draining one and swaps them.
  void rotate_if_full(double& sum) {
    if (filled_ >= kCapacity) rotate(sum);
  }

  // Every product queued so far, added in order.
  double finish(double sum) {
    rotate(sum);
    rotate(sum);
    return sum;
  }

 private:
  void rotate(double& sum) {
    while (drained_ < drain_end_) add_some(sum);
    while (filled_ % kStep != 0) filling_[filled_++] = 0.0;
    double* const drained_buffer = draining_;
    draining_ = filling_;
    filling_ = drained_buffer;
    drained_ = 0;
    drain_end_ = filled_;
    filled_ = 0;
  }

  double* filling_;
  double* draining_;
  std::int64_t filled_ = 0;
  std::int64_t drained_ = 0;
  std::int64_t drain_end_ = 0;
};

}  // namespace brismolt

#endif
