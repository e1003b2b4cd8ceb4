/*
 * Writes the run's rest pose as an OBJ file the moment the sink opens, and fails with the writer's
 * error if that write fails.
 */
#include "tools/RestPoseSink.h"

#include "tools/ObjWriter.h"

namespace swtool {

bool RestPoseSink::open(const RunInfo& run) {
  ObjWriter writer;
  if (!writer.write(run.pathOf(run.name + ".rest.obj"), run.restPose, run.version + " rest pose", run.name)) {
    error_ = writer.error();
    return false;
  }
  return true;
}

}  // namespace swtool
