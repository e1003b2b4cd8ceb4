#pragma once

#include <cmath>

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/VertexSw.h"

/// One triangle of the surface; its corners point into the mesh's vertices.
struct SWCORE_API FaceMeshSw {
  vantor::sw::VertexSw* vrtx[3] = {nullptr, nullptr, nullptr};
  unsigned int vrtxCount = 3;
  vantor::Vector3<double> faceNormal;
  int faceIndex = -1;

  /// A face is valid when indexed, its normal is finite and all corners are set.
  bool isValid() const {
    return faceIndex >= 0 && std::isfinite(faceNormal.x) && std::isfinite(faceNormal.y) &&
           std::isfinite(faceNormal.z) && vrtx[0] != nullptr && vrtx[1] != nullptr && vrtx[2] != nullptr;
  }
};
