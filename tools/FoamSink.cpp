#include "tools/FoamSink.h"

#include <cstdio>

namespace swtool {

bool FoamSink::open(const RunInfo& run) {
  run_ = run;
  error_.clear();
  return true;
}

bool FoamSink::writeFrame(const OutputFrame& frame) {
  const std::string path = run_.pathOf(frameFileName(run_.name + ".foam", frame.frame, run_.lastFrame, "png"));
  if (frame.foam.empty()) {
    error_ = "foam: frame " + std::to_string(frame.frame) + " has no foam image";
    return false;
  }
  // Written under a temporary name and renamed, so the final name always holds a whole picture.
  const std::string temporary = path + ".partial.png";
  if (!frame.foam.writeGrey(temporary.c_str()) || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error_ = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace swtool
