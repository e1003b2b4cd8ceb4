#pragma once

#include <atomic>
#include <thread>

#include "swcore/common/Export.h"
#include "swcore/common/WorkerPool.h"  // the test seam of thread starts

namespace vantor {

class WaveSurface;
struct SumPass;
struct GeometryPass;

/// One worker of one pass: created for the pass, run, marked joined and
/// released when the pass ends. The step hands its records to the surface's
/// worker pool (`handle` then stays empty: the pool's threads outlive the
/// pass); `start` and `join` run a record on a thread of its own.
class SWCORE_API Thread {
 public:
  using Entry = unsigned int (*)(void*);

  // `state` values.
  static constexpr int CREATED = 0;
  static constexpr int RUNNING = 1;
  static constexpr int FINISHED = 2;
  static constexpr int JOINED = 3;

  Thread() = default;
  /// Joins a worker that is still running, so that its argument record is
  /// never released under it.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /// Starts `entry(arg)` on a new thread with the default stack. False when
  /// the platform cannot start one.
  bool start();
  /// Waits without time-out for the worker to end; `state` becomes JOINED.
  void join();
  bool isStarted() const { return handle.joinable(); }

  int state = CREATED;  // RUNNING and FINISHED are set by the worker, JOINED by the pass
  int spare = 0;
  Entry entry = nullptr;
  void* arg = nullptr;
  std::thread handle;  // empty until started and again once joined
};

/// The argument record of one worker of one pass.
struct WorkerArgs {
  int index = 0;                  // 0 … count−1
  WaveSurface* surface = nullptr;
  int count = 1;                  // workers in the pass
  SumPass* sumPass = nullptr;     // pass B only: the shared state of the sum
  GeometryPass* geometry = nullptr;  // geometry passes only: the per-range results
};

/// Vertex range first … last−1 of worker `index` of `count` over `n`
/// vertices: first = n·index/count, last = n·(index+1)/count, truncating.
/// The products are formed in 64 bits, so no n and count can overflow them;
/// wherever the 32-bit products fit the ranges are the same. `count` ≥ 1.
SWCORE_API void workerRange(int n, int count, int index, int& first, int& last);

}  // namespace vantor
