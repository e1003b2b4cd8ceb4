/*
 * Writes fixed-size point caches. begin either creates a fresh file and writes the header, or,
 * after continueAfter, reopens an unfinished file kept to the header plus the frames already done.
 * writeFrame encodes each frame's floats in the chosen byte order straight into the AtomicFile's
 * block. finish commits only when exactly frameCount frames have arrived and abandons the file
 * otherwise. Counts are capped at the largest int32.
 */
#include "tools/PointCacheFile.h"

#include <algorithm>
#include <limits>

#include "tools/ByteOrder.h"

namespace swtool {

namespace {
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
}  // namespace

bool PointCacheFile::checkCounts(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount) {
  // Zero is refused too, so an accepted cache has at least one frame of at least one point.
  if (frameCount == 0 || pointCount == 0 || frameCount > kMaxCount || pointCount > kMaxCount) {
    error_ = path + ": " + frameWord_ + " and point counts must lie between 1 and 2^31 - 1";
    return false;
  }
  return true;
}

bool PointCacheFile::begin(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount,
                           std::span<const unsigned char> header) {
  // The pending continuation is taken and cleared first, so it applies to this begin only, even
  // one that is then refused.
  const std::optional<std::uint32_t> framesDone = continueAfter_;
  continueAfter_.reset();
  restart();
  if (!checkCounts(path, frameCount, pointCount)) return false;
  if (framesDone) {
    // Equal counts pass: continuing after every frame leaves only finish to do.
    if (*framesDone > frameCount) {
      error_ = path + ": " + std::to_string(*framesDone) + " " + frameWord_ + "s to continue after, of " +
               std::to_string(frameCount);
      return false;
    }
    // Bytes kept are the header plus 12 bytes a point for each done frame; e.g. a 32-byte header
    // and 3 frames of 100 points keep 32 + 3600 = 3632.
    const std::uint64_t keep = header.size() + std::uint64_t{*framesDone} * 12u * pointCount;
    if (!file_.reopen(path, keep, header)) {
      error_ = file_.error();
      return false;
    }
    framesWritten_ = *framesDone;
  } else {
    if (!file_.open(path)) {
      error_ = file_.error();
      return false;
    }
    file_.append(header.data(), header.size());
  }
  frameCount_ = frameCount;
  pointCount_ = pointCount;
  return true;
}

bool PointCacheFile::writeFrame(std::span<const float> positions) {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = format_ + " cache is not open";
    return false;
  }
  // Checked before the size, so an extra frame is reported as such.
  if (framesWritten_ >= frameCount_) {
    error_ = file_.path() + ": more " + frameWord_ + "s than announced";
    return false;
  }
  if (positions.size() != 3 * std::size_t{pointCount_}) {
    error_ = file_.path() + ": " + frameWord_ + " has " + std::to_string(positions.size() / 3) +
             " points, expected " + std::to_string(pointCount_);
    return false;
  }
  // Stored a run of values at a time straight into the file's block: a
  // frame is 12 bytes a vertex, too much to copy whole beside the surface.
  constexpr std::size_t kRunValues = AtomicFile::kRoomBytes / 4;
  // A frame of 3 floats a point goes out in runs of at most kRunValues, each converted into the
  // room and then taken by advance.
  for (std::size_t first = 0; first < positions.size(); first += kRunValues) {
    const std::size_t count = std::min(kRunValues, positions.size() - first);
    auto* out = reinterpret_cast<unsigned char*>(file_.room().data());
    if (order_ == ByteOrder::Big) {
      for (std::size_t i = 0; i < count; ++i) storeF32BE(out + 4 * i, positions[first + i]);
    } else {
      for (std::size_t i = 0; i < count; ++i) storeF32LE(out + 4 * i, positions[first + i]);
    }
    file_.advance(4 * count);
  }
  ++framesWritten_;
  return true;
}

bool PointCacheFile::flush() {
  if (!file_.flush()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

bool PointCacheFile::finish() {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = format_ + " cache is not open";
    return false;
  }
  // A short cache is abandoned rather than committed, so nothing appears under the path.
  if (framesWritten_ != frameCount_) {
    error_ = file_.path() + ": " + std::to_string(framesWritten_) + " of " + std::to_string(frameCount_) + " " +
             frameWord_ + "s written";
    file_.abandon();
    return false;
  }
  if (!file_.commit()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
