#include "swcore/mesh/SWMallaGeometryPass.h"

#include "swcore/mesh/SWMalla.h"

namespace vantor {

namespace {
constexpr unsigned int kRowWidth = SWMallaConnectivity::FacesSharingVertex::kWidth;
constexpr unsigned int kCountSlot = kRowWidth - 1;
constexpr unsigned int kDerivedGeometry = SWMalla::FACE_NORMALS_INVALID | SWMalla::VERTEX_NORMALS_INVALID |
                                          SWMalla::UP_DIRS_INVALID | SWMalla::BBOX_INVALID;
}  // namespace

bool prepareGeometryPass(const SWMalla& mesh, int ranges, GeometryPass& pass) {
  if (ranges < 1 || mesh.meshType != SWMalla::MESH_GRID || mesh.numVrtx < 1 || mesh.numFaces < 1) return false;
  if (mesh.vertices.size() != static_cast<std::uint32_t>(mesh.numVrtx) ||
      mesh.faces.size() != static_cast<std::uint32_t>(mesh.numFaces))
    return false;
  const auto& table = mesh.connectivity.getFacesSharingVertex();
  if (table.getRows() != static_cast<unsigned int>(mesh.numVrtx) ||
      table.getTable().size() != std::uint64_t{table.getRows()} * kRowWidth)
    return false;
  if ((mesh.flags.value() & kDerivedGeometry) != kDerivedGeometry) return false;
  pass.toLocal = mesh.xform.inverse();
  pass.ranges = ranges;
  pass.results.reset(new GeometryRange[ranges]);
  return true;
}

void faceNormalsRange(SWMalla& mesh, int first, int last) {
  const bool custom = mesh.meshType == SWMalla::MESH_CUSTOM;
  FaceMeshSw* f = mesh.faces.data();
  for (int k = first; k < last; ++k) f[k].faceNormal = mesh_detail::faceNormalOf(f[k], custom);
}

void vertexGeometryRange(SWMalla& mesh, int first, int last, const Matrix4<double>& toLocal, GeometryRange& out) {
  const unsigned int* table = mesh.connectivity.getFacesSharingVertex().getTable().data();
  const FaceMeshSw* f = mesh.faces.data();
  const auto faceCount = static_cast<unsigned int>(mesh.numFaces);
  sw::VertexSw* v = mesh.vertices.data();
  Box3<double> box = out.box;
  std::uint64_t entries = 0;
  bool matches = true;
  for (int i = first; i < last; ++i) {
    sw::VertexSw& vertex = v[i];
    const unsigned int* row = table + std::size_t(i) * kRowWidth;
    const unsigned int count = row[kCountSlot];
    // The row must list distinct faces in increasing order, each having this
    // vertex as a corner; with the entry total checked against 3 × faces
    // afterwards, the rows then hold exactly the faces' corners.
    if (count >= kRowWidth) matches = false;
    Vector3<double> sum{};
    const unsigned int used = count < kRowWidth ? count : 0;
    for (unsigned int k = 0; k < used; ++k) {
      const unsigned int face = row[k];
      if (face >= faceCount || (k > 0 && face <= row[k - 1])) {
        matches = false;
        break;
      }
      const FaceMeshSw& shared = f[face];
      if (shared.vrtx[0] != &vertex && shared.vrtx[1] != &vertex && shared.vrtx[2] != &vertex) matches = false;
      sum += shared.faceNormal;
    }
    entries += used;
    vertex.normalSum = sum;
    const double length = sum.length();
    // As calculateVertexNormals: no faces (or cancelling ones) give the scene's up direction.
    vertex.normal = length > 0.0 ? sum / length : Vector3<double>{0.0, 1.0, 0.0};
    vertex.upDir = toLocal.transformVector(vertex.normal);
    box.extend(vertex.position);
  }
  out.box = box;
  out.tableEntries = entries;
  out.matches = matches;
}

bool finishGeometryPass(SWMalla& mesh, const GeometryPass& pass) {
  std::uint64_t entries = 0;
  const GeometryRange start;
  Box3<double> box = start.box;
  for (int r = 0; r < pass.ranges; ++r) {
    const GeometryRange& range = pass.results[r];
    if (!range.matches) return false;
    entries += range.tableEntries;
    // Merged in range order with strict comparisons, so among equal values
    // (0 and −0) the earliest vertex wins, as in the serial scan.
    const Box3<double>& b = range.box;
    if (b.min.x < box.min.x) box.min.x = b.min.x;
    if (b.min.y < box.min.y) box.min.y = b.min.y;
    if (b.min.z < box.min.z) box.min.z = b.min.z;
    if (b.max.x > box.max.x) box.max.x = b.max.x;
    if (b.max.y > box.max.y) box.max.y = b.max.y;
    if (b.max.z > box.max.z) box.max.z = b.max.z;
  }
  if (entries != 3 * static_cast<std::uint64_t>(mesh.numFaces)) return false;
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) box = {};
  mesh.bbox = box;
  // The serial sequence ends with every one of these caches fresh.
  mesh.flags.clear(kDerivedGeometry);
  return true;
}

}  // namespace vantor
