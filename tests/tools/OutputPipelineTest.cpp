// The writer threads between the run and its outputs: every frame reaches
// every output once and in order, the outputs write side by side, at most
// `depth` frames wait, and a failed output stops the writing.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/OutputPipeline.h"

namespace swtool {
namespace {

// Records the frames it is handed; fails on frame `failAt` (0: never).
class RecordingSink final : public OutputSink {
 public:
  // Frames count from 1, so the default failAt of 0 never matches.
  explicit RecordingSink(int failAt = 0) : failAt_(failAt) {}
  bool open(const RunInfo&) override { return true; }
  bool writeFrame(const OutputFrame& frame) override {
    // The failing frame sets error_ and is not recorded, so frames ends one before failAt.
    if (frame.frame == failAt_) {
      error_ = "disk full at frame " + std::to_string(frame.frame);
      return false;
    }
    frames.push_back(frame.frame);
    // The first position shows whose data arrived with the frame; -1 marks an empty mesh.
    firstValues.push_back(frame.mesh.positions.empty() ? -1.0f : frame.mesh.positions[0]);
    return true;
  }
  bool finish() override { return true; }
  void discard() override {}

  std::vector<int> frames;
  std::vector<float> firstValues;

 private:
  int failAt_;
};

// Runs `count` frames through a pipeline of `depth` slots; returns close's result.
bool runFrames(OutputPipeline& pipeline, int count, int* handedOver = nullptr) {
  // handed counts the frames submitted, for tests that check when the run stopped.
  int handed = 0;
  for (int f = 1; f <= count; ++f) {
    // acquire gives nullptr once the pipeline has stopped, after a failed output or a close, and
    // the loop then hands over no more frames.
    OutputPipeline::Slot* slot = pipeline.acquire();
    if (slot == nullptr) break;
    // All three positions are f, so a sink that reads anything else was given a slot already
    // refilled with a later frame.
    slot->positions.assign(3, static_cast<float>(f));
    slot->frame.frame = f;
    slot->frame.mesh.positions = slot->positions;
    pipeline.submit(slot);
    ++handed;
  }
  if (handedOver != nullptr) *handedOver = handed;
  // close(true) lets the queued frames be written and reports whether every output succeeded.
  return pipeline.close(true);
}

TEST(OutputPipeline, EveryOutputGetsEveryFrameInOrderWithItsOwnData) {
  // Depth 1 makes each frame wait for the one slot to come back; 2 and 4 let frames queue.
  for (std::size_t depth : {1u, 2u, 4u}) {
    std::vector<std::unique_ptr<OutputSink>> sinks;
    sinks.push_back(std::make_unique<RecordingSink>());
    sinks.push_back(std::make_unique<RecordingSink>());
    OutputPipeline pipeline(sinks, depth);
    ASSERT_TRUE(runFrames(pipeline, 50)) << pipeline.error();
    for (const auto& sink : sinks) {
      // The sinks were made as RecordingSink above, so the downcast holds.
      const auto& recorded = static_cast<const RecordingSink&>(*sink);
      ASSERT_EQ(recorded.frames.size(), 50u) << "depth " << depth;
      for (int f = 1; f <= 50; ++f) {
        EXPECT_EQ(recorded.frames[f - 1], f) << "depth " << depth;
        EXPECT_EQ(recorded.firstValues[f - 1], float(f)) << "a slot is not refilled while it is written";
      }
    }
  }
}

TEST(OutputPipeline, AFailedOutputStopsTheWritingAndSaysWhy) {
  std::vector<std::unique_ptr<OutputSink>> sinks;
  sinks.push_back(std::make_unique<RecordingSink>());
  // Only the middle output fails, on frame 5; the others must stop too.
  sinks.push_back(std::make_unique<RecordingSink>(5));
  sinks.push_back(std::make_unique<RecordingSink>());
  OutputPipeline pipeline(sinks, 2);
  int handed = 0;
  EXPECT_FALSE(runFrames(pipeline, 1000, &handed));
  EXPECT_EQ(pipeline.error(), "disk full at frame 5");
  // Frames 1 to 5 plus at most two more can fill the two slots before acquire refuses: 5 + 2 = 7.
  EXPECT_LE(handed, 5 + 2) << "the run learns of the failure and stops handing frames over";
  EXPECT_EQ(static_cast<const RecordingSink&>(*sinks[1]).frames, (std::vector<int>{1, 2, 3, 4}));
  // The other outputs write every frame before the failed one; one that ran
  // ahead may have finished a frame or two after it, never more than the slots hold.
  for (std::size_t s : {0u, 2u}) {
    const auto& frames = static_cast<const RecordingSink&>(*sinks[s]).frames;
    ASSERT_GE(frames.size(), 4u) << "output " << s;
    // An output that ran ahead may have written frames still in the two slots, so at most frames 5
    // and 6 as well.
    EXPECT_LE(frames.size(), 4u + 2u) << "output " << s;
    // Whatever was written came in order from frame 1.
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int(i) + 1) << "output " << s;
  }
}

// Waits in frame 1 until every output of the run has reached frame 1, so
// the outputs pass only when each writes on a thread of its own.
class MeetingSink final : public OutputSink {
 public:
  MeetingSink(std::atomic<int>& arrived, int outputs) : arrived_(arrived), outputs_(outputs) {}
  bool open(const RunInfo&) override { return true; }
  bool writeFrame(const OutputFrame& frame) override {
    if (frame.frame == 1) {
      // Each output counts its own arrival at frame 1, then waits for the rest; written one after
      // another on one thread, the first would wait out the deadline and fail.
      ++arrived_;
      // The 20-second deadline turns a hang into a reported failure.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived_.load() < outputs_)
        if (std::chrono::steady_clock::now() > deadline) {
          error_ = "the other outputs never wrote frame 1 beside this one";
          return false;
        } else {
          std::this_thread::yield();
        }
    }
    frames.push_back(frame.frame);
    return true;
  }
  bool finish() override { return true; }
  void discard() override {}
  std::vector<int> frames;

 private:
  // Shared by all outputs of the run, so the counter must outlive their writing.
  std::atomic<int>& arrived_;
  int outputs_;
};

TEST(OutputPipeline, OutputsWriteSideBySideWithinTheSlots) {
  std::atomic<int> arrived{0};
  std::vector<std::unique_ptr<OutputSink>> sinks;
  // All three share arrived, and each needs it to reach 3 before frame 1 is done.
  for (int i = 0; i < 3; ++i) sinks.push_back(std::make_unique<MeetingSink>(arrived, 3));
  OutputPipeline pipeline(sinks, 2);
  ASSERT_TRUE(runFrames(pipeline, 20)) << pipeline.error();
  for (const auto& sink : sinks) EXPECT_EQ(static_cast<const MeetingSink&>(*sink).frames.size(), 20u);
}

TEST(OutputPipeline, AFastOutputRunsAtMostTheSlotsAheadOfASlowOne) {
  // The slow output holds frame 1 until the fast one has written all it
  // can: the frames in the slots, and not one more.
  static constexpr std::size_t kDepth = 3;
  // Counts every frame the fast output writes; the slow output reads it.
  std::atomic<int> fastWritten{0};
  class Fast final : public OutputSink {
   public:
    explicit Fast(std::atomic<int>& written) : written_(written) {}
    bool open(const RunInfo&) override { return true; }
    bool writeFrame(const OutputFrame&) override {
      ++written_;
      return true;
    }
    bool finish() override { return true; }
    void discard() override {}

   private:
    std::atomic<int>& written_;
  };
  class Slow final : public OutputSink {
   public:
    explicit Slow(std::atomic<int>& fastWritten) : fastWritten_(fastWritten) {}
    bool open(const RunInfo&) override { return true; }
    bool writeFrame(const OutputFrame& frame) override {
      if (frame.frame == 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits until the fast output has written as many frames as there are slots, or the
        // deadline passes.
        while (fastWritten_.load() < int(kDepth) && std::chrono::steady_clock::now() < deadline)
          std::this_thread::yield();
        // Time for the fast output to overrun the slots, were it able to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // While frame 1 is held here its slot cannot be reused, so frame 4 never gets one: with
        // kDepth 3 the fast output stops at 3.
        seenAhead = fastWritten_.load();
      }
      return true;
    }
    bool finish() override { return true; }
    void discard() override {}
    int seenAhead = 0;

   private:
    std::atomic<int>& fastWritten_;
  };
  std::vector<std::unique_ptr<OutputSink>> sinks;
  // Slow goes first and Fast second; Slow's wait only ends if the pipeline writes them side by
  // side.
  sinks.push_back(std::make_unique<Slow>(fastWritten));
  sinks.push_back(std::make_unique<Fast>(fastWritten));
  OutputPipeline pipeline(sinks, kDepth);
  ASSERT_TRUE(runFrames(pipeline, 10)) << pipeline.error();
  EXPECT_EQ(static_cast<const Slow&>(*sinks[0]).seenAhead, int(kDepth)) << "frames 1 to 3 are in the slots";
  // Once the slow output lets frame 1 go, the fast one goes on through all 10.
  EXPECT_EQ(fastWritten.load(), 10);
}

// Writes frames on two lanes: frames 1 and 2 wait for each other, so they
// are written only when the lanes run side by side. Fails on frame `failAt`.
class TwoLaneSink final : public OutputSink {
 public:
  explicit TwoLaneSink(int failAt = 0) : failAt_(failAt) {}
  bool open(const RunInfo&) override { return true; }
  // Called without a lane, a frame goes to lane 0 and a failure lands in error_.
  bool writeFrame(const OutputFrame& frame) override { return writeFrameOnLane(frame, 0, error_); }
  // Two lanes let the pipeline hand this output two frames at once, each through writeFrameOnLane
  // with its lane number.
  int lanes() const override { return 2; }
  bool writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) override {
    // Frames 1 and 2 each count their arrival and wait until both have come; no other frame
    // counts, so arrived_ stops at 2.
    if (frame.frame <= 2) {
      ++arrived_;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived_.load() < 2)
        if (std::chrono::steady_clock::now() > deadline) {
          problem = "frames 1 and 2 were not written side by side";
          return false;
        } else {
          std::this_thread::yield();
        }
    }
    // The failure check comes after the meeting, so a failAt of 1 or 2 would still need both
    // lanes.
    if (frame.frame == failAt_) {
      problem = "disk full at frame " + std::to_string(frame.frame);
      return false;
    }
    // Both lanes update the sets and the count at once, so they take the lock.
    std::lock_guard lock(mutex_);
    frames.insert(frame.frame);
    ++writes;
    lanesUsed.insert(lane);
    return true;
  }
  bool finish() override { return true; }
  void discard() override {}

  std::set<int> frames;
  // Counts every call, so a frame written twice shows here though the set keeps it once.
  int writes = 0;
  std::set<int> lanesUsed;

 private:
  std::atomic<int> arrived_{0};
  std::mutex mutex_;
  int failAt_;
};

TEST(OutputPipeline, AnOutputsLanesWriteEachFrameOnceSideBySide) {
  std::vector<std::unique_ptr<OutputSink>> sinks;
  sinks.push_back(std::make_unique<TwoLaneSink>());
  sinks.push_back(std::make_unique<RecordingSink>());
  // Depth 3 lets frames 1 and 2 sit in slots together, as the meeting needs.
  OutputPipeline pipeline(sinks, 3);
  ASSERT_TRUE(runFrames(pipeline, 30)) << pipeline.error();
  const auto& lanes = static_cast<const TwoLaneSink&>(*sinks[0]);
  // 30 writes over 30 distinct frames means each frame was written exactly once.
  EXPECT_EQ(lanes.writes, 30);
  ASSERT_EQ(lanes.frames.size(), 30u);
  EXPECT_EQ(*lanes.frames.begin(), 1);
  EXPECT_EQ(*lanes.frames.rbegin(), 30);
  EXPECT_EQ(lanes.lanesUsed, (std::set<int>{0, 1}));
  EXPECT_EQ(static_cast<const RecordingSink&>(*sinks[1]).frames.size(), 30u) << "the other output is not held up";
}

TEST(OutputPipeline, ALaneThatFailsStopsTheWritingAndSaysWhy) {
  std::vector<std::unique_ptr<OutputSink>> sinks;
  sinks.push_back(std::make_unique<TwoLaneSink>(7));
  OutputPipeline pipeline(sinks, 3);
  int handed = 0;
  EXPECT_FALSE(runFrames(pipeline, 40, &handed));
  EXPECT_EQ(pipeline.error(), "disk full at frame 7");
  // The failed lane stops the run before all 40 frames are handed over.
  EXPECT_LT(handed, 40) << "the run stops taking frames";
  const auto& lanes = static_cast<const TwoLaneSink&>(*sinks[0]);
  // Lanes may finish frames out of order, so each frame is checked by membership, not by position.
  for (int f = 1; f < 7; ++f) EXPECT_EQ(lanes.frames.count(f), 1u) << "frame " << f << " comes before the failure";
  EXPECT_EQ(lanes.frames.count(7), 0u);
}

TEST(OutputPipeline, ClosingWithoutDrainingDropsQueuedFrames) {
  std::vector<std::unique_ptr<OutputSink>> sinks;
  sinks.push_back(std::make_unique<RecordingSink>());
  OutputPipeline pipeline(sinks, 3);
  // Three frames fill the three slots, so acquire does not wait here.
  for (int f = 1; f <= 3; ++f) {
    OutputPipeline::Slot* slot = pipeline.acquire();
    ASSERT_NE(slot, nullptr);
    slot->frame.frame = f;
    pipeline.submit(slot);
  }
  // Closing without draining is not a failure, even when queued frames are dropped.
  EXPECT_TRUE(pipeline.close(false));
  const auto& recorded = static_cast<const RecordingSink&>(*sinks[0]);
  // Some frames may have been dropped; those written run from 1 onward in order.
  EXPECT_LE(recorded.frames.size(), 3u);
  for (std::size_t i = 0; i < recorded.frames.size(); ++i) EXPECT_EQ(recorded.frames[i], int(i) + 1);
  EXPECT_EQ(pipeline.acquire(), nullptr) << "a closed pipeline takes no more frames";
}

}  // namespace
}  // namespace swtool
