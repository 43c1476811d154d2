// Runs numbered blocks of work on the calling thread and the worker pool's
// threads, the calling thread answering the interrupt poll.
#ifndef BRISMOLT_BLOCK_RUNNER_H
#define BRISMOLT_BLOCK_RUNNER_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>

#include "common/interrupt_poll.h"
#include "common/worker_pool.h"

namespace brismolt {

// Blocks are short (milliseconds), so a stop request, from the poll or from
// a failing thread, takes effect within one block on every thread.
constexpr std::chrono::milliseconds kPollInterval{100};

// The threads worth running `threads` were asked for: no more than there
// are blocks (`work`) or hardware threads, since more only wait for the
// others; at least one.
inline std::int32_t usable_threads(std::int32_t threads, std::int64_t work) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(
      1, std::min<std::int64_t>({threads, work, hardware_threads()})));
}

// make_worker() gives each thread its own state, a callable run(block).
// Blocks 0 .. count - 1 each run once, in increasing order of starting on
// each thread, on the calling thread and up to threads - 1 of the pool's
// (fewer when there are fewer blocks or cores, or when the pool's threads
// are busy with other work). The calling thread polls between its blocks,
// and while it waits for the others. Rethrows the first exception of a
// thread, or the poll's, after every thread has stopped.
template <typename MakeWorker>
void run_blocks(std::int64_t count, std::int32_t threads, InterruptPoll poll,
                MakeWorker&& make_worker) {
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto record_failure = [&](std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure) failure = error;
    stop = true;
  };
  const auto take_blocks = [&](auto&& between_blocks) {
    try {
      auto worker = make_worker();
      while (!stop) {
        between_blocks();
        const std::int64_t block = next++;
        if (block >= count) break;
        worker(block);
      }
    } catch (...) {
      record_failure(std::current_exception());
    }
  };
  auto help = [&] { take_blocks([] {}); };

  {
    HelperOffer offer(usable_threads(threads, count) - 1,
                      [](void* context) { (*static_cast<decltype(help)*>(context))(); },
                      &help);
    auto last_poll = std::chrono::steady_clock::now();
    take_blocks([&] {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_poll >= kPollInterval) {
        poll_interrupt(poll);
        last_poll = now;
      }
    });
    while (!offer.wait_for_helpers(kPollInterval)) {
      if (stop) continue;
      try {
        poll_interrupt(poll);
      } catch (...) {
        record_failure(std::current_exception());
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brismolt

#endif
