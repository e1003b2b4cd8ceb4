#pragma once

#include "swcore/common/Vector.h"

namespace vantor {

/// Axis-aligned box: minimum corner, then maximum corner.
template <typename T>
struct Box2 {
  Vector2<T> min;
  Vector2<T> max;
};

/// Axis-aligned box: minimum corner, then maximum corner.
template <typename T>
struct Box3 {
  Vector3<T> min;
  Vector3<T> max;

  void extend(const Vector3<T>& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
};

}  // namespace vantor
