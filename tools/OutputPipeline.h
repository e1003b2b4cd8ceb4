#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/OutputSink.h"

namespace swtool {

/// Hands the run's frames to its outputs, each output on a writer thread of
/// its own (one per lane, for an output that writes frames side by side), so
/// the surface steps to the next frame while the previous ones are written
/// and one output's formatting does not wait for another's disk.
///
/// The frames travel in a fixed number of slots (a bounded queue): the run's
/// thread takes a free slot, fills it and submits it; every output's thread
/// takes the submitted frames in order, and a slot is free again once every
/// output has written it. When every slot is taken the run's thread waits,
/// so at most `depth` frames are in memory, however far apart the outputs are.
/// An output's lanes take its frames in order, each the next one not yet taken,
/// and may finish them out of order.
///
/// Between the constructor and `close` each output is touched only by its
/// own thread; open them before and finish or discard them after.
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
  /// Stops the writer threads: with `drain`, after every queued frame is
  /// written; otherwise frames an output has not begun are dropped. True
  /// when every frame handed to the outputs was written; false, with
  /// `error()`, otherwise.
  ///
  /// When an output fails on a frame, no output begins a later frame, and
  /// the frames before it are still written by every output; an output
  /// that ran ahead may have finished a later frame already.
  bool close(bool drain);

  /// Why an output failed (the earliest frame's failure); empty otherwise.
  std::string error() const;
  /// Seconds during which at least one output was writing (read after `close`).
  double writeSeconds() const { return writeSeconds_; }

 private:
  using Clock = std::chrono::steady_clock;
  // A submitted frame and the number of outputs yet to take it.
  struct Queued {
    Slot* slot;
    std::size_t outputsLeft;
  };

  void writeFrames(std::size_t output, int lane);
  // Frees the frames every output is done with; they finish in order, as every output takes them in order.
  void freeFinished();

  std::span<const std::unique_ptr<OutputSink>> sinks_;
  std::vector<std::unique_ptr<Slot>> slots_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> free_;
  std::deque<Queued> queued_;
  std::vector<std::uint64_t> nextFrame_;  // per output, sequence number of the next frame a lane takes
  std::uint64_t firstQueued_ = 0;  // sequence number of queued_.front()
  std::uint64_t submitted_ = 0;    // frames submitted so far
  std::uint64_t failedAt_ = UINT64_MAX;  // sequence number of the earliest failed frame
  bool closing_ = false;
  bool dropping_ = false;
  bool failed_ = false;
  std::string error_;
  std::size_t busy_ = 0;  // outputs writing right now
  Clock::time_point busySince_;
  double writeSeconds_ = 0.0;
  std::vector<std::thread> writers_;
};

}  // namespace swtool
