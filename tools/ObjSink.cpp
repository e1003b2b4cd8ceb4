#include "tools/ObjSink.h"

#include <new>

namespace swtool {

bool ObjSink::open(const RunInfo& run) {
  waitForFixed();
  run_ = run;
  error_.clear();
  fixed_ = {};
  fixedFormatted_ = false;
  // The run keeps its UVs and triangles until the outputs are finished or discarded.
  fixedThread_ = std::thread([this] {
    try {
      fixed_ = ObjWriter::formatFixed(run_.restPose.uvs, run_.restPose.triangles, true);
      fixedFormatted_ = true;
    } catch (const std::bad_alloc&) {
      fixed_ = {};
    }
  });
  return true;
}

void ObjSink::waitForFixed() {
  std::lock_guard lock(fixedMutex_);
  if (fixedThread_.joinable()) fixedThread_.join();
}

bool ObjSink::writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) {
  waitForFixed();
  if (!fixedFormatted_) {
    problem = "out of memory formatting the UV and face lines of the OBJ frames";
    return false;
  }
  ObjWriter& writer = writers_[static_cast<std::size_t>(lane) % writers_.size()];
  // The run's last frame is formatted while nothing else is left to do.
  writer.setNormalsBeside(frame.frame == run_.lastFrame);
  const std::string path = run_.pathOf(frameFileName(run_.name, frame.frame, run_.lastFrame, "obj"));
  if (!writer.write(path, frame.mesh, frame.comment, run_.name, &fixed_)) {
    problem = writer.error();
    return false;
  }
  return true;
}

}  // namespace swtool
