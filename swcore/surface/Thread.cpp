#include "swcore/surface/Thread.h"

#include <cstdint>
#include <system_error>

namespace vantor {

Thread::~Thread() {
  if (handle.joinable()) handle.join();
}

bool Thread::start() {
  if (!detail::threadStartAllowed()) return false;
  // The library throws nothing of its own; a platform that cannot start a
  // thread reports it here as a refusal.
  try {
    handle = std::thread([this] {
      state = RUNNING;
      entry(arg);
      state = FINISHED;
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::join() {
  if (handle.joinable()) handle.join();
  state = JOINED;
}

void workerRange(int n, int count, int index, int& first, int& last) {
  // 64-bit products: n·count may pass 2^31 on a large mesh with many workers.
  const std::int64_t total = n;
  first = static_cast<int>(total * index / count);
  last = static_cast<int>(total * (index + 1) / count);
}

}  // namespace vantor
