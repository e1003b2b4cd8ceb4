#pragma once

#include "tools/OutputSink.h"
#include "tools/PlyWriter.h"

namespace swtool {

/// Output "ply": one binary PLY per frame ("surface.0001.ply").
class PlySink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

 private:
  RunInfo run_;
  PlyWriter writer_;
};

}  // namespace swtool
