#pragma once

#include <array>
#include <mutex>
#include <thread>

#include "tools/ObjWriter.h"
#include "tools/OutputSink.h"

namespace swtool {

/// Output "obj": one Wavefront OBJ per frame ("surface.0001.obj"), with
/// positions, UVs, normals and triangles. The UVs and triangles are the
/// run's (`RunInfo::restPose`) in every frame, so their text is formatted
/// once, on a thread of its own from the moment the output opens, while the
/// surface steps to the first frame.
///
/// Formatting a frame takes longer than stepping one, and its unchanging
/// text waits on the disk, so two frames are written side by side (lanes):
/// one formats while the other's bytes go to the disk.
class ObjSink final : public OutputSink {
 public:
  static constexpr int kLanes = 2;

  ObjSink() = default;
  ~ObjSink() override { waitForFixed(); }
  ObjSink(const ObjSink&) = delete;
  ObjSink& operator=(const ObjSink&) = delete;

  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override { return writeFrameOnLane(frame, 0, error_); }
  int lanes() const override { return kLanes; }
  bool writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) override;
  bool finish() override {
    waitForFixed();
    return true;
  }
  /// Each frame's file is complete once written; nothing is left unfinished.
  void discard() override { waitForFixed(); }

 private:
  void waitForFixed();

  RunInfo run_;
  std::array<ObjWriter, kLanes> writers_;
  // The UV and face lines of every frame, formatted once; ready once
  // `fixedThread_` is joined, usable when `fixedFormatted_`.
  ObjWriter::FixedText fixed_;
  std::thread fixedThread_;
  std::mutex fixedMutex_;  // lanes wait for the fixed text together
  bool fixedFormatted_ = false;
};

}  // namespace swtool
