#pragma once

// Helpers shared by the mesh tests: grids of a chosen shape, host buffers
// held by the array server, and the workspace's axis setting.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "swcore/host/DrovicRecords.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/mesh/SWMalla.h"

namespace meshtest {

/// Row pitch of the grid as a fraction of the side (√3/2).
inline constexpr double kPitch = 0.8660254037844386;

/// A built regular grid with `columns` vertices per even row and `rows` rows (odd, ≥ 3), side `side`.
inline void buildGrid(SWMalla& mesh, int columns, int rows, double side = 1.0) {
  mesh.Init(nullptr);
  mesh.resetToHexaMesh(columns * side, rows * side * kPitch, side);
}

/// Host vertex and face buffers in the array server, freed on destruction.
class HostMesh {
 public:
  HostMesh(std::initializer_list<vantor::Vector3<float>> points,
           std::initializer_list<std::array<std::int32_t, 3>> corners) {
    fill(points, corners);
  }
  HostMesh(const std::vector<vantor::Vector3<float>>& points, const std::vector<std::array<std::int32_t, 3>>& corners) {
    fill(points, corners);
  }
  ~HostMesh() {
    vantor::VT_ArrayServer::instance().destroy(vertexHandle);
    vantor::VT_ArrayServer::instance().destroy(faceHandle);
  }
  HostMesh(const HostMesh&) = delete;
  HostMesh& operator=(const HostMesh&) = delete;

  vantor::drovic::Face* faces() { return vantor::VT_ArrayServer::instance().data<vantor::drovic::Face>(faceHandle); }

  vantor::ArrayHandle vertexHandle;
  vantor::ArrayHandle faceHandle;

 private:
  template <typename Points, typename Corners>
  void fill(const Points& points, const Corners& corners) {
    auto& server = vantor::VT_ArrayServer::instance();
    vertexHandle = server.create(sizeof(vantor::drovic::Vertex), static_cast<std::uint32_t>(points.size()));
    faceHandle = server.create(sizeof(vantor::drovic::Face), static_cast<std::uint32_t>(corners.size()));
    auto* v = server.data<vantor::drovic::Vertex>(vertexHandle);
    for (const auto& p : points) {
      v->position[0] = p.x;
      v->position[1] = p.y;
      v->position[2] = p.z;
      ++v;
    }
    auto* f = server.data<vantor::drovic::Face>(faceHandle);
    for (const auto& c : corners) {
      f->index[0] = c[0];
      f->index[1] = c[1];
      f->index[2] = c[2];
      ++f;
    }
  }
};

/// A host mesh of `columns` × `rows` vertices spaced `spacing` apart in the
/// x–z plane from (x0, z0), each square cut into two triangles wound so that
/// the custom mesh's face normals point up (+y).
inline HostMesh squareLattice(int columns, int rows, float spacing, float x0 = 0.f, float z0 = 0.f) {
  std::vector<vantor::Vector3<float>> points;
  std::vector<std::array<std::int32_t, 3>> corners;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) points.push_back({x0 + c * spacing, 0.f, z0 + r * spacing});
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      const std::int32_t a = r * columns + c;
      corners.push_back({a, a + 1, a + columns});
      corners.push_back({a + 1, a + columns + 1, a + columns});
    }
  return HostMesh(points, corners);
}

/// Builds `mesh` as a custom mesh from `host`; returns what resetCustomMesh answered.
inline bool buildCustom(SWMalla& mesh, const HostMesh& host, bool withNeighbours = true) {
  mesh.Init(nullptr);
  mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  const bool ok = mesh.resetCustomMesh(host.vertexHandle, host.faceHandle);
  if (ok && withNeighbours) mesh.resetMeshCustomConnectivity();
  return ok;
}

/// Sets the workspace's axis for the life of the object, then restores it.
class ScopedAxis {
 public:
  explicit ScopedAxis(int axis) : saved_(std::exchange(vantor::lookupWorkspace().axis, axis)) {}
  ~ScopedAxis() { vantor::lookupWorkspace().axis = saved_; }
  ScopedAxis(const ScopedAxis&) = delete;
  ScopedAxis& operator=(const ScopedAxis&) = delete;

 private:
  int saved_;
};

/// Index of `p` in the mesh's vertex array, or -1 when it points elsewhere.
inline long long slotOf(const SWMalla& mesh, const SWMalla::VertexSw* p) {
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i)
    if (&mesh.vertices[i] == p) return i;
  return -1;
}

}  // namespace meshtest
