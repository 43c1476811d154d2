// run_blocks on the worker pool: every block once, failures and the poll's
// exception after every thread has stopped, calls within calls and from
// several threads at once, and the pool shut down, restarted and forked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/block_runner.h"
#include "common/worker_pool.h"

namespace {

using brismolt::run_blocks;

// How often each block ran, and on how many threads, for a run of `count`
// blocks on `threads`.
struct BlockCensus {
  std::vector<std::atomic<int>> runs;
  std::atomic<int> workers{0};
  explicit BlockCensus(std::int64_t count) : runs(static_cast<std::size_t>(count)) {}

  void run(std::int64_t count, std::int32_t threads, brismolt::InterruptPoll poll = nullptr) {
    run_blocks(count, threads, poll, [this] {
      ++workers;
      return [this](std::int64_t block) { ++runs[static_cast<std::size_t>(block)]; };
    });
  }
  bool each_once() const {
    for (const auto& r : runs) {
      if (r != 1) return false;
    }
    return true;
  }
};

TEST(BlockRunner, EveryBlockRunsOnceOnAnyNumberOfThreads) {
  for (const std::int32_t threads : {1, 2, 3, 8, 256}) {
    for (const std::int64_t count : {0, 1, 2, 7, 1000}) {
      BlockCensus census(count);
      census.run(count, threads);
      EXPECT_TRUE(census.each_once()) << threads << " threads, " << count << " blocks";
      EXPECT_LE(census.workers, brismolt::usable_threads(threads, count));
    }
  }
}

TEST(BlockRunner, ThreadsAreCappedByTheWorkAndTheHardware) {
  EXPECT_EQ(brismolt::usable_threads(8, 0), 1);
  EXPECT_EQ(brismolt::usable_threads(8, 3), std::min(3, brismolt::hardware_threads()));
  EXPECT_EQ(brismolt::usable_threads(1 << 20, 1 << 20), brismolt::hardware_threads());
  EXPECT_EQ(brismolt::usable_threads(0, 10), 1);
}

struct Failure {};

TEST(BlockRunner, FirstFailureIsRethrownAfterEveryThreadStops) {
  for (const std::int32_t threads : {1, 4}) {
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    EXPECT_THROW(run_blocks(10000, threads, nullptr,
                            [&] {
                              return [&](std::int64_t block) {
                                ++running;
                                ++ran;
                                std::this_thread::sleep_for(std::chrono::microseconds(50));
                                --running;
                                if (block == 20) throw Failure{};
                              };
                            }),
                 Failure);
    EXPECT_EQ(running, 0);
    EXPECT_LT(ran, 10000);
  }
}

struct Interrupted {};
std::atomic<int> polls{0};
std::thread::id expected_poller;
std::atomic<bool> polled_elsewhere{false};
void interrupt_on_second_poll() {
  if (std::this_thread::get_id() != expected_poller) polled_elsewhere = true;
  if (++polls >= 2) throw Interrupted{};
}

TEST(BlockRunner, PollRunsOnTheCallingThreadAndStopsTheRun) {
  for (const std::int32_t threads : {1, 4}) {
    polls = 0;
    expected_poller = std::this_thread::get_id();
    std::atomic<std::int64_t> ran{0};
    EXPECT_THROW(run_blocks(1 << 30, threads, interrupt_on_second_poll,
                            [&] {
                              return [&](std::int64_t) {
                                ++ran;
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              };
                            }),
                 Interrupted);
    EXPECT_FALSE(polled_elsewhere);
    EXPECT_GE(polls, 2);
    EXPECT_LT(ran, 1 << 30);
  }
}

TEST(BlockRunner, RunsWithinRunsAndFromSeveralThreadsAtOnce) {
  // A block that runs blocks of its own: the pool's threads may all be
  // busy, so each caller must be able to finish alone.
  std::atomic<std::int64_t> inner{0};
  run_blocks(16, 8, nullptr, [&] {
    return [&](std::int64_t) {
      run_blocks(50, 8, nullptr, [&] { return [&](std::int64_t) { ++inner; }; });
    };
  });
  EXPECT_EQ(inner, 16 * 50);

  std::vector<std::thread> callers;
  std::vector<int> exact(6, 0);
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([c, &exact] {
      BlockCensus census(3000);
      census.run(3000, 5);
      exact[static_cast<std::size_t>(c)] = census.each_once();
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(exact, std::vector<int>(6, 1));
}

TEST(BlockRunner, PoolRestartsAfterShutdown) {
  for (int round = 0; round < 3; ++round) {
    BlockCensus census(500);
    census.run(500, 4);
    EXPECT_TRUE(census.each_once());
    brismolt::shut_down_worker_pool();
  }
  brismolt::shut_down_worker_pool();
}

TEST(BlockRunner, ForkedChildRunsOnAPoolOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in the child of a threaded process";
#elif defined(__SANITIZE_ADDRESS__)
  // The parent's workers may still be starting when fork() is called (the
  // caller can run every block first), and this sanitizer's allocator, unlike
  // the C library's, takes no lock around fork(): a lock one of them held is
  // held for ever in the child, whose new threads then wait on it.
  GTEST_SKIP() << "AddressSanitizer's allocator is not fork-safe while other threads allocate";
#endif
  BlockCensus before(500);
  before.run(500, 4);
  ASSERT_TRUE(before.each_once());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    BlockCensus census(2000);
    census.run(2000, 4);
    brismolt::shut_down_worker_pool();
    _exit(census.each_once() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  BlockCensus after(500);
  after.run(500, 4);
  EXPECT_TRUE(after.each_once());
}

}  // namespace
