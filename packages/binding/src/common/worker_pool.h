#pragma once

#include <cstddef>
#include <functional>

namespace imgbind {

// One pool of worker threads for the whole process, sized from the processors this
// process may run on, started on first use and never stopped.
class WorkerPool {
 public:
  static WorkerPool& shared();

  // Threads that can work at once, the caller's included.
  unsigned concurrency() const { return workers_ + 1; }

  // Calls `task(i)` for every i below `count`, on at most `max_parallel` threads at
  // once counting the caller, which takes part and returns when every call is done.
  // `task` must not throw.
  void parallel_for(size_t count, unsigned max_parallel, const std::function<void(size_t)>& task);

 private:
  explicit WorkerPool(unsigned workers);
  struct State;

  unsigned workers_ = 0;
  State* state_ = nullptr;
};

// Processors in this process's CPU affinity mask (at least 1).
unsigned usable_processors();

}  // namespace imgbind
