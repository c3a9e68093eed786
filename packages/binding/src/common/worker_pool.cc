#include "common/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace imgbind {

namespace {

// One parallel_for call. Helpers that arrive after the last index has been handed out
// find nothing to do; the caller's `task` is never touched once `done` reaches `count`.
struct Job {
  const std::function<void(size_t)>* task = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  size_t done = 0;

  void work() {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      (*task)(i);
      std::lock_guard<std::mutex> lock(mutex);
      if (++done == count) finished.notify_all();
    }
  }
};

}  // namespace

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> queue;

  void run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return !queue.empty(); });
        job = std::move(queue.front());
        queue.pop_front();
      }
      job->work();
    }
  }
};

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned workers) : state_(new State) {
  for (unsigned i = 0; i < workers; ++i) {
    try {
      std::thread([state = state_] { state->run(); }).detach();
      workers_ += 1;
    } catch (const std::system_error&) {
      break;  // fewer threads than hoped; the callers still do the work
    }
  }
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: its detached threads may outlive static destruction.
  static WorkerPool* pool = new WorkerPool(usable_processors() - 1);
  return *pool;
}

void WorkerPool::parallel_for(size_t count, unsigned max_parallel,
                              const std::function<void(size_t)>& task) {
  if (count == 0) return;
  auto job = std::make_shared<Job>();
  job->task = &task;
  job->count = count;
  const size_t helpers =
      std::min<size_t>({size_t(workers_), count - 1, size_t(std::max(1u, max_parallel) - 1)});
  if (helpers > 0) {
    // Helpers already queued may run `task`, so a failure here must not leave early.
    try {
      std::lock_guard<std::mutex> lock(state_->mutex);
      for (size_t i = 0; i < helpers; ++i) state_->queue.push_back(job);
    } catch (const std::bad_alloc&) {
    }
    state_->wake.notify_all();
  }
  job->work();
  std::unique_lock<std::mutex> lock(job->mutex);
  job->finished.wait(lock, [&] { return job->done == job->count; });
}

}  // namespace imgbind
