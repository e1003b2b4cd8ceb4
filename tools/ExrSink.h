#pragma once

#include "tools/OutputSink.h"

namespace swtool {

/// Output "exr" (built when OpenEXR is found): the first ocean wave's tile of
/// every frame as two 32-bit float OpenEXR images, the maps renderers lay on
/// a plane — "name.displacement.0001.exr" (R, G, B = displacement along x,
/// y (height) and z, metres) and "name.folding.0001.exr" (Y = the folding
/// measure, above 1 where crests fold over). One pixel per tile cell: column
/// i along x to the right, row j along z upwards (the bottom row is z = 0).
class ExrSink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

 private:
  RunInfo run_;
};

}  // namespace swtool
