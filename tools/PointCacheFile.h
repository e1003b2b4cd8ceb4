#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/AtomicFile.h"

namespace swtool {

/// What the MDD and PC2 caches share: a header, then a fixed number of frames
/// of `pointCount` x, y, z floats in one byte order, written under a
/// temporary name that appears only once every announced frame is there.
class PointCacheFile {
 public:
  enum class ByteOrder { Little, Big };

  /// `format` names the cache in messages ("MDD", "PC2"), `frameWord` its
  /// unit ("frame", "sample").
  PointCacheFile(const char* format, const char* frameWord, ByteOrder order)
      : format_(format), frameWord_(frameWord), order_(order) {}

  /// Checks the counts (1 … 2^31 − 1), creates the file and writes `header`.
  /// False, with `error()`, on refusal.
  bool begin(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount,
             std::span<const unsigned char> header);
  /// Appends one frame: exactly `pointCount` triples.
  bool writeFrame(std::span<const float> positions);
  /// Commits the file; false when frames are missing or writing failed.
  bool finish();
  void abandon() { file_.abandon(); }

  /// Makes the next `begin` continue the unfinished file that an interrupted
  /// run left with `framesDone` frames (its header as `begin` writes it),
  /// instead of starting a new one; frames after them are cut off.
  void continueAfter(std::uint32_t framesDone) { continueAfter_ = framesDone; }
  /// Puts every frame written so far on disk (for a checkpoint).
  bool flush();
  /// Leaves the unfinished file in place for a later run to continue.
  void keepUnfinished() { file_.detach(); }
  /// Drops any unfinished cache and its error, as every `begin` does first.
  void restart() {
    file_.abandon();
    error_.clear();
    framesWritten_ = 0;
  }

  /// Checks the counts alone, for writers that must refuse before building a header.
  bool checkCounts(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount);
  void fail(std::string message) { error_ = std::move(message); }
  const std::string& error() const { return error_; }

 private:
  AtomicFile file_;
  std::string format_;
  std::string frameWord_;
  ByteOrder order_ = ByteOrder::Little;
  std::uint32_t frameCount_ = 0;
  std::uint32_t pointCount_ = 0;
  std::uint32_t framesWritten_ = 0;
  std::optional<std::uint32_t> continueAfter_;
  std::string error_;
};

}  // namespace swtool
