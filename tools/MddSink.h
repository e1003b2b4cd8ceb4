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

 private:
  MddWriter writer_;
};

}  // namespace swtool
