#pragma once

#include "tools/OutputSink.h"

namespace swtool {

/// Output "rest": the rest pose as OBJ ("surface.rest.obj", no normals), the
/// mesh the point caches apply to, with their vertex order. Written when opened.
class RestPoseSink final : public OutputSink {
 public:
  bool open(const RunInfo& run) override;
  bool writeFrame(const OutputFrame&) override { return true; }
  bool finish() override { return true; }
  void discard() override {}
};

}  // namespace swtool
