#pragma once

#include "tools/MddWriter.h"
#include "tools/OutputSink.h"

namespace swtool {

/// Output "mdd": the MDD point cache of the run ("surface.mdd"), frame
/// times f / frameRate seconds. It appears only when every frame is in.
class MddSink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override;
  void discard() override { writer_.abandon(); }
  bool spansRun() const override { return true; }
  void continueAfter(int framesDone) override { writer_.continueAfter(static_cast<std::uint32_t>(framesDone)); }
  bool flushToDisk() override {
    const bool ok = writer_.flush();
    error_ = writer_.error();
    return ok;
  }
  void keepUnfinished() override { writer_.keepUnfinished(); }

 private:
  MddWriter writer_;
};

}  // namespace swtool
