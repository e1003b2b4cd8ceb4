#include "tools/ObjSink.h"

namespace swtool {

bool ObjSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  fixed_ = {};
  fixedReady_ = false;
  return true;
}

bool ObjSink::writeFrame(const OutputFrame& frame) {
  // Formatted with the first frame rather than when the run opens, so that
  // it is done on the output's own thread while the surface steps.
  if (!fixedReady_) {
    fixed_ = ObjWriter::formatFixed(run_.restPose.uvs, run_.restPose.triangles, true);
    fixedReady_ = true;
  }
  const std::string path = run_.pathOf(frameFileName(run_.name, frame.frame, run_.lastFrame, "obj"));
  if (!writer_.write(path, frame.mesh, frame.comment, run_.name, &fixed_)) {
    error_ = writer_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
