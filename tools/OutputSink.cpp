/*
 * Builds output paths by joining the run directory to a file name, and builds zero-padded
 * per-frame names.
 */
#include "tools/OutputSink.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace swtool {

std::string RunInfo::pathOf(const std::string& fileName) const {
  return (std::filesystem::path(directory) / fileName).string();
}

std::string frameFileName(const std::string& name, int frame, int lastFrame, const char* extension) {
  // A lastFrame of 12345 gives five digits, so frame 7 becomes "surface.00007.obj"; a lastFrame of
  // 250 still pads to four digits.
  const int digits = std::max(4, static_cast<int>(std::to_string(lastFrame).size()));
  char number[16];
  std::snprintf(number, sizeof(number), "%0*d", digits, frame);
  return name + "." + number + "." + extension;
}

}  // namespace swtool
