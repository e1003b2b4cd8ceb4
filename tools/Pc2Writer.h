#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/PointCacheFile.h"

namespace swtool {

/// Writes a PC2 point cache (3ds Max Point Cache 2, read by Blender's Mesh
/// Cache modifier). Everything is little-endian; the header is 32 bytes:
///
///     char[12] "POINTCACHE2\0"
///     int32    fileVersion = 1
///     int32    numPoints
///     float32  startFrame
///     float32  sampleRate                      frames between samples
///     int32    numSamples
///     float32  xyz[numSamples][numPoints][3]
///
/// The file appears under its name only when `finish` has seen every sample.
class Pc2Writer {
 public:
  static constexpr std::size_t kHeaderBytes = 32;

  /// Starts the cache. False, with `error()`, when a count is zero or above
  /// 2^31 − 1, `sampleRate` is not a positive finite number, or the file
  /// cannot be created.
  bool begin(const std::string& path, std::uint32_t pointCount, float startFrame, float sampleRate,
             std::uint32_t sampleCount);
  /// Appends one sample: exactly `pointCount` x, y, z triples.
  bool writeFrame(std::span<const float> positions) { return cache_.writeFrame(positions); }
  /// Commits the file; false when samples are missing or writing failed.
  bool finish() { return cache_.finish(); }
  void abandon() { cache_.abandon(); }
  /// Checkpoints: see `PointCacheFile`.
  void continueAfter(std::uint32_t framesDone) { cache_.continueAfter(framesDone); }
  bool flush() { return cache_.flush(); }
  void keepUnfinished() { cache_.keepUnfinished(); }

  const std::string& error() const { return cache_.error(); }
  static std::uint64_t fileSize(std::uint32_t sampleCount, std::uint32_t pointCount) {
    return kHeaderBytes + 12ull * sampleCount * pointCount;
  }

 private:
  PointCacheFile cache_{"PC2", "sample", PointCacheFile::ByteOrder::Little};
};

}  // namespace swtool
