#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "common/worker_pool.h"

namespace imgbind {
namespace {

TEST(WorkerPool, RunsEveryIndexOnceWhateverTheLimitAndNesting) {
  WorkerPool& pool = WorkerPool::shared();
  EXPECT_GE(pool.concurrency(), 1u);
  for (unsigned limit : {1u, 2u, 64u}) {
    SCOPED_TRACE(limit);
    std::vector<std::atomic<int>> hits(200);
    pool.parallel_for(hits.size(), limit, [&](size_t i) {
      // A nested call must not wait for threads that are all busy with the outer one.
      std::atomic<int> inner{0};
      pool.parallel_for(3, limit, [&](size_t) { inner.fetch_add(1); });
      hits[i].fetch_add(inner.load() == 3 ? 1 : 100);
    });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
  }
  pool.parallel_for(0, 4, [](size_t) { FAIL(); });
}

}  // namespace
}  // namespace imgbind
