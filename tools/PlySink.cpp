/*
 * Encodes the rest pose's face records once at open and passes them to each frame's
 * PlyWriter::write, which refuses them if that frame's triangle count differs.
 */
#include "tools/PlySink.h"

namespace swtool {

bool PlySink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  faces_ = PlyWriter::encodeFaces(run.restPose.triangles);
  return true;
}

bool PlySink::writeFrame(const OutputFrame& frame) {
  const std::string path = run_.pathOf(frameFileName(run_.name, frame.frame, run_.lastFrame, "ply"));
  if (!writer_.write(path, frame.mesh, frame.comment, &faces_)) {
    error_ = writer_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
