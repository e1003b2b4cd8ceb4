#pragma once

#include "tools/ObjWriter.h"
#include "tools/OutputSink.h"

namespace swtool {

/// Output "obj": one Wavefront OBJ per frame ("surface.0001.obj"), with
/// positions, UVs, normals and triangles. The UVs and triangles are the
/// run's (`RunInfo::restPose`) in every frame, so their text is formatted once.
class ObjSink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override;
  bool finish() override { return true; }
  /// Each frame's file is complete once written; nothing is left unfinished.
  void discard() override {}

 private:
  RunInfo run_;
  ObjWriter writer_;
  // The UV and face lines of every frame, formatted once.
  ObjWriter::FixedText fixed_;
  bool fixedReady_ = false;
};

}  // namespace swtool
