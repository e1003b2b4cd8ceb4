#pragma once

#include <vector>

#include "tools/OutputSink.h"
#include "tools/PlyWriter.h"

namespace swtool {

/// Output "ply": one binary PLY per frame ("surface.0001.ply"). The
/// triangles are the run's in every frame, so their records are encoded once.
class PlySink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

 private:
  RunInfo run_;
  PlyWriter writer_;
  // The face records of every frame, encoded when the run opens.
  std::vector<unsigned char> faces_;
};

}  // namespace swtool
