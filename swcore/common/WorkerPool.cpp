#include "swcore/common/WorkerPool.h"

#include <chrono>
#include <system_error>

namespace vantor {

namespace detail {

std::atomic<int> threadStartsBeforeFailure{-1};

bool threadStartAllowed() {
  // Counts down the starts that may still succeed; negative never refuses.
  int left = threadStartsBeforeFailure.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (threadStartsBeforeFailure.compare_exchange_weak(left, left - 1)) break;
  }
  return true;
}

}  // namespace detail

namespace {

// How long a waiting side polls before it sleeps. Between polls it yields
// its core: on an idle machine the yield returns at once and a pass is
// picked up within a microsecond, while on a busy one the thread it waits
// for gets the core (a spinning waiter would keep it off). Waking a sleeping
// thread costs tens of microseconds, so the step's passes, which follow one
// another closely, are caught by the polling; between steps the workers sleep.
constexpr std::chrono::microseconds kPollTime{100};

// Polls until `done()` holds (true) or the poll time is over (false).
template <class Done>
bool pollUntil(Done done) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (done()) return true;
    std::this_thread::yield();
    if (std::chrono::steady_clock::now() - start >= kPollTime) return done();
  }
}

// Polls, then sleeps until `done()` holds; `sleeps` tells the other side to
// wake this one. The flag is set and `done` tested under the lock, and the
// other side stores its value before it takes the lock, so no wake is lost.
template <class Done>
void waitUntil(std::mutex& mutex, std::condition_variable& wake, bool& sleeps, Done done) {
  if (pollUntil(done)) return;
  std::unique_lock lock(mutex);
  sleeps = true;
  wake.wait(lock, done);
  sleeps = false;
}

// Publishes `next` in `value` and wakes the other side if it sleeps on it.
void publish(std::mutex& mutex, std::condition_variable& wake, const bool& sleeps,
             std::atomic<std::uint32_t>& value, std::uint32_t next) {
  value.store(next, std::memory_order_release);
  std::lock_guard lock(mutex);
  if (sleeps) wake.notify_all();
}

}  // namespace

WorkerPool::~WorkerPool() { stopAll(); }

void WorkerPool::workerLoop(Slot& slot) {
  std::uint32_t seen = 0;
  for (;;) {
    waitUntil(slot.mutex, slot.wake, slot.workerSleeps,
              [&] { return slot.posted.load(std::memory_order_acquire) != seen; });
    seen = slot.posted.load(std::memory_order_acquire);
    if (slot.stop) return;
    slot.task(slot.context, slot.index);
    publish(slot.mutex, slot.wake, slot.ownerSleeps, slot.finished, seen);
  }
}

bool WorkerPool::prepare(int count) {
  if (count < 1) count = 1;
  if (count != passWorkers) {
    stopAll();
    if (count > 1) slots.reset(new Slot[static_cast<std::size_t>(count - 1)]);
    passWorkers = count;
    pass = 0;
  }
  for (int i = 0; i + 1 < passWorkers; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i)];
    if (slot.thread.joinable()) continue;
    if (!detail::threadStartAllowed()) return false;
    // A platform that cannot start a thread reports it as a refusal; the
    // library throws nothing of its own.
    try {
      slot.thread = std::thread(workerLoop, std::ref(slot));
    } catch (const std::system_error&) {
      return false;
    }
    ++startedWorkers;
  }
  return true;
}

void WorkerPool::run(int count, Task task, void* context) noexcept {
  const std::uint32_t number = ++pass;
  for (int i = 1; i < count; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i - 1)];
    slot.task = task;
    slot.context = context;
    slot.index = i;
    publish(slot.mutex, slot.wake, slot.workerSleeps, slot.posted, number);
  }
  task(context, 0);
  for (int i = 1; i < count; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i - 1)];
    waitUntil(slot.mutex, slot.wake, slot.ownerSleeps,
              [&] { return slot.finished.load(std::memory_order_acquire) == number; });
  }
}

void WorkerPool::stopAll() {
  for (int i = 0; i + 1 < passWorkers; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i)];
    if (!slot.thread.joinable()) continue;
    slot.stop = true;
    publish(slot.mutex, slot.wake, slot.workerSleeps, slot.posted, slot.posted.load() + 1);
    slot.thread.join();
  }
  slots.reset();
  passWorkers = 0;
  startedWorkers = 0;
}

}  // namespace vantor
