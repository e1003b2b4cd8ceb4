#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/PointCacheFile.h"

namespace swtool {

/// Writes an MDD point cache (LightWave Motion Designer / Point Oven layout,
/// read by Blender's Mesh Cache modifier and Houdini's MDD node). Everything
/// is big-endian:
///
///     int32   frameCount
///     int32   pointCount
///     float32 time[frameCount]                 seconds
///     float32 xyz[frameCount][pointCount][3]
///
/// The file is written under a temporary name and appears only when `finish`
/// has seen every announced frame.
class MddWriter {
 public:
  static constexpr std::size_t kHeaderBytes = 8;

  /// Starts the cache. `frameTimes` holds one time per frame, in seconds.
  /// False, with `error()`, when a count is zero or above 2^31 − 1, the
  /// times do not match the count, or the file cannot be created.
  bool begin(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount,
             std::span<const float> frameTimes);
  /// Appends one frame: exactly `pointCount` x, y, z triples.
  bool writeFrame(std::span<const float> positions) { return cache_.writeFrame(positions); }
  /// Commits the file; false when frames are missing or writing failed.
  bool finish() { return cache_.finish(); }
  /// Drops the unfinished cache.
  void abandon() { cache_.abandon(); }
  /// Checkpoints: see `PointCacheFile`.
  void continueAfter(std::uint32_t framesDone) { cache_.continueAfter(framesDone); }
  bool flush() { return cache_.flush(); }
  void keepUnfinished() { cache_.keepUnfinished(); }

  const std::string& error() const { return cache_.error(); }
  static std::uint64_t fileSize(std::uint32_t frameCount, std::uint32_t pointCount) {
    return kHeaderBytes + 4ull * frameCount + 12ull * frameCount * pointCount;
  }

 private:
  PointCacheFile cache_{"MDD", "frame", PointCacheFile::ByteOrder::Big};
};

}  // namespace swtool
