#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "swcore/host/VT_Image.h"
#include "tools/MeshArrays.h"

class SWMalla;

namespace swtool {

/// What every output learns when a run opens it: where its files go, the
/// frames it will be handed, and the rest pose the frames move away from.
struct RunInfo {
  std::string directory;
  std::string name;     // file name stem ("surface")
  int firstFrame = 1;   // first and last frame handed to `writeFrame`, inclusive
  int lastFrame = 1;
  int frameRate = 25;   // frames per second; frame f is the surface at f / frameRate seconds
  std::string version;  // "SWCore 0.1.0", for the files' comments
  /// Rest positions (scene frame), UVs and triangles; no normals. The UVs
  /// and triangles are those of every frame and stay for the whole run; the
  /// rest positions are there during `open` only (the run frees them then).
  MeshArrays restPose;

  int frameCount() const { return lastFrame - firstFrame + 1; }
  /// `directory`/`fileName`.
  std::string pathOf(const std::string& fileName) const;
};

/// The statistical ocean's tile of one frame: M × N cells over sizeX × sizeZ
/// metres, cell (i, j) at x = i · sizeX / M, z = j · sizeZ / N (i along x),
/// stored with j fastest.
struct OceanTileFrame {
  std::uint32_t M = 0;
  std::uint32_t N = 0;
  float sizeX = 0.0f;
  float sizeZ = 0.0f;
  std::vector<float> displacement;  // x, y (height), z per cell, metres, cell (i, j) at 3 · (i · N + j)
  std::vector<float> folding;       // folding measure per cell (1 − λ₋; above 1 where the surface folds)

  bool empty() const { return M == 0 || N == 0; }
};

/// One frame of the run as the outputs receive it.
struct OutputFrame {
  int frame = 0;
  double time = 0.0;    // seconds
  std::string comment;  // "SWCore 0.1.0 frame 3 t=0.12 s", one line
  MeshArrays mesh;      // positions and normals of this frame, the run's UVs and triangles
  vantor::VT_Image foam;  // the surface's foam image, RGB grey; empty when the run has no foam layer
  OceanTileFrame ocean;   // the first ocean wave's tile; empty unless an output bakes it
  /// The library's mesh as it stands after this frame, for outputs written
  /// by the library's own file writers (SWC, LWO); read only.
  const SWMalla* surface = nullptr;
};

/// One output format of a run. The run opens every selected output before
/// its first frame, hands each of them every frame in order, and finishes
/// them at the end; when anything fails it discards them all instead.
///
/// A file under its final name is always complete: per-frame files appear
/// as each frame is written, files of the whole run (caches) only in
/// `finish`. `discard` removes what is unfinished and keeps what is complete.
class OutputSink {
 public:
  virtual ~OutputSink() = default;

  /// Before `open`, as soon as the run's UVs and triangles are known (the
  /// surface still setting up its waves): an output may start work that
  /// needs only them, on a thread of its own. The arrays stay for the run.
  virtual void prepare(std::span<const float> uvs, std::span<const std::uint32_t> triangles) {
    (void)uvs;
    (void)triangles;
  }
  /// Prepares the run's files. False, with `error()`, on refusal.
  virtual bool open(const RunInfo& run) = 0;
  /// Writes one frame. False, with `error()`, when it could not be written.
  virtual bool writeFrame(const OutputFrame& frame) = 0;
  /// How many frames the output can write at the same time: an output whose
  /// frames are separate files and take long to format lets the run hand it
  /// the next frame before the previous one is done.
  virtual int lanes() const { return 1; }
  /// Writes one frame on `lane` (below `lanes()`); calls on different lanes
  /// may run at the same time. False, with the reason in `problem`.
  virtual bool writeFrameOnLane(const OutputFrame& frame, int lane, std::string& problem) {
    (void)lane;
    if (writeFrame(frame)) return true;
    problem = error_;
    return false;
  }
  /// Completes the run's files. False, with `error()`, on failure.
  virtual bool finish() = 0;
  /// Drops every unfinished file; safe at any point and more than once.
  virtual void discard() = 0;

  // Checkpoints. An output whose one file gathers every frame of the run (a
  // point cache) keeps that file, unfinished, across an interruption, so a
  // resumed run continues it; per-frame outputs simply write their frames again.
  /// Whether the output keeps one file for the whole run.
  virtual bool spansRun() const { return false; }
  /// Before `open`: continue the unfinished file of an interrupted run, which
  /// holds the run's first `framesDone` frames.
  virtual void continueAfter(int framesDone) { (void)framesDone; }
  /// Puts every frame handed over so far on disk. False, with `error()`, on failure.
  virtual bool flushToDisk() { return true; }
  /// Instead of `discard` when the run stops early: the whole-run file stays
  /// (unfinished, under its temporary name) for `swcore run --resume`.
  virtual void keepUnfinished() { discard(); }

  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

/// File name of one frame: "name.0001.obj" (at least four digits, more
/// when the run's last frame needs them, so names of a run sort in order).
std::string frameFileName(const std::string& name, int frame, int lastFrame, const char* extension);

}  // namespace swtool
