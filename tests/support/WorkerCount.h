#pragma once

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

namespace swtest {

/// Sets the workspace's worker count for the life of the object and puts the
/// previous count back afterwards.
class WorkerCount {
 public:
  explicit WorkerCount(int n) : previous_(vantor::lookupWorkspace().nThreads) { vantor::lookupWorkspace().nThreads = n; }
  ~WorkerCount() { vantor::lookupWorkspace().nThreads = previous_; }
  WorkerCount(const WorkerCount&) = delete;
  WorkerCount& operator=(const WorkerCount&) = delete;

 private:
  int previous_;
};

}  // namespace swtest
