#include "tools/OutputPipeline.h"

#include <algorithm>
#include <chrono>

namespace swtool {

OutputPipeline::OutputPipeline(std::span<const std::unique_ptr<OutputSink>> sinks, std::size_t depth)
    : sinks_(sinks) {
  for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i) {
    slots_.push_back(std::make_unique<Slot>());
    free_.push_back(slots_.back().get());
  }
  writer_ = std::thread([this] { writeFrames(); });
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
    queued_.push_back(slot);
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
  changed_.wait(lock, [this] { return (queued_.empty() && free_.size() == slots_.size()) || failed_; });
  return !failed_;
}

bool OutputPipeline::close(bool drain) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (!drain) {
      free_.insert(free_.end(), queued_.begin(), queued_.end());
      queued_.clear();
    }
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  return !failed_;
}

void OutputPipeline::writeFrames() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
      if (queued_.empty()) return;  // closing, and everything queued is written
      slot = queued_.front();
      queued_.pop_front();
    }
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    std::string failure;
    for (const auto& sink : sinks_) {
      if (!sink->writeFrame(slot->frame)) {
        written = false;
        failure = sink->error().empty() ? "frame " + std::to_string(slot->frame.frame) + " could not be written"
                                        : sink->error();
        break;
      }
    }
    writeSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
      std::lock_guard lock(mutex_);
      free_.push_back(slot);
      if (!written && !failed_) {
        failed_ = true;
        error_ = failure;
        // Nothing after a failed frame is written.
        free_.insert(free_.end(), queued_.begin(), queued_.end());
        queued_.clear();
      }
    }
    changed_.notify_all();
  }
}

}  // namespace swtool
