// The process's worker threads: started when a computation first asks for
// them, kept between calls (starting and joining threads on every call
// costs a screen of 20000 tests about a twentieth of its time), and shared
// out to the calls that offer them work.
#ifndef BRISMOLT_WORKER_POOL_H
#define BRISMOLT_WORKER_POOL_H

#include <chrono>
#include <cstdint>

namespace brismolt {

// The hardware's threads, at least 1 (1 when the system does not say).
std::int32_t hardware_threads();

class WorkerPool;

// Offers work to up to `helpers` threads of the pool, started as needed
// (each helper calls run(context) once; run must not throw), while the
// offering thread works on it too. Threads busy with another call's work
// do not join: the offering thread must be able to finish the work alone.
// The offer is withdrawn, and its helpers waited for, however the offering
// scope is left.
class HelperOffer {
 public:
  HelperOffer(std::int32_t helpers, void (*run)(void*), void* context);
  ~HelperOffer();
  HelperOffer(const HelperOffer&) = delete;
  HelperOffer& operator=(const HelperOffer&) = delete;

  // Withdraws the offer from the threads that have not joined yet, then
  // waits up to `timeout` for those that have: true once all have returned.
  bool wait_for_helpers(std::chrono::milliseconds timeout);


 private:
  friend class WorkerPool;
  void (*run_)(void*);
  void* context_;
  // Guarded by the pool's lock: the helpers still wanted, and those that
  // have joined and not yet returned.
  std::int32_t wanted_;
  std::int32_t active_ = 0;
  WorkerPool* pool_;
};

// Stops and joins the pool's threads (the package calls it when R unloads
// its library, so that no thread runs code about to be unmapped). No call
// may be running work on them; a later offer starts a new pool. In a child
// made by fork() the parent's threads do not exist: its pool is abandoned,
// never joined, and the child starts its own.
void shut_down_worker_pool();

}  // namespace brismolt

#endif
