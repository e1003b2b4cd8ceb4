#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "swcore/common/FileIO.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMalla.h"

// The mesh's record in the host's scene file: written in the newest layout,
// read in the layout of the file version the workspace names. Everything a
// record says is read into locals and checked first; only an accepted record
// changes the mesh.

namespace {

// File versions at which the record's layout changed.
constexpr std::int32_t kVersionCompactRecord = 2017;   // before: many fields of retired features
constexpr std::int32_t kVersionExtraWord = 2002;       // 2002 … 2016 carry one more int in step 6
constexpr std::int32_t kVersionNoSpareByte = 2023;     // before: one byte after the foam rates

// Largest foam texture resolution whose (r+1)² nodes still fit a 32-bit signed count.
constexpr std::int32_t kMaxTextureResolution = 46339;

// Most vertices a custom-mesh record may announce (64 Mi vertices of 216
// bytes is already 14.5 GB, far beyond a surface any host simulates).
constexpr std::int32_t kMaxRecordVertices = 1 << 26;

// Bytes of one face in the record: three 32-bit corner indices.
constexpr std::uint64_t kFaceBytes = 3 * 4;

// Corner indices are read in blocks, so a face count is only ever backed by
// storage for corners that the file really holds.
constexpr std::size_t kCornerBlock = 3 * 4096;

// Bytes between the stream's position and the end of its file, when the file
// can tell (a seekable file; a pipe cannot). The position is kept.
bool bytesLeft(const vantor::FileStreamBase& stream, std::uint64_t& left) {
  std::FILE* file = stream.getFile() != nullptr ? stream.getFile() : vantor::GetGlobalFile();
  if (file == nullptr) return false;
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  const bool back = std::fseek(file, here, SEEK_SET) == 0;
  if (!back || end < here) return false;
  left = static_cast<std::uint64_t>(end - here);
  return true;
}

// Reads and discards `count` bytes.
bool skip(vantor::FileStreamEndian& stream, std::size_t count) {
  unsigned char scratch[256];
  while (count > 0) {
    const std::size_t chunk = count < sizeof scratch ? count : sizeof scratch;
    if (!stream.read(scratch, static_cast<unsigned int>(chunk))) return false;
    count -= chunk;
  }
  return true;
}

// Fields of the record, as read, before any of them is accepted.
struct MeshRecord {
  signed char meshType = 0;
  std::int32_t numVrtx = 0;
  double dimX = 0.0, dimZ = 0.0;
  std::int32_t numFaces = 0;
  double poligonSide = 0.0;
  vantor::Vector3<double> pos;
  double vrtxStateFactor = 0.0;
  std::int32_t textureResolution = 0;
  float foamDissipation = 0.0f, foamDiffusion = 0.0f;
  std::vector<std::int32_t> corners;  // custom mesh: three per face
};

bool readRecord(vantor::FileStreamEndian& s, std::int32_t v, MeshRecord& r) {
  const bool old = v < kVersionCompactRecord;
  std::int32_t reserved = 0;
  bool ok = s.readValue(r.meshType) && s.readValue(r.numVrtx) && s.readValue(r.dimX) && s.readValue(r.dimZ) &&
            s.readValue(r.numFaces) && s.readValue(r.poligonSide);
  ok = ok && (!old || skip(s, 8)) && s.readValue(r.pos) && (!old || skip(s, 4)) && s.readValue(r.vrtxStateFactor);
  if (ok && old) {
    ok = skip(s, 1) && (v < kVersionExtraWord || skip(s, 4)) && skip(s, 1 + 1 + 50 + 256 + 50 + 256) && skip(s, 4);
  }
  ok = ok && s.readValue(r.textureResolution) && s.readValue(r.foamDissipation) && s.readValue(r.foamDiffusion);
  ok = ok && (v >= kVersionNoSpareByte || skip(s, 1));
  ok = ok && (!old || skip(s, 4 + 8 + 8 + 8 + 1 + 1));
  ok = ok && s.readValue(reserved);
  if (ok && old) {
    // A retired list: a count, then groups of (int, three doubles, int).
    std::int32_t groups = 0;
    ok = skip(s, 1) && s.readValue(groups) && groups >= 0;
    for (std::int32_t k = 0; ok && k < groups; ++k) ok = skip(s, 4 + 24 + 4);
  }
  if (!ok) return false;
  if (r.meshType != SWMalla::MESH_CUSTOM) return true;

  // Custom mesh. Its vertices carry no data in the record, so the file
  // bounds their count only through the faces: every face is 12 bytes of
  // corners, and a vertex count is accepted up to the corners that can name
  // them. Vertices named by no face are accepted only where the file can show
  // that it goes on for at least one byte per such vertex (a host stores each
  // vertex's own record after the mesh's). So a damaged count costs at most
  // a fixed multiple of the file's size, and nothing is allocated before the
  // counts are bounded.
  if (r.numVrtx < 0 || r.numVrtx > kMaxRecordVertices || r.numFaces < 0) return false;
  const std::uint64_t cornerCount = 3 * static_cast<std::uint64_t>(r.numFaces);
  std::uint64_t left = 0;
  if (bytesLeft(s, left) && kFaceBytes * static_cast<std::uint64_t>(r.numFaces) > left) return false;
  r.corners.reserve(static_cast<std::size_t>(cornerCount < kCornerBlock ? cornerCount : kCornerBlock));
  for (std::uint64_t k = 0; k < cornerCount; ++k) {
    std::int32_t corner = 0;
    if (!s.readValue(corner) || corner < 0 || corner >= r.numVrtx) return false;
    r.corners.push_back(corner);
  }
  const auto vertexCount = static_cast<std::uint64_t>(r.numVrtx);
  if (vertexCount > cornerCount && !(bytesLeft(s, left) && vertexCount - cornerCount <= left)) return false;
  return true;
}

}  // namespace

bool SWMalla::Save() const {
  vantor::FileStreamEndian s(nullptr);
  const std::int32_t reserved = 0;
  bool ok = s.writeValue(meshType) && s.writeValue(static_cast<std::int32_t>(numVrtx)) && s.writeValue(dimX) &&
            s.writeValue(dimZ) && s.writeValue(static_cast<std::int32_t>(numFaces)) && s.writeValue(poligonSide) &&
            s.writeValue(pos) && s.writeValue(vrtxStateFactor) &&
            s.writeValue(static_cast<std::int32_t>(textureResolution)) && s.writeValue(foamDissipation) &&
            s.writeValue(foamDiffusion) && s.writeValue(reserved);
  if (!ok || meshType != MESH_CUSTOM) return ok;
  const VertexSw* base = vertices.data();
  for (int k = 0; ok && k < numFaces && static_cast<std::uint32_t>(k) < faces.size(); ++k) {
    for (int c = 0; ok && c < 3; ++c) {
      const VertexSw* corner = faces[static_cast<std::uint32_t>(k)].vrtx[c];
      // A corner is stored as its place in the vertex array (its `index`
      // names the same slot in a mesh built by this library).
      const auto slot = corner != nullptr ? static_cast<std::int32_t>(corner - base) : -1;
      ok = s.writeValue(slot);
    }
  }
  return ok;
}

bool SWMalla::Load() {
  vertexAttributesChanged();
  vantor::FileStreamEndian s(nullptr);
  MeshRecord r;
  if (!readRecord(s, vantor::lookupWorkspace().fileVersion, r)) return false;
  if (r.meshType != MESH_NONE && r.meshType != MESH_GRID && r.meshType != MESH_CUSTOM) return false;
  if (r.textureResolution < 1 || r.textureResolution > kMaxTextureResolution) return false;
  if (!std::isfinite(r.pos.x) || !std::isfinite(r.pos.y) || !std::isfinite(r.pos.z)) return false;
  // A grid is rebuilt from the stored sizes, so they must make one.
  if (r.meshType == MESH_GRID && !gridFits(r.dimX, r.dimZ, r.poligonSide)) return false;

  // A custom mesh's new vertex and face arrays are built aside; the mesh
  // changes only once they exist (an allocation failure leaves it as it was).
  vantor::Array<VertexSw> newVertices;
  vantor::Array<FaceMeshSw> newFaces;
  if (r.meshType == MESH_CUSTOM) {
    newVertices.resize(static_cast<std::uint32_t>(r.numVrtx));
    for (std::uint32_t i = 0; i < newVertices.size(); ++i) newVertices[i].index = i;
    newFaces.resize(static_cast<std::uint32_t>(r.numFaces));
    VertexSw* base = newVertices.data();
    for (std::uint32_t k = 0; k < newFaces.size(); ++k) {
      FaceMeshSw& face = newFaces[k];
      // The stored corner order is kept (no swap, unlike host buffers).
      for (int c = 0; c < 3; ++c) face.vrtx[c] = base + r.corners[3 * k + static_cast<std::uint32_t>(c)];
      face.vrtxCount = 3;
      face.faceIndex = static_cast<int>(k);
    }
  }

  lockMeshMutex();
  const bool placementMoved = !(r.pos.x == pos.x && r.pos.y == pos.y && r.pos.z == pos.z);
  const bool foamResized = r.textureResolution != textureResolution;
  meshType = r.meshType;
  dimX = r.dimX;
  dimZ = r.dimZ;
  poligonSide = r.poligonSide;
  pos = r.pos;
  vrtxStateFactor = r.vrtxStateFactor;
  textureResolution = r.textureResolution;
  foamDissipation = r.foamDissipation;
  foamDiffusion = r.foamDiffusion;
  if (placementMoved) flags.set(XFORM_INVALID);
  if (foamResized) flags.set(FOAM_INVALID);

  if (meshType == MESH_GRID) {
    // The grid of the stored sizes is built by the next `recalculateHexaMesh`;
    // until then the counts keep describing the arrays that exist.
    flags.set(MESH_RESET);
  } else if (meshType == MESH_CUSTOM) {
    vertices.swap(newVertices);
    faces.swap(newFaces);
    numVrtx = r.numVrtx;
    numFaces = r.numFaces;
    numVrtxX = 0;
    numVrtxZ = 0;
    // The face-sharing table describes the regular grid only.
    connectivity.destroy();
    flags.clear(GRID_SIDE_INVALID | GRID_INVALID);
    flags.set(MESH_BUILT);
    for (int face = 0; face < numFaces; ++face) {
      addNeighbor(face, 0, 1);
      addNeighbor(face, 0, 2);
      addNeighbor(face, 1, 2);
    }
    flags.clear(CONNECTIVITY_INVALID);
  }
  unlockMeshMutex();
  return true;
}
