#pragma once

#include "tools/OutputSink.h"

namespace swtool {

/// Output "foam": one grey PNG per frame, "name.foam.0001.png", the surface's
/// foam image (density 0 black, 1 white; u along x to the right, v along z
/// upwards, as the mesh's UVs lay it on the surface). A run that writes it
/// has a foam layer; one without a "foam" block gets the layer's defaults.
class FoamSink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

 private:
  RunInfo run_;
};

}  // namespace swtool
