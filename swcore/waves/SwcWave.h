#pragma once

#include <cstdint>
#include <mutex>

#include "swcore/common/Export.h"
#include "swcore/waves/SwcFile.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// Plays back a surface simulated and cached earlier: a numbered sequence of
/// SWC files (`SwcFile`), one per frame, recorded from a surface with the
/// same grid. For each simulation frame the wave picks a file by its play
/// mode, reads it and turns the cached positions into displacements of this
/// surface's rest positions. Writes the three displacement components of
/// every vertex (not the velocity).
///
/// File names come from `FileNameStitcher`: `path` names one file of the
/// sequence; the prefix, padding and the first and last frame numbers are
/// found from it. Names are composed by concatenation (never through
/// `format`, which is kept for display and the record), bounded by 2048
/// bytes; a name that does not fit is not loaded. A host that confines the
/// stitcher to a folder (`FileNameStitcher::setConfinement`) confines the
/// files listed and opened here too.
///
/// Loading is all or nothing: a file that cannot be opened, is shorter than
/// its header and one record per vertex, or was recorded from another grid
/// changes no record. A grid mismatch is also reported to the host's error
/// service with code 2086 and the wave's name.
class SWCORE_API SwcWave : public Wave {
 public:
  /// `playMode` values.
  static constexpr std::int32_t kPlayOnce = 0;
  static constexpr std::int32_t kPlayLoop = 1;
  static constexpr std::int32_t kPlayPingPong = 2;
  /// Error code sent to the host's error service on a grid mismatch.
  static constexpr int kErrorGridMismatch = 2086;

  /// Kind 5, the sequence kind bit; play once forwards from frame 0, no files.
  SwcWave();
  SwcWave(const SwcWave&) = delete;
  SwcWave& operator=(const SwcWave&) = delete;

  void updateWave() override {}
  /// `Wave::reset`, forgets the loaded frame and applies the file of the
  /// surface's current frame (`t` is not used).
  void reset(bool keepInitial, double t) override;
  void preIntegra(const double&) override {}
  /// Worker thread: `LoadSWC()`. The first worker of a frame reads the file
  /// (under `loadMutex`, writing every vertex's record); the others find it
  /// loaded and return.
  void Integra(double time, int first, int last) override;
  void CalculateAccels(int, int) override {}
  /// "SWCSequence".
  const VT_String& getTypeName() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// The envelope, then path, hostWord1, playMode, reverse, startFrame,
  /// hostWord2, extensionOrder, firstFrame, lastFrame, padding, prefix and
  /// extension (strings as an int32 byte count, NUL included, and the bytes).
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// The layout of the scene file's version (the workspace's `fileVersion`),
  /// then the analysis of `path` (first and last frame, padding, order,
  /// prefix, extension, `numFrames`, `format`); when the analysis fails the
  /// values read stay. All or nothing: a short record or a string whose
  /// count is below 1 or above 65536 bytes returns false, the wave as it was.
  template <typename Stream>
  bool readFromT(Stream& stream);

  /// Applies the file that belongs to the surface's current frame by the
  /// play mode; nothing for a frame before `startFrame`, an empty sequence,
  /// a frame past the end in once mode, or an unknown mode.
  void LoadSWC();
  /// Applies file number `n` unless it is the one applied; nothing for
  /// n < 0 or an empty sequence. A file that cannot be applied leaves
  /// `loadedFrame` as it was, so the next call tries again.
  void LoadSWC_Frame(int n);
  /// Reads one SWC file into the displacement of every record. False, no
  /// record changed, when the file cannot be opened or read whole, when the
  /// wave is bound to no surface or its records do not match the mesh, or on
  /// a grid mismatch (also reported with code 2086).
  bool loadSWC_FromFile(const char* name);

  /// Index of the file (0 … frames−1) to show `elapsed` frames after
  /// `startFrame`, or −1 for none. Once: elapsed itself (from the end when
  /// reversed) while inside the sequence; loop: elapsed mod frames;
  /// ping-pong: forwards and back, each end shown twice (3 files: 0, 1, 2,
  /// 2, 1, 0, 0, 1, …).
  static int playIndex(std::int32_t playMode, bool reverse, std::int64_t elapsed, std::int32_t frames);

  /// Points the wave at a sequence: stores `path` and analyses it as
  /// reading does. False (nothing changed) when the analysis fails.
  bool setPath(const VT_String& newPath);

  const VT_String& getPath() const { return path; }
  std::int32_t getPlayMode() const { return playMode; }
  void setPlayMode(std::int32_t mode) { playMode = mode; }
  bool getReverse() const { return reverse; }
  void setReverse(bool on) { reverse = on; }
  /// Simulation frame at which file `firstFrame` is shown.
  std::int32_t getStartFrame() const { return startFrame; }
  void setStartFrame(std::int32_t frame) { startFrame = frame; }
  std::int32_t getNumFrames() const { return numFrames; }
  std::int32_t getFirstFrame() const { return firstFrame; }
  std::int32_t getLastFrame() const { return lastFrame; }
  std::int32_t getPadding() const { return padding; }
  std::int32_t getExtensionOrder() const { return extensionOrder; }
  const VT_String& getPrefix() const { return prefix; }
  const VT_String& getExtension() const { return extension; }
  const VT_String& getFormat() const { return format; }
  /// File number currently applied, −1 for none.
  std::int32_t getLoadedFrame() const { return loadedFrame; }
  std::int32_t getHostWord1() const { return hostWord1; }
  std::int32_t getHostWord2() const { return hostWord2; }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  // The record after the envelope, as read before it is committed.
  struct StreamFields {
    VT_String path;
    std::int32_t hostWord1, playMode;
    bool reverse;
    std::int32_t startFrame, hostWord2, numFrames, extensionOrder, firstFrame, lastFrame, padding;
    VT_String prefix, extension;
  };
  StreamFields currentFields() const;
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);
  // The frame-name analysis of `f.path` into `f` and the format; false when it fails.
  static bool analysePath(StreamFields& f, VT_String& formatOut);

  VT_String path;
  std::int32_t hostWord1 = 0;
  std::int32_t playMode = kPlayOnce;
  bool reverse = false;
  std::int32_t startFrame = 0;
  std::int32_t hostWord2 = 0;
  std::int32_t numFrames = 0;
  std::int32_t loadedFrame = -1;
  std::mutex loadMutex;
  std::int32_t extensionOrder = 2;
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::int32_t padding = 5;
  VT_String prefix;
  VT_String extension;
  VT_String format;
  SwcFile file;  // the last file read; its buffer is reused from frame to frame
};

}  // namespace vantor
