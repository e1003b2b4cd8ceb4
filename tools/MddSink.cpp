/*
 * Adapts `MddWriter` to the sink calls. `open` computes the frame times and begins the cache,
 * while `writeFrame` and `finish` forward to the writer. Each call copies the writer's error into
 * `error_`.
 */
#include "tools/MddSink.h"

#include <vector>

namespace swtool {

bool MddSink::open(const RunInfo& run) {
  const double dt = 1.0 / run.frameRate;
  std::vector<float> times;
  // Times use absolute frame numbers. For example, at 24 frames per second, frame 48 lands at 2.0
  // s, even when the run starts at frame 25.
  for (int f = run.firstFrame; f <= run.lastFrame; ++f) times.push_back(static_cast<float>(f * dt));
  const bool ok = writer_.begin(run.pathOf(run.name + ".mdd"), static_cast<std::uint32_t>(run.frameCount()),
                                run.restPose.vertexCount(), times);
  error_ = writer_.error();
  return ok;
}

bool MddSink::writeFrame(const OutputFrame& frame) {
  const bool ok = writer_.writeFrame(frame.mesh.positions);
  error_ = writer_.error();
  return ok;
}

bool MddSink::finish() {
  const bool ok = writer_.finish();
  error_ = writer_.error();
  return ok;
}

}  // namespace swtool
