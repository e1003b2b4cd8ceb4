#pragma once

#include <array>
#include <climits>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tools/ObjWriter.h"
#include "tools/OutputSink.h"

namespace swtool {

/// Output "obj": one Wavefront OBJ per frame ("surface.0001.obj"), with
/// positions, UVs, normals and triangles. The UVs and triangles are the
/// run's (`RunInfo::restPose`) in every frame, so their text is formatted
/// once, on a thread of its own from the moment they are known (`prepare`,
/// or else `open`), beside the rest of the run's setup.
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

  /// Starts formatting the UV and face lines, on a thread of their own.
  void prepare(std::span<const float> uvs, std::span<const std::uint32_t> triangles) override;
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame& frame) override { return writeFrameOnLane(frame, 0, error_); }
  int lanes() const override { return kLanes; }
  bool writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) override;
  bool finish() override {
    waitForFixed();
    return true;
  }
  /// Each frame's file is complete once written, and stays; but lanes finish
  /// frames out of order, so a frame after one that was never written may be
  /// complete: those are removed, and a stopped run keeps exactly its frames
  /// up to the first one missing. Call it once the lanes are done.
  void discard() override;

 private:
  void waitForFixed();

  RunInfo run_;
  std::array<ObjWriter, kLanes> writers_;
  // The UV and face lines of every frame, formatted once; ready once
  // `fixedThread_` is joined, usable when `fixedFormatted_`.
  ObjWriter::FixedText fixed_;
  std::span<const float> fixedUvs_;  // what `fixed_` is formatted from
  std::span<const std::uint32_t> fixedTriangles_;
  bool prepared_ = false;  // `prepare` was called since the last `open`
  std::thread fixedThread_;
  std::mutex fixedMutex_;  // lanes wait for the fixed text together
  std::mutex writtenMutex_;
  std::vector<int> written_;  // frames whose file is complete, in the order they were done
  int firstHanded_ = INT_MAX;  // the first frame this run handed over (a resumed run's is not its first)
  bool fixedFormatted_ = false;
};

}  // namespace swtool
