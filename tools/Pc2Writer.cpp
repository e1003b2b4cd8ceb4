/*
 * Builds the 32-byte PC2 header in memory and hands it to PointCacheFile, which creates the file
 * and stores the samples. The counts and the rate are checked before the header is built, so bad
 * input never creates a file.
 */
#include "tools/Pc2Writer.h"

#include <cmath>
#include <cstring>

#include "tools/ByteOrder.h"

namespace swtool {

namespace {
// The 11 letters and the terminating NUL fill the first 12 bytes.
constexpr char kSignature[12] = "POINTCACHE2";
constexpr std::int32_t kFileVersion = 1;
}  // namespace

bool Pc2Writer::begin(const std::string& path, std::uint32_t pointCount, float startFrame, float sampleRate,
                      std::uint32_t sampleCount) {
  // Drops any unfinished cache and any earlier error, so a refusal below reports only its own
  // message.
  cache_.restart();
  if (!cache_.checkCounts(path, sampleCount, pointCount)) return false;
  // The negated comparison also rejects a NaN rate.
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || !std::isfinite(startFrame)) {
    cache_.fail(path + ": start frame and sample rate must be finite, the rate positive");
    return false;
  }
  unsigned char header[kHeaderBytes];
  std::memcpy(header, kSignature, sizeof(kSignature));
  storeI32LE(header + 12, kFileVersion);
  storeI32LE(header + 16, static_cast<std::int32_t>(pointCount));
  storeF32LE(header + 20, startFrame);
  storeF32LE(header + 24, sampleRate);
  storeI32LE(header + 28, static_cast<std::int32_t>(sampleCount));
  return cache_.begin(path, sampleCount, pointCount, header);
}

}  // namespace swtool
