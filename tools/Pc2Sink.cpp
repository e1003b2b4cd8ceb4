/*
 * Forwards open, writeFrame and finish to a Pc2Writer and copies its error after each of them, so
 * the sink reports that step's outcome.
 */
#include "tools/Pc2Sink.h"

namespace swtool {

bool Pc2Sink::open(const RunInfo& run) {
  // A sample rate of 1.0 gives one sample per frame, counted from firstFrame.
  const bool ok = writer_.begin(run.pathOf(run.name + ".pc2"), run.restPose.vertexCount(),
                                static_cast<float>(run.firstFrame), 1.0f, static_cast<std::uint32_t>(run.frameCount()));
  error_ = writer_.error();
  return ok;
}

bool Pc2Sink::writeFrame(const OutputFrame& frame) {
  const bool ok = writer_.writeFrame(frame.mesh.positions);
  error_ = writer_.error();
  return ok;
}

bool Pc2Sink::finish() {
  const bool ok = writer_.finish();
  error_ = writer_.error();
  return ok;
}

}  // namespace swtool
