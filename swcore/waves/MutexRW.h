#pragma once

#include <shared_mutex>

#include "swcore/common/Export.h"

namespace vantor {

/// Reader–writer mutex for the host's access to a wave: many readers or one
/// writer. The library itself never takes it.
class SWCORE_API MutexRW {
 public:
  MutexRW() = default;
  MutexRW(const MutexRW&) = delete;
  MutexRW& operator=(const MutexRW&) = delete;

  void lockRead() { mutex.lock_shared(); }
  void unlockRead() { mutex.unlock_shared(); }
  bool tryLockRead() { return mutex.try_lock_shared(); }
  void lockWrite() { mutex.lock(); }
  void unlockWrite() { mutex.unlock(); }
  bool tryLockWrite() { return mutex.try_lock(); }

 private:
  std::shared_mutex mutex;
};

}  // namespace vantor
