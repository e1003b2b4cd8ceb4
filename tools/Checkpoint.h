#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swtool {

class SceneBodies;
class SceneSurface;

/// The run a checkpoint belongs to: enough to continue it (`swcore run
/// --resume`) and to tell whether another run may start from it.
struct CheckpointRun {
  std::uint64_t sceneDigest = 0;  // see `sceneDigest`
  std::string scenePath;          // absolute; empty for the built-in default scene
  std::string outDir;             // absolute
  std::string name;               // file name stem of the outputs
  int firstFrame = 1;
  int lastFrame = 1;
  unsigned formats = 0;  // bit mask over outputFormats(), as asked for (without companions)
  std::uint32_t seed = 0;
  int every = 0;  // --checkpoint-every
};

/// Identifies what a simulation depends on: the scene's text, the seed and
/// whether the surface carries a foam layer. Two runs with the same digest
/// step through the same states (the frames, formats, folders and worker
/// counts may differ).
std::uint64_t sceneDigest(std::string_view sceneText, std::uint32_t seed, bool foam);

/// "NAME.00040.swstate": the state once frame 40 is done (five digits or
/// more), from which frame 41 onwards is simulated.
std::string checkpointFileName(const std::string& name, int frame);

/// The checksum a checkpoint's header holds over its payload: four lanes
/// of 8-byte words, each multiplied and rotated, folded with the length.
std::uint64_t checkpointChecksum(const unsigned char* data, std::size_t size);

/// Checkpoints found in `folder` for the stem `name` (any stem when empty),
/// as (frame, path), by frame. Names that are not checkpoints are ignored.
std::vector<std::pair<int, std::string>> listCheckpoints(const std::string& folder, const std::string& name);

/// Writes the complete state of `surface` and its `bodies` after `frame` to
/// `path`: the clock, the random state, the mesh record and every wave's
/// stream (the library's own records), the foam layer's density, and per
/// body its record, what its passes carry between steps, its host arrays
/// and its motion. The file appears under `path` only when it is complete
/// (written to a temporary file that is put on disk and renamed). False,
/// with `error`, on failure.
bool writeCheckpoint(const std::string& path, const CheckpointRun& run, int frame, SceneSurface& surface,
                     SceneBodies& bodies, std::string& error);

/// A checkpoint read into memory and checked (layout, length, checksum), not yet applied.
class CheckpointFile {
 public:
  /// False, with `error`, for a file that is missing, of another layout,
  /// truncated or damaged; the object is then empty.
  bool read(const std::string& path, std::string& error);

  const CheckpointRun& run() const { return run_; }
  /// The last frame simulated before the checkpoint was written.
  int frame() const { return frame_; }
  const std::string& path() const { return path_; }

  /// Puts the saved state into `surface` and its `bodies`, freshly built
  /// from the same scene: its mesh must give the same mesh record, the same
  /// waves (names and kinds, in order) and the same bodies (names, vertex and
  /// face counts, in order). Checkpoints of the first layout, written before
  /// bodies were saved, hold none. False, with `error`, when the surface is
  /// not the checkpoint's or a record is refused; the surface and bodies are
  /// then to be dropped.
  bool applyTo(SceneSurface& surface, SceneBodies& bodies, std::string& error) const;

 private:
  std::string path_;
  CheckpointRun run_;
  int frame_ = 0;
  std::vector<unsigned char> bytes_;
  std::size_t stateOffset_ = 0;  // where the surface's state starts in bytes_
  std::uint32_t layout_ = 0;
};

}  // namespace swtool
