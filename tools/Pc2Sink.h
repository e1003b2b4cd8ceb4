#pragma once

#include "tools/Pc2Writer.h"
#include "tools/OutputSink.h"

namespace swtool {

/// Output "pc2": the PC2 point cache of the run ("surface.pc2"), starting
/// at the run's first frame with one sample per frame. It appears only when
/// every sample is in.
class Pc2Sink final : public OutputSink {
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
  Pc2Writer writer_;
};

}  // namespace swtool
