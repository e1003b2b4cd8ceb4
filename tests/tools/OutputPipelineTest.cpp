// The writer thread between the run and its outputs: every frame reaches
// every output once and in order, at most `depth` frames wait, and a failed
// output stops the writing.

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tools/OutputPipeline.h"

namespace swtool {
namespace {

// Records the frames it is handed; fails on frame `failAt` (0: never).
class RecordingSink final : public OutputSink {
 public:
  explicit RecordingSink(int failAt = 0) : failAt_(failAt) {}
  bool open(const RunInfo&) override { return true; }
  bool writeFrame(const OutputFrame& frame) override {
    if (frame.frame == failAt_) {
      error_ = "disk full at frame " + std::to_string(frame.frame);
      return false;
    }
    frames.push_back(frame.frame);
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
  int handed = 0;
  for (int f = 1; f <= count; ++f) {
    OutputPipeline::Slot* slot = pipeline.acquire();
    if (slot == nullptr) break;
    slot->positions.assign(3, static_cast<float>(f));
    slot->frame.frame = f;
    slot->frame.mesh.positions = slot->positions;
    pipeline.submit(slot);
    ++handed;
  }
  if (handedOver != nullptr) *handedOver = handed;
  return pipeline.close(true);
}

TEST(OutputPipeline, EveryOutputGetsEveryFrameInOrderWithItsOwnData) {
  for (std::size_t depth : {1u, 2u, 4u}) {
    std::vector<std::unique_ptr<OutputSink>> sinks;
    sinks.push_back(std::make_unique<RecordingSink>());
    sinks.push_back(std::make_unique<RecordingSink>());
    OutputPipeline pipeline(sinks, depth);
    ASSERT_TRUE(runFrames(pipeline, 50)) << pipeline.error();
    for (const auto& sink : sinks) {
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
  sinks.push_back(std::make_unique<RecordingSink>(5));
  sinks.push_back(std::make_unique<RecordingSink>());
  OutputPipeline pipeline(sinks, 2);
  int handed = 0;
  EXPECT_FALSE(runFrames(pipeline, 1000, &handed));
  EXPECT_EQ(pipeline.error(), "disk full at frame 5");
  EXPECT_LE(handed, 5 + 2) << "the run learns of the failure and stops handing frames over";
  const auto& first = static_cast<const RecordingSink&>(*sinks[0]);
  const auto& last = static_cast<const RecordingSink&>(*sinks[2]);
  EXPECT_EQ(first.frames, (std::vector<int>{1, 2, 3, 4, 5})) << "outputs before the failed one got frame 5";
  EXPECT_EQ(last.frames, (std::vector<int>{1, 2, 3, 4})) << "nothing after the failure is written";
}

TEST(OutputPipeline, ClosingWithoutDrainingDropsQueuedFrames) {
  std::vector<std::unique_ptr<OutputSink>> sinks;
  sinks.push_back(std::make_unique<RecordingSink>());
  OutputPipeline pipeline(sinks, 3);
  for (int f = 1; f <= 3; ++f) {
    OutputPipeline::Slot* slot = pipeline.acquire();
    ASSERT_NE(slot, nullptr);
    slot->frame.frame = f;
    pipeline.submit(slot);
  }
  EXPECT_TRUE(pipeline.close(false));
  const auto& recorded = static_cast<const RecordingSink&>(*sinks[0]);
  EXPECT_LE(recorded.frames.size(), 3u);
  for (std::size_t i = 0; i < recorded.frames.size(); ++i) EXPECT_EQ(recorded.frames[i], int(i) + 1);
  EXPECT_EQ(pipeline.acquire(), nullptr) << "a closed pipeline takes no more frames";
}

}  // namespace
}  // namespace swtool
