#pragma once

// What a body's passes read of the water surface: the mesh, the inverse of
// its placement and the local height of a point. Internal to the bodies.

#include "swcore/common/Matrix4.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"

namespace vantor::bodies {

struct WaterView {
  SWMalla* mesh = nullptr;
  Matrix4<double> inv;  // inverse of the mesh's placement (row vectors)

  explicit WaterView(WaveSurface* surface) {
    if (surface == nullptr) return;
    mesh = &surface->mesh;
    inv = mesh->xform.inverse();
  }

  bool valid() const { return mesh != nullptr; }
  bool custom() const { return mesh != nullptr && mesh->meshType == SWMalla::MESH_CUSTOM; }
  bool hasMesh() const { return mesh != nullptr && mesh->meshType != SWMalla::MESH_NONE; }

  /// Height of a scene point along the surface's local up axis:
  /// h(p) = p.x·inv[0][1] + p.y·inv[1][1] + p.z·inv[2][1] + inv[3][1].
  double height(double x, double y, double z) const {
    return x * inv.m[0][1] + y * inv.m[1][1] + z * inv.m[2][1] + inv.m[3][1];
  }
  double height(const Vector3<double>& p) const { return height(p.x, p.y, p.z); }
  double height(const float p[3]) const { return height(p[0], p[1], p[2]); }

  int nearest(const float p[3]) const {
    if (mesh == nullptr) return -1;
    return mesh->GetNearestPoint(Vector3<double>(p[0], p[1], p[2]));
  }
  int nearest2(const float p[3]) const {
    if (mesh == nullptr) return -1;
    return mesh->GetNearestPoint2(Vector3<double>(p[0], p[1], p[2]));
  }
  /// A nearest-vertex answer that names a vertex of the mesh (-1 otherwise).
  int checked(int index) const {
    return (index >= 0 && index < mesh->numVrtx && static_cast<unsigned>(index) < mesh->vertices.size()) ? index : -1;
  }
  const sw::VertexSw& vertex(int index) const { return mesh->vertices[static_cast<unsigned>(index)]; }
};

}  // namespace vantor::bodies
