// Runs numbered blocks of work on worker threads while the calling thread
// answers the interrupt poll.
#ifndef BRISMOLT_BLOCK_RUNNER_H
#define BRISMOLT_BLOCK_RUNNER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// Blocks are short (milliseconds), so a stop request, from the poll or from
// a failing worker, takes effect within one block on every thread.
constexpr std::chrono::milliseconds kPollInterval{100};

// make_worker() gives each thread its own state, a callable run(block).
// Blocks 0 .. count - 1 each run once, in increasing order of starting on
// each thread. With one thread they run in the calling thread, which polls
// between blocks. Rethrows the first exception of a worker, or the poll's,
// after every thread has stopped.
template <typename MakeWorker>
void run_blocks(std::int64_t count, std::int32_t threads, InterruptPoll poll,
                MakeWorker&& make_worker) {
  if (threads <= 1 || count <= 1) {
    auto worker = make_worker();
    auto last_poll = std::chrono::steady_clock::now();
    for (std::int64_t block = 0; block < count; ++block) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_poll >= kPollInterval) {
        poll_interrupt(poll);
        last_poll = now;
      }
      worker(block);
    }
    return;
  }

  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished_signal;
  std::int32_t finished = 0;
  std::exception_ptr failure;
  const auto record_failure = [&](std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = error;
    stop = true;
  };
  const auto work = [&] {
    try {
      auto worker = make_worker();
      while (!stop) {
        const std::int64_t block = next++;
        if (block >= count) break;
        worker(block);
      }
    } catch (...) {
      record_failure(std::current_exception());
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ++finished;
    finished_signal.notify_one();
  };

  // Stops and joins the workers however this function is left.
  struct Joiner {
    std::vector<std::thread> threads;
    std::atomic<bool>& stop;
    ~Joiner() {
      stop = true;
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{{}, stop};
  joiner.threads.reserve(static_cast<std::size_t>(threads));
  for (std::int32_t k = 0; k < threads; ++k) joiner.threads.emplace_back(work);

  std::unique_lock<std::mutex> lock(mutex);
  while (finished < threads) {
    finished_signal.wait_for(lock, kPollInterval);
    if (finished == threads || stop) continue;
    lock.unlock();
    try {
      poll_interrupt(poll);
    } catch (...) {
      record_failure(std::current_exception());
    }
    lock.lock();
  }
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brismolt

#endif
