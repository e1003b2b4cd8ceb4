#include "tools/Pc2Writer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tools/ByteOrder.h"

namespace swtool {

namespace {
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// The 11 letters and the terminating NUL fill the first 12 bytes.
constexpr char kSignature[12] = "POINTCACHE2";
constexpr std::int32_t kFileVersion = 1;
}  // namespace

bool Pc2Writer::begin(const std::string& path, std::uint32_t pointCount, float startFrame, float sampleRate,
                      std::uint32_t sampleCount) {
  file_.abandon();
  error_.clear();
  samplesWritten_ = 0;
  if (sampleCount == 0 || pointCount == 0 || sampleCount > kMaxCount || pointCount > kMaxCount) {
    error_ = path + ": sample and point counts must lie between 1 and 2^31 - 1";
    return false;
  }
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || !std::isfinite(startFrame)) {
    error_ = path + ": start frame and sample rate must be finite, the rate positive";
    return false;
  }
  if (!file_.open(path)) {
    error_ = file_.error();
    return false;
  }
  sampleCount_ = sampleCount;
  pointCount_ = pointCount;
  unsigned char header[kHeaderBytes];
  std::memcpy(header, kSignature, sizeof(kSignature));
  storeI32LE(header + 12, kFileVersion);
  storeI32LE(header + 16, static_cast<std::int32_t>(pointCount));
  storeF32LE(header + 20, startFrame);
  storeF32LE(header + 24, sampleRate);
  storeI32LE(header + 28, static_cast<std::int32_t>(sampleCount));
  file_.append(header, sizeof(header));
  return true;
}

bool Pc2Writer::writeFrame(std::span<const float> positions) {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = "PC2 cache is not open";
    return false;
  }
  if (samplesWritten_ >= sampleCount_) {
    error_ = file_.path() + ": more samples than announced";
    return false;
  }
  if (positions.size() != 3 * std::size_t{pointCount_}) {
    error_ = file_.path() + ": sample has " + std::to_string(positions.size() / 3) + " points, expected " +
             std::to_string(pointCount_);
    return false;
  }
  bytes_.resize(4 * positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) storeF32LE(&bytes_[4 * i], positions[i]);
  file_.append(bytes_.data(), bytes_.size());
  ++samplesWritten_;
  return true;
}

bool Pc2Writer::finish() {
  if (!file_.isOpen()) {
    if (error_.empty()) error_ = "PC2 cache is not open";
    return false;
  }
  if (samplesWritten_ != sampleCount_) {
    error_ = file_.path() + ": " + std::to_string(samplesWritten_) + " of " + std::to_string(sampleCount_) +
             " samples written";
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
