/*
 * Builds the big-endian MDD header (both counts, then one time per frame) and hands it to
 * `PointCacheFile`, which writes and tracks the frames.
 */
#include "tools/MddWriter.h"

#include "tools/ByteOrder.h"

namespace swtool {

bool MddWriter::begin(const std::string& path, std::uint32_t frameCount, std::uint32_t pointCount,
                      std::span<const float> frameTimes) {
  // Clears earlier state first, so a failed check leaves nothing from a previous cache behind.
  cache_.restart();
  if (!cache_.checkCounts(path, frameCount, pointCount)) return false;
  if (frameTimes.size() != frameCount) {
    cache_.fail(path + ": one time per frame is needed");
    return false;
  }
  // Example: 3 frames need 8 + 12 = 20 header bytes.
  std::vector<unsigned char> header(kHeaderBytes + 4 * std::size_t{frameCount});
  storeI32BE(&header[0], static_cast<std::int32_t>(frameCount));
  storeI32BE(&header[4], static_cast<std::int32_t>(pointCount));
  for (std::size_t i = 0; i < frameTimes.size(); ++i) storeF32BE(&header[kHeaderBytes + 4 * i], frameTimes[i]);
  return cache_.begin(path, frameCount, pointCount, header);
}

}  // namespace swtool
