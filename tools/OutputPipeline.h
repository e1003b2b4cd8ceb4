#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/OutputSink.h"

namespace swtool {

/// Hands the run's frames to its outputs on a writer thread, so the surface
/// steps to the next frame while the previous one is written.
///
/// The frames travel in a fixed number of slots (a bounded queue): the run's
/// thread takes a free slot, fills it and submits it; the writer thread hands
/// it to every output in table order and frees it. When every slot is taken
/// the run's thread waits, so at most `depth` frames are in memory.
///
/// Between the constructor and `close` only the writer thread touches the
/// outputs; open them before and finish or discard them after.
class OutputPipeline {
 public:
  /// One frame on its way: the arrays it is read into, and the frame the
  /// outputs get (its mesh views these arrays and the run's UVs and triangles).
  struct Slot {
    std::vector<float> positions;
    std::vector<float> normals;
    OutputFrame frame;
  };

  OutputPipeline(std::span<const std::unique_ptr<OutputSink>> sinks, std::size_t depth);
  ~OutputPipeline();
  OutputPipeline(const OutputPipeline&) = delete;
  OutputPipeline& operator=(const OutputPipeline&) = delete;

  /// A free slot, waiting for one if needed; null once an output has failed
  /// (then `error()` says why) or the pipeline is closed.
  Slot* acquire();
  /// Queues a filled slot (from `acquire`) for writing, in order.
  void submit(Slot* slot);
  /// Gives back a slot that will not be submitted.
  void release(Slot* slot);
  /// Waits until every submitted frame is written (for a checkpoint, which
  /// needs the outputs to hold exactly the frames before it). False, with
  /// `error()`, once an output has failed.
  bool drain();
  /// Stops the writer thread: with `drain`, after every queued frame is
  /// written; otherwise queued frames are dropped. True when every frame
  /// handed to the outputs was written; false, with `error()`, otherwise.
  bool close(bool drain);

  const std::string& error() const { return error_; }
  /// Time the writer thread spent in the outputs, seconds (read after `close`).
  double writeSeconds() const { return writeSeconds_; }

 private:
  void writeFrames();

  std::span<const std::unique_ptr<OutputSink>> sinks_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> free_;
  std::deque<Slot*> queued_;
  bool closing_ = false;
  bool failed_ = false;
  std::string error_;
  double writeSeconds_ = 0.0;
  std::thread writer_;
};

}  // namespace swtool
