#pragma once

// Threads started once and woken for each pass of work, so that a pass costs
// a hand-over rather than a thread start. Internal to the library.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "swcore/common/Export.h"

namespace vantor {

namespace detail {
/// Test seam: the number of thread starts that succeed before every further
/// start fails (negative: never fail). Only tests set it.
SWCORE_API extern std::atomic<int> threadStartsBeforeFailure;
/// Takes one start from the test seam: false when the seam refuses it.
bool threadStartAllowed();
}  // namespace detail

/// Runs passes of up to `count()` workers: worker 0 on the calling thread,
/// workers 1 … count−1 on threads that the pool starts once and keeps
/// between passes. A worker that finds no pass waiting yields its core for
/// a short while (the next pass of a step usually follows at once), then
/// sleeps until the next pass is handed to it.
///
/// One owner thread: one pass at a time, and no call while a pass runs.
class WorkerPool {
 public:
  /// Work of worker `index` of a pass; `context` is what `run` was given.
  using Task = void (*)(void* context, int index);

  WorkerPool() = default;
  /// Stops and joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Makes the pool fit passes of `count` (≥ 1) workers: the workers of a
  /// different count are stopped, then every missing one is started. False
  /// when the platform refuses a thread; the workers that did start stay,
  /// and the next call starts the rest.
  bool prepare(int count);
  /// Workers per pass the pool is prepared for (0 before `prepare`).
  int count() const { return passWorkers; }
  /// Whether every worker of `count()` is running.
  bool ready() const { return passWorkers > 0 && startedWorkers == passWorkers - 1; }
  /// Runs task(context, i) for i = 0 … count−1 (i = 0 here) and returns once
  /// every one has finished; what a task wrote is then visible here. Needs
  /// `ready()` and 1 ≤ `count` ≤ `count()`.
  void run(int count, Task task, void* context) noexcept;
  /// The same for a callable `work(i)`.
  template <class Work>
  void run(int count, const Work& work) noexcept {
    run(count, [](void* w, int i) { (*static_cast<const Work*>(w))(i); }, const_cast<Work*>(&work));
  }

 private:
  // One pool thread, on a cache line of its own so that the owner's writes
  // to one slot do not disturb another worker's polling.
  struct alignas(64) Slot {
    // Number of the last pass handed to this worker, and of the last it finished.
    std::atomic<std::uint32_t> posted{0};
    std::atomic<std::uint32_t> finished{0};
    Task task = nullptr;
    void* context = nullptr;
    int index = 0;
    bool stop = false;
    // A sleeping worker (or the owner waiting for it) is woken through these.
    std::mutex mutex;
    std::condition_variable wake;
    bool workerSleeps = false;
    bool ownerSleeps = false;
    std::thread thread;
  };

  static void workerLoop(Slot& slot);
  void stopAll();

  std::unique_ptr<Slot[]> slots;
  int passWorkers = 0;
  int startedWorkers = 0;
  std::uint32_t pass = 0;
};

}  // namespace vantor
