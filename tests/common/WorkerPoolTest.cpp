#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "swcore/common/WorkerPool.h"

using vantor::WorkerPool;

namespace {

// Runs `passes` passes of `count` workers through `pool`, sleeping `pause`
// between passes (long enough for the workers to fall asleep), and checks
// that every index ran once per pass on the thread it ran on before.
void runPasses(WorkerPool& pool, int count, int passes, std::chrono::microseconds pause,
               std::vector<std::thread::id>& threads) {
  const auto n = static_cast<std::size_t>(count);
  std::vector<int> runs(n, 0);
  std::vector<std::thread::id> seen(n);
  // Each worker writes only its own entries; the pass ends before they are read.
  std::vector<long> sums(n, 0);
  for (int p = 0; p < passes; ++p) {
    pool.run(count, [&](int i) {
      const auto k = static_cast<std::size_t>(i);
      ++runs[k];
      seen[k] = std::this_thread::get_id();
      for (int j = 0; j < 1000; ++j) sums[k] += j % (i + 2);
    });
    if (threads.size() < n) threads.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(runs[k], p + 1) << "worker " << k << " pass " << p;
      if (threads[k] == std::thread::id()) threads[k] = seen[k];
      EXPECT_EQ(seen[k], threads[k]) << "worker " << k << " pass " << p;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

}  // namespace

// Worker 0 is the calling thread; workers 1 … T−1 are the same pool threads
// pass after pass, whether they were polling (back-to-back passes) or
// asleep (passes milliseconds apart); a pass may use fewer workers.
TEST(WorkerPool, TasksRunOnTheSameThreadsPassAfterPass) {
  WorkerPool pool;
  ASSERT_TRUE(pool.prepare(3));
  EXPECT_EQ(pool.count(), 3);
  EXPECT_TRUE(pool.ready());
  std::vector<std::thread::id> threads;
  runPasses(pool, 3, 300, std::chrono::microseconds(0), threads);
  runPasses(pool, 3, 10, std::chrono::microseconds(3000), threads);
  runPasses(pool, 2, 50, std::chrono::microseconds(0), threads);
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[1], threads[0]);
  EXPECT_NE(threads[2], threads[0]);
  EXPECT_NE(threads[1], threads[2]);
}

// A new count replaces the workers; the same count starts nothing; a count
// of one needs no thread at all.
TEST(WorkerPool, CountChangesReplaceTheWorkers) {
  WorkerPool pool;
  int previous = 0;
  for (int count : {2, 4, 1, 3, 3}) {
    SCOPED_TRACE(count);
    vantor::detail::threadStartsBeforeFailure = 100;
    ASSERT_TRUE(pool.prepare(count));
    const int starts = 100 - vantor::detail::threadStartsBeforeFailure.load();
    vantor::detail::threadStartsBeforeFailure = -1;
    EXPECT_EQ(pool.count(), count);
    EXPECT_EQ(starts, count == previous ? 0 : count - 1);
    std::vector<std::thread::id> threads;
    runPasses(pool, count, 20, std::chrono::microseconds(0), threads);
    previous = count;
  }
}

// A refused start leaves the pool not ready (prepare says false) until a
// later prepare starts the missing workers, and only those.
TEST(WorkerPool, RefusedStartIsRetried) {
  WorkerPool pool;
  vantor::detail::threadStartsBeforeFailure = 2;
  EXPECT_FALSE(pool.prepare(5));
  EXPECT_FALSE(pool.ready());
  vantor::detail::threadStartsBeforeFailure = 2;
  EXPECT_TRUE(pool.prepare(5));
  EXPECT_EQ(vantor::detail::threadStartsBeforeFailure.load(), 0);
  vantor::detail::threadStartsBeforeFailure = -1;
  EXPECT_TRUE(pool.ready());
  std::vector<std::thread::id> threads;
  runPasses(pool, 5, 20, std::chrono::microseconds(0), threads);
}
