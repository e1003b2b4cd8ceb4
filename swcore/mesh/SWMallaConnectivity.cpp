/*
 * Builds and answers a per-vertex table of the faces that share each vertex, kept as fixed rows of
 * seven unsigned ints: six face slots, then a count in slot 6. create sizes the table through
 * reset and then fills it with addFaceToVertex, either from a custom mesh's corner pointers or by
 * walking a consistent grid's faces. getFacesSharingVertex copies one row out. After destroy the
 * table has no rows, so every query returns 0xFFFFFFFF until create runs again.
 */
#include "swcore/mesh/SWMallaConnectivity.h"

#include <cstdint>

#include "swcore/mesh/HexaGridFaces.h"
#include "swcore/mesh/SWMalla.h"

namespace {
constexpr unsigned int kMaxFacesPerVertex = 6;
constexpr unsigned int kCountSlot = 6;
}  // namespace

void SWMallaConnectivity::FacesSharingVertex::reset(const unsigned int& rowCount) {
  // rows × 7 must fit the table's 32-bit count.
  const unsigned int kept = rowCount <= 0xFFFFFFFFu / kWidth ? rowCount : 0;
  table.clear();
  table.resize(kept * kWidth);
  // A row count too large for 32 bits (above 613566756 rows) leaves an empty table rather than a
  // truncated one, so every lookup reports out of range.
  rows = kept;
  width = kWidth;
  total = kept * kWidth;
}

void SWMallaConnectivity::FacesSharingVertex::addFaceToVertex(const unsigned int& v, const unsigned int& face) {
  if (v >= rows) return;
  unsigned int* row = table.data() + std::size_t{v} * kWidth;
  // The cap keeps a seventh face from being written over the count slot; extra faces are dropped
  // silently.
  if (row[kCountSlot] >= kMaxFacesPerVertex) return;
  // The count doubles as the next free slot: a row with count 2 writes slot 2 and then holds count
  // 3.
  row[row[kCountSlot]] = face;
  ++row[kCountSlot];
}

unsigned int SWMallaConnectivity::FacesSharingVertex::getFacesSharingVertex(
    const unsigned int& v, vantor::Tuple6<unsigned int>& out) const {
  if (v >= rows) return 0xFFFFFFFFu;
  const unsigned int* row = table.data() + std::size_t{v} * kWidth;
  // Clamping keeps the copy within out's six entries even if slot 6 held a larger value.
  const unsigned int count = row[kCountSlot] < kMaxFacesPerVertex ? row[kCountSlot] : kMaxFacesPerVertex;
  for (unsigned int i = 0; i < count; ++i) out[i] = row[i];
  return count;
}

void SWMallaConnectivity::create(const SWMalla* mesh) {
  // A null mesh or a negative vertex count clears the table instead of leaving rows from an
  // earlier mesh.
  if (mesh == nullptr || mesh->numVrtx < 0) {
    destroy();
    return;
  }
  facesSharingVertex.reset(static_cast<unsigned int>(mesh->numVrtx));
  if (mesh->meshType == SWMalla::MESH_CUSTOM) {
    // A custom mesh lists its faces in index order, each under its distinct
    // corners; a vertex keeps its first six.
    const SWMalla::VertexSw* base = mesh->vertices.data();
    const std::uint32_t vertexCount = mesh->vertices.size();
    const std::uint32_t faceCount = mesh->faces.size();
    for (std::uint32_t face = 0; face < faceCount; ++face) {
      const FaceMeshSw& f = mesh->faces[face];
      std::uint32_t corner[3];
      bool sound = true;
      for (int c = 0; c < 3; ++c) {
        // A corner that does not point into this mesh's vertices lists nothing.
        if (f.vrtx[c] == nullptr || f.vrtx[c] < base || f.vrtx[c] >= base + vertexCount) sound = false;
        else corner[c] = static_cast<std::uint32_t>(f.vrtx[c] - base);
      }
      if (!sound) continue;
      facesSharingVertex.addFaceToVertex(corner[0], face);
      // Repeated corners list a face only once per vertex: a face with corners (A, A, B) goes
      // under A and under B once each.
      if (corner[1] != corner[0]) facesSharingVertex.addFaceToVertex(corner[1], face);
      if (corner[2] != corner[0] && corner[2] != corner[1]) facesSharingVertex.addFaceToVertex(corner[2], face);
    }
    return;
  }
  // Only a grid whose counts match its vertices is walked; anything else
  // keeps rows without faces.
  if (!vantor::mesh_detail::isConsistentGrid(mesh->numVrtxX, mesh->numVrtxZ, mesh->numVrtx)) return;
  // Each generated face goes into all three of its corner rows without any check for repeated
  // corners; a vertex past its sixth face keeps only the first six.
  vantor::mesh_detail::forEachGridFace(mesh->numVrtxX, mesh->numVrtxZ, [&](int face, int a, int b, int c) {
    const auto number = static_cast<unsigned int>(face);
    facesSharingVertex.addFaceToVertex(static_cast<unsigned int>(a), number);
    facesSharingVertex.addFaceToVertex(static_cast<unsigned int>(b), number);
    facesSharingVertex.addFaceToVertex(static_cast<unsigned int>(c), number);
  });
}

void SWMallaConnectivity::destroy() {
  facesSharingVertex.table.release();
  facesSharingVertex.rows = 0;
  facesSharingVertex.width = FacesSharingVertex::kWidth;
  facesSharingVertex.total = 0;
}

unsigned int SWMallaConnectivity::getFacesSharingVertex(const unsigned int& v,
                                                        vantor::Tuple6<unsigned int>& out) const {
  return facesSharingVertex.getFacesSharingVertex(v, out);
}
