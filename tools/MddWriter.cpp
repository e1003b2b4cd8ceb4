#include "tools/MddWriter.h"

#include <limits>

#include "tools/ByteOrder.h"

namespace swtool {

namespace {
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
}  // namespace

bool MddWriter::begin(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount,
                      std::span<const float> frameTimes) {
  file_.abandon();
  error_.clear();
  framesWritten_ = 0;
  if (frameCount == 0 || pointCount == 0 || frameCount > kMaxCount || pointCount > kMaxCount) {
    error_ = path + ": frame and point counts must lie between 1 and 2^31 - 1";
    return false;
  }
  if (frameTimes.size() != frameCount) {
    error_ = path + ": one time per frame is needed";
    return false;
  }
  if (!file_.open(path)) {
    error_ = file_.error();
    return false;
  }
  frameCount_ = frameCount;
  pointCount_ = pointCount;
  bytes_.resize(kHeaderBytes + 4 * std::size_t{frameCount});
  storeI32BE(&bytes_[0], static_cast<std::int32_t>(frameCount));
  storeI32BE(&bytes_[4], static_cast<std::int32_t>(pointCount));
  for (std::size_t i = 0; i < frameTimes.size(); ++i) storeF32BE(&bytes_[kHeaderBytes + 4 * i], frameTimes[i]);
  file_.append(bytes_.data(), bytes_.size());
  return true;
}

bool MddWriter::writeFrame(std::span<const float> positions) {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = "MDD cache is not open";
    return false;
  }
  if (framesWritten_ >= frameCount_) {
    error_ = file_.path() + ": more frames than announced";
    return false;
  }
  if (positions.size() != 3 * std::size_t{pointCount_}) {
    error_ = file_.path() + ": frame has " + std::to_string(positions.size() / 3) + " points, expected " +
             std::to_string(pointCount_);
    return false;
  }
  bytes_.resize(4 * positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) storeF32BE(&bytes_[4 * i], positions[i]);
  file_.append(bytes_.data(), bytes_.size());
  ++framesWritten_;
  return true;
}

bool MddWriter::finish() {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = "MDD cache is not open";
    return false;
  }
  if (framesWritten_ != frameCount_) {
    error_ = file_.path() + ": " + std::to_string(framesWritten_) + " of " + std::to_string(frameCount_) +
             " frames written";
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
