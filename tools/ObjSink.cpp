#include "tools/ObjSink.h"

namespace swtool {

bool ObjSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  fixed_ = ObjWriter::formatFixed(run.restPose.uvs, run.restPose.triangles, true);
  return true;
}

bool ObjSink::writeFrame(const OutputFrame& frame) {
  const std::string path = run_.pathOf(frameFileName(run_.name, frame.frame, run_.lastFrame, "obj"));
  if (!writer_.write(path, frame.mesh, frame.comment, run_.name, &fixed_)) {
    error_ = writer_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
