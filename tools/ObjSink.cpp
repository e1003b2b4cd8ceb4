/*
 * Formats the run's fixed UV and face text on a background thread, through `prepare` or else
 * `open`. Frames are written through one `ObjWriter` per lane, and each finished frame is
 * recorded. `discard` later removes the frames that lie past the first missing one.
 */
#include "tools/ObjSink.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <new>
#include <system_error>

namespace swtool {

void ObjSink::prepare(std::span<const float> uvs, std::span<const std::uint32_t> triangles) {
  // The previous thread is joined first, because it still reads the spans and writes `fixed_`,
  // both of which are replaced below.
  waitForFixed();
  fixed_ = {};
  fixedFormatted_ = false;
  fixedUvs_ = uvs;
  fixedTriangles_ = triangles;
  prepared_ = true;
  // On `bad_alloc`, `fixedFormatted_` stays false, and every frame then fails in
  // `writeFrameOnLane`.
  fixedThread_ = std::thread([this] {
    try {
      fixed_ = ObjWriter::formatFixed(fixedUvs_, fixedTriangles_, true);
      fixedFormatted_ = true;
    } catch (const std::bad_alloc&) {
      fixed_ = {};
    }
  });
}

bool ObjSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  // Formatted already, or on its way, when this run's `prepare` was given these arrays.
  const std::span<const float> uvs = run.restPose.uvs;
  const std::span<const std::uint32_t> triangles = run.restPose.triangles;
  // The arrays are matched by address and size, not by content.
  const bool prepared = prepared_ && uvs.data() == fixedUvs_.data() && uvs.size() == fixedUvs_.size() &&
                        triangles.data() == fixedTriangles_.data() && triangles.size() == fixedTriangles_.size();
  if (!prepared) prepare(uvs, triangles);
  prepared_ = false;  // a later run prepares or formats afresh
  written_.clear();
  // Reset so that `std::min` in `writeFrameOnLane` takes the first frame this run hands over.
  firstHanded_ = INT_MAX;
  return true;
}

void ObjSink::discard() {
  waitForFixed();
  std::sort(written_.begin(), written_.end());
  // Example: with `firstHanded_` at 5 and frames {5, 6, 8, 9} written, 5 and 6 stay while 8 and 9
  // are removed.
  int next = firstHanded_;
  for (const int frame : written_) {
    if (frame == next) {
      ++next;
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove(run_.pathOf(frameFileName(run_.name, frame, run_.lastFrame, "obj")), ignored);
  }
  written_.clear();
  firstHanded_ = INT_MAX;
}

void ObjSink::waitForFixed() {
  // The lock keeps two lanes from joining the same thread at once.
  std::lock_guard lock(fixedMutex_);
  if (fixedThread_.joinable()) fixedThread_.join();
}

bool ObjSink::writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) {
  {
    std::lock_guard lock(writtenMutex_);
    firstHanded_ = std::min(firstHanded_, frame.frame);
  }
  waitForFixed();
  if (!fixedFormatted_) {
    problem = "out of memory formatting the UV and face lines of the OBJ frames";
    return false;
  }
  // Each lane maps to its own writer, so two lanes never share one.
  ObjWriter& writer = writers_[static_cast<std::size_t>(lane) % writers_.size()];
  // The run's last frame is formatted while nothing else is left to do.
  writer.setNormalsBeside(frame.frame == run_.lastFrame);
  const std::string path = run_.pathOf(frameFileName(run_.name, frame.frame, run_.lastFrame, "obj"));
  if (!writer.write(path, frame.mesh, frame.comment, run_.name, &fixed_)) {
    problem = writer.error();
    return false;
  }
  std::lock_guard lock(writtenMutex_);
  written_.push_back(frame.frame);
  return true;
}

}  // namespace swtool
