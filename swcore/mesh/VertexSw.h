#pragma once

#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

namespace vantor::sw {

/// One surface vertex. Positions are in the scene frame, `initPos` in the
/// mesh-local frame, lengths in metres. `numNeighbors` always equals the size
/// of `neighbors`.
///
/// 216 bytes on a 64-bit build, plus its two neighbour arrays on the heap
/// (up to six entries each on the regular grid: 96 bytes).
struct SWCORE_API VertexSw {
  /// `state` value of a vertex that follows the waves.
  static constexpr unsigned char FREE = 0;
  /// `state` bit of a vertex held by a body as a static point.
  static constexpr unsigned char STATIC_POINT = 0x02;

  /// Writes the vertex record to the host's current scene file: position,
  /// initPos, normal (doubles), uvw (floats), state (one byte), velocity.y,
  /// depthFactor, upDir. False when the file takes fewer bytes.
  bool Save() const;
  /// Reads the record in the layout of the workspace's `fileVersion` (before
  /// 2018 a spare double follows `state` and a spare int follows velocity.y;
  /// before 54 there is no upDir and it becomes the loaded normal). Fields
  /// outside the record are kept. All or nothing: false on a short record,
  /// the vertex as it was.
  bool Load();

  Vector3<double> position;   // current position, scene frame
  Vector3<double> initPos;    // rest position, mesh-local frame
  Vector3<double> normal;     // unit normal, scene frame
  Vector3<double> normalSum;  // unnormalised sum of adjacent face normals
  Vector3<double> upDir;      // `normal` in the mesh-local frame, not normalised
  Vector3<float> uvw;         // texture coordinate (u, 0, v)
  unsigned int index = 0;     // own position in the vertex array
  Vector3<double> velocity;   // weighted sum of the waves' velocities, scene frame
  Array<double> neighborDist;  // rest distance to each neighbour
  double depthFactor = 1.0;   // per-vertex stiffness factor from a depth map
  std::uint16_t numNeighbors = 0;
  Array<VertexSw*> neighbors;  // pointers into the owning mesh's vertex array
  unsigned char state = FREE;
};

}  // namespace vantor::sw
