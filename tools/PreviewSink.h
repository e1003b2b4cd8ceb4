#pragma once

#include "tools/OutputSink.h"

namespace swtool {

/// Output "preview": "preview.png" in the output folder, a shaded top view
/// of the run's last frame (see renderPreview), so the result can be seen
/// without a 3D program. Every run writes it.
class PreviewSink final : public OutputSink {
 public:
  /// Longest side of the picture, pixels.
  static constexpr int kLongestSide = 512;

  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  void discard() override {}

 private:
  RunInfo run_;
};

}  // namespace swtool
