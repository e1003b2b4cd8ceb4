#include <climits>
#include <cstdint>

#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/mesh/SWMalla.h"

// A custom triangle mesh copied from the host's vertex and face buffers, and
// its neighbour lists derived from the faces.

namespace {

constexpr std::uint16_t kMaxNeighbours = 0xFFFF;  // `numNeighbors` is 16 bits wide

// A host buffer of `Record`s: resolved, of the right record size, with a
// count that fits the mesh's signed counts and storage behind it.
template <typename Record>
bool resolveHostArray(vantor::ArrayHandle handle, const Record*& data, std::uint32_t& count) {
  vantor::VT_ArrayServer::View view;
  if (!vantor::VT_ArrayServer::instance().resolve(handle, view)) return false;
  if (view.elementSize != sizeof(Record)) return false;
  if (view.count > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (view.count > 0 && view.data == nullptr) return false;
  data = static_cast<const Record*>(view.data);
  count = view.count;
  return true;
}

bool isCornerIndex(std::int32_t index, std::uint32_t vertexCount) {
  return index >= 0 && static_cast<std::uint32_t>(index) < vertexCount;
}

}  // namespace

bool SWMalla::resetCustomMesh(const vantor::ArrayHandle& vertexHandle, const vantor::ArrayHandle& faceHandle) {
  vertexAttributesChanged();
  if (meshType != MESH_CUSTOM) return false;
  settleBoxGrid();

  if (vertexHandle == vantor::kInvalidArrayHandle || faceHandle == vantor::kInvalidArrayHandle) {
    numVrtx = 0;
    numFaces = 0;
    vertices.clear();
    faces.clear();
    connectivity.destroy();
    flags.clear(GRID_SIDE_INVALID | GRID_INVALID);
    flags.set(MESH_BUILT);
    return true;
  }

  // Everything the host hands over is checked before the mesh is touched: a
  // refused mesh leaves this one exactly as it was.
  const vantor::drovic::Vertex* hostVertices = nullptr;
  const vantor::drovic::Face* hostFaces = nullptr;
  std::uint32_t vertexCount = 0;
  std::uint32_t faceCount = 0;
  if (!resolveHostArray(vertexHandle, hostVertices, vertexCount)) return false;
  if (!resolveHostArray(faceHandle, hostFaces, faceCount)) return false;
  for (std::uint32_t k = 0; k < faceCount; ++k) {
    const std::int32_t* corner = hostFaces[k].index;
    if (!isCornerIndex(corner[0], vertexCount) || !isCornerIndex(corner[1], vertexCount) ||
        !isCornerIndex(corner[2], vertexCount))
      return false;
  }

  try {
    numVrtx = 0;
    numFaces = 0;
    vertices.clear();
    vertices.resize(vertexCount);
    numVrtx = static_cast<int>(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
      VertexSw& v = vertices[i];
      const float* p = hostVertices[i].position;
      v.position = {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
      v.index = i;
      v.initPos = v.position;
    }

    faces.resize(faceCount);
    numFaces = static_cast<int>(faceCount);
    VertexSw* base = vertices.data();
    for (std::uint32_t k = 0; k < faceCount; ++k) {
      const std::int32_t* corner = hostFaces[k].index;
      FaceMeshSw& face = faces[k];
      // The second and third host corners swap: the host winds the other
      // way round, and the face normals of a custom mesh are negated to match.
      face.vrtx[0] = base + corner[0];
      face.vrtx[1] = base + corner[2];
      face.vrtx[2] = base + corner[1];
      face.vrtxCount = 3;
    }
  } catch (...) {
    numVrtx = 0;
    numFaces = 0;
    vertices.clear();
    faces.clear();
    throw;
  }

  // The face-sharing table follows with the neighbour lists
  // (`resetMeshCustomConnectivity`); until then the faces are not listed.
  connectivity.destroy();
  flags.clear(GRID_SIDE_INVALID | GRID_INVALID);
  flags.set(MESH_BUILT);
  return true;
}

void SWMalla::resetMeshCustomConnectivity() {
  vertexAttributesChanged();
  for (int face = 0; face < numFaces; ++face) {
    addNeighbor(face, 0, 1);
    addNeighbor(face, 0, 2);
    addNeighbor(face, 1, 2);
  }
  // The face queries start from a vertex's faces, so a custom mesh gets the
  // face-sharing table here too.
  connectivity.create(this);
  flags.clear(CONNECTIVITY_INVALID);
}

void SWMalla::addNeighbor(int face, int a, int b) {
  vertexAttributesChanged();
  if (face < 0 || face >= numFaces || static_cast<std::uint32_t>(face) >= faces.size()) return;
  if (a < 0 || a > 2 || b < 0 || b > 2) return;
  VertexSw* first = faces[static_cast<std::uint32_t>(face)].vrtx[a];
  VertexSw* second = faces[static_cast<std::uint32_t>(face)].vrtx[b];
  // A face with a repeated corner does not make a vertex its own neighbour.
  if (first == nullptr || second == nullptr || first == second) return;
  // Neighbourhood is symmetric (every link is added both ways), so the
  // shorter of the two lists answers whether the pair is already linked;
  // this keeps a high-valence vertex, such as the centre of a fan, linear.
  const VertexSw* owner = first->numNeighbors <= second->numNeighbors ? first : second;
  const VertexSw* sought = owner == first ? second : first;
  for (std::uint16_t j = 0; j < owner->numNeighbors; ++j)
    if (owner->neighbors[j] == sought) return;
  // The 16-bit count must not wrap: a vertex that already has the most
  // neighbours it can count takes no more.
  if (first->numNeighbors == kMaxNeighbours || second->numNeighbors == kMaxNeighbours) return;
  first->neighbors.append(second);
  ++first->numNeighbors;
  second->neighbors.append(first);
  ++second->numNeighbors;
}
