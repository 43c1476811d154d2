#include "common/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace brismolt {

std::int32_t hardware_threads() {
  const unsigned reported = std::thread::hardware_concurrency();
  return static_cast<std::int32_t>(std::clamp<unsigned>(reported, 1, 1 << 16));
}

class WorkerPool;

namespace {

// Defined before the shutdown at exit below, so destroyed after it.
std::mutex pool_creation;
WorkerPool* process_pool = nullptr;

}  // namespace

class WorkerPool {
 public:
  // The pool of this process, made on first use; a pool inherited through
  // fork() is left alone (its mutex may have been held by a thread that no
  // longer exists, its threads cannot be joined).
  static WorkerPool& current() {
    const std::lock_guard<std::mutex> lock(pool_creation);
    WorkerPool*& pool = process_pool;
    if (pool != nullptr && pool->owner_ != getpid()) pool = nullptr;
    if (pool == nullptr) pool = new WorkerPool;
    return *pool;
  }

  static void shut_down() {
    WorkerPool* pool = nullptr;
    {
      const std::lock_guard<std::mutex> lock(pool_creation);
      std::swap(pool, process_pool);
    }
    if (pool == nullptr || pool->owner_ != getpid()) return;
    {
      const std::lock_guard<std::mutex> lock(pool->mutex_);
      pool->stopping_ = true;
    }
    pool->work_signal_.notify_all();
    for (std::thread& thread : pool->threads_) thread.join();
    delete pool;
  }

  void offer(HelperOffer* offer) {
    std::unique_lock<std::mutex> lock(mutex_);
    offers_.push_back(offer);
    std::int32_t wanted = 0;
    for (const HelperOffer* open : offers_) wanted += open->wanted_;
    // A thread that cannot be started leaves its share to the others and to
    // the offering thread.
    try {
      while (idle_ + starting_ < wanted) {
        threads_.emplace_back([this] { serve(); });
        ++starting_;
      }
    } catch (const std::system_error&) {
    }
    lock.unlock();
    work_signal_.notify_all();
  }

  bool wait_for_helpers(HelperOffer* offer, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (offer->wanted_ > 0) {
      offer->wanted_ = 0;
      offers_.erase(std::find(offers_.begin(), offers_.end(), offer));
    }
    return finished_signal_.wait_for(lock, timeout, [offer] { return offer->active_ == 0; });
  }

 private:
  WorkerPool() : owner_(getpid()) {}

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      work_signal_.wait(lock, [this] { return stopping_ || !offers_.empty(); });
      --idle_;
      if (stopping_) return;
      HelperOffer* offer = offers_.front();
      if (--offer->wanted_ == 0) offers_.pop_front();
      ++offer->active_;
      lock.unlock();
      offer->run_(offer->context_);
      lock.lock();
      if (--offer->active_ == 0) finished_signal_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable work_signal_;
  std::condition_variable finished_signal_;
  // The offers still wanting helpers, oldest first.
  std::deque<HelperOffer*> offers_;
  std::vector<std::thread> threads_;
  // Threads waiting for work, and threads started that have not yet
  // begun to wait: both will take the next offer.
  std::int32_t idle_ = 0;
  std::int32_t starting_ = 0;
  bool stopping_ = false;
};

namespace {

// A process that unloads the library without shutting the pool down (or
// exits) joins its threads here, before their code is unmapped.
struct PoolShutdownAtExit {
  ~PoolShutdownAtExit() { WorkerPool::shut_down(); }
} pool_shutdown_at_exit;

}  // namespace

HelperOffer::HelperOffer(std::int32_t helpers, void (*run)(void*), void* context)
    : run_(run), context_(context), wanted_(std::max(helpers, 0)), pool_(nullptr) {
  if (wanted_ == 0) return;
  pool_ = &WorkerPool::current();
  pool_->offer(this);
}

HelperOffer::~HelperOffer() {
  while (!wait_for_helpers(std::chrono::milliseconds(100))) {
  }
}

bool HelperOffer::wait_for_helpers(std::chrono::milliseconds timeout) {
  return pool_ == nullptr || pool_->wait_for_helpers(this, timeout);
}

void shut_down_worker_pool() { WorkerPool::shut_down(); }

}  // namespace brismolt
