#pragma once

// Helpers shared by the body tests: a flat water surface, host buffers of a
// triangle mesh in the array server, boxes wound with outward normals, and a
// body bound to them.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "swcore/bodies/SwBody.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/surface/WaveSurface.h"

namespace bodytest {

using vantor::Vector3;

/// Water weight density ρ·g (N/m³) and g, as physics gives them.
inline constexpr double kRhoG = 1000.0 * 9.812865328;
inline constexpr double kG = 9.812865328;

/// A still, flat surface: a regular grid of `size` × `size` metres centred on
/// the origin at height `level`, side `side`.
inline void makeFlatWater(vantor::WaveSurface& s, double size, double side, double level = 0.0) {
  s.dt = 0.04;
  s.mesh.resetToHexaMesh(size, size, side);
  if (level != 0.0) {
    s.setSurface_IDC_SW_POSITION(Vector3<double>{0.0, level, 0.0});
    s.mesh.recalculateHexaMesh();
  }
}

/// A triangle soup: vertex positions and corner triples.
struct TriangleMesh {
  std::vector<Vector3<float>> points;
  std::vector<std::array<int, 3>> corners;

  void addTriangle(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c) {
    const int base = static_cast<int>(points.size());
    points.push_back(a);
    points.push_back(b);
    points.push_back(c);
    corners.push_back({base, base + 1, base + 2});
  }
  /// Quad p, p+e1, p+e1+e2, p+e2 as two triangles, split `n` × `n`; wound so
  /// that e1 × e2 is the face's front.
  void addQuad(const Vector3<float>& p, const Vector3<float>& e1, const Vector3<float>& e2, int n = 1) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const float a = static_cast<float>(i) / n, b = static_cast<float>(i + 1) / n;
        const float c = static_cast<float>(j) / n, d = static_cast<float>(j + 1) / n;
        const Vector3<float> p00 = p + e1 * a + e2 * c;
        const Vector3<float> p10 = p + e1 * b + e2 * c;
        const Vector3<float> p11 = p + e1 * b + e2 * d;
        const Vector3<float> p01 = p + e1 * a + e2 * d;
        addTriangle(p00, p10, p11);
        addTriangle(p00, p11, p01);
      }
  }
};

/// A closed box centred at `centre` with the given full sizes, its faces
/// wound outward, each side split `n` × `n` (12·n² triangles).
inline TriangleMesh makeBox(const Vector3<float>& centre, const Vector3<float>& size, int n = 1) {
  const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
  const Vector3<float> X{size.x, 0, 0}, Y{0, size.y, 0}, Z{0, 0, size.z};
  const Vector3<float> lo = centre - Vector3<float>{hx, hy, hz};
  TriangleMesh m;
  m.addQuad(lo + X, Y, Z, n);  // +x
  m.addQuad(lo, Z, Y, n);      // −x
  m.addQuad(lo + Y, Z, X, n);  // +y
  m.addQuad(lo, X, Z, n);      // −y
  m.addQuad(lo + Z, X, Y, n);  // +z
  m.addQuad(lo, Y, X, n);      // −z
  return m;
}

/// Host vertex and face arrays sized for `mesh`, freed on destruction.
struct HostArrays {
  explicit HostArrays(const TriangleMesh& mesh) {
    auto& server = vantor::VT_ArrayServer::instance();
    vertexHandle = server.create(sizeof(vantor::drovic::Vertex), static_cast<std::uint32_t>(mesh.points.size()));
    faceHandle = server.create(sizeof(vantor::drovic::Face), static_cast<std::uint32_t>(mesh.corners.size()));
  }
  ~HostArrays() {
    vantor::VT_ArrayServer::instance().destroy(vertexHandle);
    vantor::VT_ArrayServer::instance().destroy(faceHandle);
  }
  HostArrays(const HostArrays&) = delete;
  HostArrays& operator=(const HostArrays&) = delete;
  vantor::ArrayHandle vertexHandle;
  vantor::ArrayHandle faceHandle;
};

/// Writes `mesh` (wound outward, as `TriangleMesh` makes it) into a body's
/// host buffers through its setters. By default in the host's convention:
/// each face wound clockwise seen from outside (corners B and C swapped), so
/// that (B − A) × (C − A) points into the body, and that inward normal passed
/// to `SetFaceNormal`. `hostWinding` false keeps the outward winding and
/// passes its outward normal: the opposite convention.
inline void shapeBody(SwBody& body, const TriangleMesh& mesh, bool hostWinding = true) {
  auto* vertices = vantor::VT_ArrayServer::instance().data<vantor::drovic::Vertex>(body.getArrVertex());
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    body.SetVertex(static_cast<int>(i), &mesh.points[i]);
    vertices[i].localPosition[0] = mesh.points[i].x;
    vertices[i].localPosition[1] = mesh.points[i].y;
    vertices[i].localPosition[2] = mesh.points[i].z;
  }
  for (std::size_t f = 0; f < mesh.corners.size(); ++f) {
    std::array<int, 3> c = mesh.corners[f];
    if (hostWinding) std::swap(c[1], c[2]);
    body.SetFace(static_cast<int>(f), c.data());
    const Vector3<float> a = mesh.points[static_cast<std::size_t>(c[0])];
    const Vector3<float> b = mesh.points[static_cast<std::size_t>(c[1])];
    const Vector3<float> d = mesh.points[static_cast<std::size_t>(c[2])];
    Vector3<float> n = (b - a).cross(d - a);
    const float len = n.length();
    if (len > 0) n = n / len;
    body.SetFaceNormal(static_cast<int>(f), &n);
  }
}

/// A body on `surface` over host buffers holding `mesh` (see `shapeBody`).
class HostBody {
 public:
  HostBody(vantor::WaveSurface* surface, const TriangleMesh& mesh, bool hostWinding = true) {
    auto& server = vantor::VT_ArrayServer::instance();
    vertexHandle = server.create(sizeof(vantor::drovic::Vertex), static_cast<std::uint32_t>(mesh.points.size()));
    faceHandle = server.create(sizeof(vantor::drovic::Face), static_cast<std::uint32_t>(mesh.corners.size()));
    body = std::make_unique<SwBody>();
    body->surface = surface;
    body->init();
    body->setArrVertex(vertexHandle);
    body->setArrFace(faceHandle);
    shapeBody(*body, mesh, hostWinding);
  }
  ~HostBody() {
    body.reset();
    vantor::VT_ArrayServer::instance().destroy(vertexHandle);
    vantor::VT_ArrayServer::instance().destroy(faceHandle);
  }
  HostBody(const HostBody&) = delete;
  HostBody& operator=(const HostBody&) = delete;

  vantor::drovic::Vertex* vertices() {
    return vantor::VT_ArrayServer::instance().data<vantor::drovic::Vertex>(vertexHandle);
  }
  vantor::drovic::Face* faces() { return vantor::VT_ArrayServer::instance().data<vantor::drovic::Face>(faceHandle); }

  /// Moves every vertex by `d`.
  void translate(const Vector3<float>& d) {
    auto& server = vantor::VT_ArrayServer::instance();
    std::uint32_t count = 0;
    auto* v = server.data<vantor::drovic::Vertex>(vertexHandle, &count);
    for (std::uint32_t i = 0; i < count; ++i) {
      v[i].position[0] += d.x;
      v[i].position[1] += d.y;
      v[i].position[2] += d.z;
    }
  }

  /// One pass as the surface's force pass runs it for this body.
  void forcePass() {
    body->refFlags().set(SwBody::FLAG_SUNKEN_PENDING | SwBody::FLAG_FLOATLINE_PENDING);
    body->CalculateSunkenFaces(SF_CUT);
    body->CalculateFloatingLine(0.0f);
    body->refFlags().clear(SwBody::FLAG_SUNKEN_PENDING | SwBody::FLAG_FLOATLINE_PENDING);
    body->CalculaBariSurf();
    for (int k = 0; k < 3; ++k) body->force[k] = body->torque[k] = 0.0;
    body->CalculateFloatingForce();
  }

  vantor::ArrayHandle vertexHandle;
  vantor::ArrayHandle faceHandle;
  std::unique_ptr<SwBody> body;
};

}  // namespace bodytest
