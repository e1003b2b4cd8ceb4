/*
 * Runs a bounded frame queue between the run's thread and one writer thread per output lane,
 * coordinated by one mutex and one condition variable. The run's thread cycles through acquire,
 * fill and submit. Each writer claims its output's next sequence number, writes outside the lock,
 * then lowers that frame's count of outstanding outputs so freeFinished can recycle slots from the
 * front. Every state change wakes all waiters.
 */
#include "tools/OutputPipeline.h"

#include <algorithm>

namespace swtool {

OutputPipeline::OutputPipeline(std::span<const std::unique_ptr<OutputSink>> sinks, std::size_t depth)
    : sinks_(sinks) {
  // A depth of 0 still makes one slot, so acquire can never wait forever.
  for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i) {
    slots_.push_back(std::make_unique<Slot>());
    free_.push_back(slots_.back().get());
  }
  nextFrame_.assign(sinks_.size(), 0);
  for (std::size_t output = 0; output < sinks_.size(); ++output)
    for (int lane = 0; lane < std::max(sinks_[output]->lanes(), 1); ++lane)
      writers_.emplace_back([this, output, lane] { writeFrames(output, lane); });
}

OutputPipeline::~OutputPipeline() { close(false); }

OutputPipeline::Slot* OutputPipeline::acquire() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failed_ || closing_; });
  if (failed_ || closing_) return nullptr;
  Slot* slot = free_.front();
  free_.pop_front();
  return slot;
}

void OutputPipeline::submit(Slot* slot) {
  {
    std::lock_guard lock(mutex_);
    // The count is per output, not per lane: exactly one lane of each output takes a given frame.
    queued_.push_back({slot, sinks_.size()});
    ++submitted_;
    freeFinished();  // at once, when there is no output
  }
  changed_.notify_all();
}

void OutputPipeline::release(Slot* slot) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(slot);
  }
  changed_.notify_all();
}

bool OutputPipeline::drain() {
  std::unique_lock lock(mutex_);
  // Counts free slots too, so a slot that was acquired but neither submitted nor released keeps
  // drain waiting.
  changed_.wait(lock, [this] { return (queued_.empty() && free_.size() == slots_.size()) || failed_; });
  return !failed_;
}

bool OutputPipeline::close(bool drain) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (!drain) dropping_ = true;
  }
  changed_.notify_all();
  for (std::thread& writer : writers_)
    if (writer.joinable()) writer.join();
  std::lock_guard lock(mutex_);
  return !failed_;
}

std::string OutputPipeline::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void OutputPipeline::freeFinished() {
  while (!queued_.empty() && queued_.front().outputsLeft == 0) {
    free_.push_back(queued_.front().slot);
    queued_.pop_front();
    ++firstQueued_;
  }
}

void OutputPipeline::writeFrames(std::size_t output, int lane) {
  OutputSink& sink = *sinks_[output];
  for (;;) {
    const Slot* slot = nullptr;
    bool write = false;
    std::uint64_t next = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return nextFrame_[output] < submitted_ || closing_; });
      if (nextFrame_[output] >= submitted_) return;  // closing, and every frame is taken
      next = nextFrame_[output]++;
      // The frame is still queued, because it cannot be freed before this output lowers its count
      // below.
      slot = queued_[next - firstQueued_].slot;
      // Nothing is begun once the run drops its frames, nor after a failed frame.
      write = !dropping_ && next < failedAt_;
      // busy_ counts writes across all outputs, and the clock runs only from 0 to 1 and back, so
      // overlapping writes are timed once.
      if (write && busy_++ == 0) busySince_ = Clock::now();
    }
    bool written = true;
    std::string failure;
    if (write && !sink.writeFrameOnLane(slot->frame, lane, failure)) {
      written = false;
      if (failure.empty()) failure = "frame " + std::to_string(slot->frame.frame) + " could not be written";
    }
    {
      std::lock_guard lock(mutex_);
      if (write && --busy_ == 0) writeSeconds_ += std::chrono::duration<double>(Clock::now() - busySince_).count();
      // Only an earlier frame replaces the recorded failure, so error_ names the lowest failing
      // frame rather than the first failure in time.
      if (!written && next < failedAt_) {
        failedAt_ = next;
        failed_ = true;
        error_ = failure;
      }
      --queued_[next - firstQueued_].outputsLeft;
      freeFinished();
    }
    changed_.notify_all();
  }
}

}  // namespace swtool
