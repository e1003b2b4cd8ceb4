/*
 * Streams one vertex's scene-file record: Save writes the current layout and Load reads the layout
 * chosen by the workspace's file version, touching the vertex only after the whole record is read.
 */
#include "swcore/mesh/VertexSw.h"

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

// The per-vertex record of the host's scene file.

namespace vantor::sw {

namespace {

constexpr std::int32_t kVersionNoSpareFields = 2018;  // before: a double after `state`, an int after velocity.y
constexpr std::int32_t kVersionUpDir = 54;            // before: no upDir

}  // namespace

bool VertexSw::Save() const {
  FileStreamEndian s(nullptr);
  FileStreamRaw raw(nullptr);
  // Only state goes through the raw stream, as one byte; the && chain stops at the first failed
  // write.
  return s.writeValue(position) && s.writeValue(initPos) && s.writeValue(normal) && s.writeValue(uvw) &&
         raw.writeValue(state) && s.writeValue(velocity.y) && s.writeValue(depthFactor) && s.writeValue(upDir);
}

bool VertexSw::Load() {
  const std::int32_t version = lookupWorkspace().fileVersion;
  FileStreamEndian s(nullptr);
  FileStreamRaw raw(nullptr);
  Vector3<double> newPosition, newInitPos, newNormal, newUpDir;
  Vector3<float> newUvw;
  unsigned char newState = 0;
  double newVelocityY = 0.0, newDepthFactor = 0.0, spareDouble = 0.0;
  std::int32_t spareInt = 0;
  // E.g. version 2017 reads and drops a double and an int; version 50 also has no upDir.
  const bool spare = version < kVersionNoSpareFields;
  const bool ok = s.readValue(newPosition) && s.readValue(newInitPos) && s.readValue(newNormal) &&
                  s.readValue(newUvw) && raw.readValue(newState) && (!spare || s.readValue(spareDouble)) &&
                  s.readValue(newVelocityY) && (!spare || s.readValue(spareInt)) && s.readValue(newDepthFactor) &&
                  (version < kVersionUpDir || s.readValue(newUpDir));
  // Reading into locals keeps a short record from leaving the vertex half loaded.
  if (!ok) return false;
  position = newPosition;
  initPos = newInitPos;
  normal = newNormal;
  uvw = newUvw;
  state = newState;
  velocity.y = newVelocityY;
  depthFactor = newDepthFactor;
  // Older files have no upDir, so the loaded normal takes its place.
  upDir = version < kVersionUpDir ? newNormal : newUpDir;
  return true;
}

}  // namespace vantor::sw
