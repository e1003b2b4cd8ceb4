#include <cmath>
#include <limits>
#include <vector>

#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/SWMallaGeometryPass.h"

// Derived geometry of the mesh: face and vertex normals, up directions,
// bounding boxes, extents, centring, the smoothing filter and the range of
// displacements, as hosts and `recalculateHexaMesh` call them on the host's thread.
// The step computes the normals, up directions and box over worker ranges
// instead (SWMallaGeometryPass), to the same bytes.

using vantor::Matrix4;
using vantor::Vector3;
using vantor::mesh_detail::kBoxStart;

namespace {

// Starting bounds of the extent and displacement scans.
constexpr double kScanStart = 1e9;

}  // namespace

void SWMalla::calculateFaceNormals() {
  if (numFaces <= 0) return;
  calculateFaceNormals(0, numFaces - 1);
}

void SWMalla::calculateFaceNormals(const int& first, const int& last) {
  if (!flags.test(FACE_NORMALS_INVALID)) return;
  // A range reaching past the faces is cut to the faces that exist.
  const int begin = first < 0 ? 0 : first;
  const int end = last >= numFaces ? numFaces - 1 : last;
  const bool custom = meshType == MESH_CUSTOM;
  FaceMeshSw* f = faces.data();
  for (int k = begin; k <= end; ++k) f[k].faceNormal = vantor::mesh_detail::faceNormalOf(f[k], custom);
  flags.clear(FACE_NORMALS_INVALID);
  flags.set(VERTEX_NORMALS_INVALID | UP_DIRS_INVALID);
}

void SWMalla::calculateVertexNormals() {
  if (!flags.test(VERTEX_NORMALS_INVALID)) return;
  for (VertexSw& v : vertices) v.normalSum = {};
  for (const FaceMeshSw& face : faces) {
    face.vrtx[0]->normalSum += face.faceNormal;
    face.vrtx[1]->normalSum += face.faceNormal;
    face.vrtx[2]->normalSum += face.faceNormal;
  }
  for (VertexSw& v : vertices) {
    const double length = v.normalSum.length();
    // A vertex that belongs to no face (or whose face normals cancel) has
    // no normal of its own; it takes the scene's up direction instead of 0/0.
    v.normal = length > 0.0 ? v.normalSum / length : Vector3<double>{0.0, 1.0, 0.0};
  }
  flags.clear(VERTEX_NORMALS_INVALID);
  flags.set(UP_DIRS_INVALID);
}

void SWMalla::calculateVertexUpDir() {
  if (!flags.test(UP_DIRS_INVALID)) return;
  const Matrix4<double> toLocal = xform.inverse();
  for (VertexSw& v : vertices) v.upDir = toLocal.transformVector(v.normal);
  flags.clear(UP_DIRS_INVALID);
}

void SWMalla::CalculateBBox() {
  if (!flags.test(BBOX_INVALID)) return;
  vantor::Box3<double> box{{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
  for (const VertexSw& v : vertices) box.extend(v.position);
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) box = {};
  bbox = box;
  flags.clear(BBOX_INVALID);
}

void SWMalla::CalculateInitLocBBox(const bool& force) {
  if (!flags.test(INIT_BBOX_INVALID) && !force) return;
  vantor::Box3<double> box{{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
  for (const VertexSw& v : vertices) box.extend(v.initPos);
  initLocBBox = box;
  flags.clear(INIT_BBOX_INVALID);
}

void SWMalla::Centra() {
  settleBoxGrid();
  CalculateBBox();
  // Half the extent, not the centre: a grid laid out from 0 ends up centred.
  const double halfX = (bbox.max.x - bbox.min.x) / 2.0;
  const double halfZ = (bbox.max.z - bbox.min.z) / 2.0;
  for (VertexSw& v : vertices) {
    v.position.x -= halfX;
    v.position.z -= halfZ;
  }
  // The positions moved, so the box just computed and the spatial grid are stale.
  flags.set(BBOX_INVALID | VOXELS_INVALID);
}

void SWMalla::Filter() {
  const std::uint32_t count = vertices.size();
  if (count == 0) return;
  settleBoxGrid();
  // Every vertex averages the values as they stood before the pass.
  std::vector<double> averaged(count);
  const VertexSw* v = vertices.data();
  if (meshType == MESH_CUSTOM) {
    for (std::uint32_t i = 0; i < count; ++i) {
      double sum = (v[i].position - v[i].initPos).length();
      for (std::uint16_t j = 0; j < v[i].numNeighbors; ++j) {
        const VertexSw& other = *v[i].neighbors[j];
        sum += (other.position - other.initPos).length();
      }
      averaged[i] = sum / (v[i].numNeighbors + 1);
    }
    // The averaged magnitude is laid along the vertex normal.
    for (std::uint32_t i = 0; i < count; ++i) {
      VertexSw& vertex = vertices[i];
      vertex.position = vertex.initPos + vertex.normal * averaged[i];
    }
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      double sum = v[i].position.y;
      for (std::uint16_t j = 0; j < v[i].numNeighbors; ++j) sum += v[i].neighbors[j]->position.y;
      averaged[i] = sum / (v[i].numNeighbors + 1);
    }
    for (std::uint32_t i = 0; i < count; ++i) vertices[i].position.y = averaged[i];
  }
  // Moved positions leave the normals, the box and the spatial grid stale.
  flags.set(NORMALS_INVALID | BBOX_INVALID | VOXELS_INVALID);
}

void SWMalla::computeMinMaxValues(Vector3<double>& min, Vector3<double>& max) const {
  min = {kScanStart, kScanStart, kScanStart};
  max = {-kScanStart, -kScanStart, -kScanStart};
  const Matrix4<double> toLocal = xform.inverse();
  vantor::Box3<double> range{min, max};
  for (const VertexSw& v : vertices) range.extend(toLocal.transformPoint(v.position) - v.initPos);
  min = range.min;
  max = range.max;
}

void SWMalla::CalculateDimXDimZ(double& dx, double& dz) const {
  double minX = kScanStart, maxX = -kScanStart, minZ = kScanStart, maxZ = -kScanStart;
  for (const VertexSw& v : vertices) {
    if (v.position.x < minX) minX = v.position.x;
    if (v.position.x > maxX) maxX = v.position.x;
    if (v.position.z < minZ) minZ = v.position.z;
    if (v.position.z > maxZ) maxZ = v.position.z;
  }
  dx = maxX - minX;
  dz = maxZ - minZ;
}

void SWMalla::CalculateDimXDimZInit(double& dx, double& dz) const {
  double minX = kScanStart, maxX = -kScanStart, minZ = kScanStart, maxZ = -kScanStart;
  for (const VertexSw& v : vertices) {
    if (v.initPos.x < minX) minX = v.initPos.x;
    if (v.initPos.x > maxX) maxX = v.initPos.x;
    if (v.initPos.z < minZ) minZ = v.initPos.z;
    if (v.initPos.z > maxZ) maxZ = v.initPos.z;
  }
  dx = maxX - minX;
  dz = maxZ - minZ;
}

bool SWMalla::areMeshFacesValid() const {
  for (const FaceMeshSw& face : faces)
    if (!face.isValid()) return false;
  return true;
}
