#include "swcore/mesh/SWMalla.h"

#include <cmath>
#include <cstdint>

#include "swcore/foam/FoamMesh.h"

// Records, flags and lifecycle of the mesh: construction, copies, defaults,
// the rebuild entry points and the fixed order of `recalculateHexaMesh`.

namespace {

// Largest foam texture resolution: its r × r image must be one the image
// class can hold (8192² = 64 Mpixel), and its (r+1)² nodes take 537 MB.
constexpr int kMaxTextureResolution = 8192;
static_assert(std::uint64_t{kMaxTextureResolution} * kMaxTextureResolution <=
              vantor::sw::FoamMesh<SWMalla>::kMaxTextureCells);

// Position of `p` inside `source`'s vertex array, or -1 when it points elsewhere
// (null, or a vertex of another mesh). Compared as addresses, since pointers
// that are not into the array may not be subtracted from its base.
std::int64_t vertexSlot(const SWMalla::VertexSw* p, const vantor::Array<SWMalla::VertexSw>& source) {
  if (p == nullptr || source.empty()) return -1;
  const auto base = reinterpret_cast<std::uintptr_t>(source.data());
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  if (address < base) return -1;
  const std::uintptr_t offset = address - base;
  if (offset % sizeof(SWMalla::VertexSw) != 0) return -1;
  const std::uintptr_t slot = offset / sizeof(SWMalla::VertexSw);
  return slot < source.size() ? static_cast<std::int64_t>(slot) : -1;
}

}  // namespace

SWMalla::SWMalla() {
  textureGizmo.setMesh(this);
  flags.set(ALL_INVALID);
}

SWMalla::SWMalla(const SWMalla& other)
    : numVrtx(other.numVrtx),
      vertices(other.vertices),
      faces(other.faces),
      poligonSide(other.poligonSide),
      numVrtxX(other.numVrtxX),
      numVrtxZ(other.numVrtxZ),
      numFaces(other.numFaces),
      bbox(other.bbox),
      initLocBBox(other.initLocBBox),
      vrtxStateFactor(other.vrtxStateFactor),
      advectionSpeed(other.advectionSpeed),
      advectionAngle(other.advectionAngle),
      foamDissipation(other.foamDissipation),
      foamDiffusion(other.foamDiffusion),
      textureResolution(other.textureResolution),
      textureGizmo(other.textureGizmo),
      vrtxBoxes(),  // a copy starts with an empty box grid
      waveSurface(other.waveSurface),
      sumTermSource(other.sumTermSource),
      waterlineSource(other.waterlineSource),
      foamMesh(nullptr),  // the foam layer is owned, never shared
      meshType(other.meshType),
      pos(other.pos),
      angles(other.angles),
      scale(other.scale),
      xform(other.xform),
      dimX(other.dimX),
      dimZ(other.dimZ),
      flags(other.flags),
      connectivity(other.connectivity) {
  repointInto(other);
  textureGizmo.setMesh(this);
  // The foam layer is owned: the copy gets its own clone.
  if (other.foamMesh != nullptr) {
    foamMesh = new vantor::sw::FoamMesh<SWMalla>(*other.foamMesh);
    foamMesh->setMesh(this);
  }
  // The copy starts without a box grid: it is rebuilt on the next update.
  flags.set(VOXELS_INVALID);
}

SWMalla& SWMalla::operator=(const SWMalla& other) {
  vertexAttributesChanged();
  if (this == &other) return *this;
  numVrtx = other.numVrtx;
  vertices = other.vertices;
  faces = other.faces;
  poligonSide = other.poligonSide;
  numVrtxX = other.numVrtxX;
  numVrtxZ = other.numVrtxZ;
  numFaces = other.numFaces;
  bbox = other.bbox;
  initLocBBox = other.initLocBBox;
  vrtxStateFactor = other.vrtxStateFactor;
  advectionSpeed = other.advectionSpeed;
  advectionAngle = other.advectionAngle;
  foamDissipation = other.foamDissipation;
  foamDiffusion = other.foamDiffusion;
  textureResolution = other.textureResolution;
  textureGizmo = other.textureGizmo;
  vrtxBoxes = other.vrtxBoxes;
  // A rebuild the other mesh still owes is owed here too, from the copied positions.
  pendingKeepsCells = other.pendingKeepsCells;
  pendingCellBox = other.pendingCellBox;
  boxGridPending.store(other.boxGridPending.load(std::memory_order_acquire), std::memory_order_release);
  waveSurface = other.waveSurface;
  sumTermSource = other.sumTermSource;
  waterlineSource = other.waterlineSource;
  meshType = other.meshType;
  pos = other.pos;
  angles = other.angles;
  scale = other.scale;
  xform = other.xform;
  dimX = other.dimX;
  dimZ = other.dimZ;
  flags = other.flags;
  connectivity = other.connectivity;
  repointInto(other);
  textureGizmo.setMesh(this);
  // The copied cells list vertex indices; they now index this mesh's vertices.
  vrtxBoxes.rebind(&vertices);
  faceGrid.invalidate();
  // The foam layer is owned: this mesh keeps its own, holding a copy of the other's.
  if (other.foamMesh == nullptr) {
    delete foamMesh;
    foamMesh = nullptr;
  } else if (foamMesh == nullptr) {
    foamMesh = new vantor::sw::FoamMesh<SWMalla>(*other.foamMesh);
  } else {
    *foamMesh = *other.foamMesh;
  }
  if (foamMesh != nullptr) foamMesh->setMesh(this);
  return *this;
}

SWMalla::~SWMalla() { delete foamMesh; }

void SWMalla::repointInto(const SWMalla& source) {
  VertexSw* own = vertices.data();
  auto repoint = [&](const VertexSw* p) -> VertexSw* {
    const std::int64_t slot = vertexSlot(p, source.vertices);
    return slot < 0 ? nullptr : own + slot;
  };
  for (FaceMeshSw& face : faces)
    for (auto& corner : face.vrtx) corner = repoint(corner);
  for (VertexSw& v : vertices)
    for (VertexSw*& neighbour : v.neighbors) neighbour = repoint(neighbour);
}

void SWMalla::Init(vantor::WaveSurface* ws) {
  waveSurface = ws;
  foamDissipation = 0.01f;
  vrtxStateFactor = 0.0;
  advectionSpeed = 0.0f;
  advectionAngle = 0.0f;
  foamDiffusion = 0.85f;
  textureResolution = 64;
  pos = {};
  angles = {};
  scale = {1.0, 1.0, 1.0};
  dimX = 3.0;
  dimZ = 3.0;
  poligonSide = 0.1;
}

void SWMalla::resetToHexaMesh(const double& dimXIn, const double& dimZIn, const double& side) {
  // A size or side that cannot make a grid is refused here, so the stored
  // values always describe a buildable grid.
  if (!gridFits(dimXIn, dimZIn, side)) return;
  dimX = dimXIn;
  dimZ = dimZIn;
  poligonSide = side;
  meshType = MESH_GRID;
  flags.set(MESH_RESET);
  recalculateHexaMesh();
}

void SWMalla::resetMesh() {
  if (meshType != MESH_GRID) return;
  flags.set(MESH_RESET);
  recalculateHexaMesh();
}

bool SWMalla::resetMeshHexaPoligonSide(const double& side) {
  if (!(side > 0.0) || meshType != MESH_GRID) return false;
  if (!gridFits(dimX, dimZ, side)) return false;
  poligonSide = side;
  flags.set(MESH_RESET);
  recalculateHexaMesh();
  return true;
}

bool SWMalla::resetSize(const double& dimXIn, const double& dimZIn) {
  if (!(dimXIn > 0.0) || !(dimZIn > 0.0)) return false;
  if (meshType == MESH_CUSTOM) {
    if (!std::isfinite(dimXIn) || !std::isfinite(dimZIn)) return false;
    dimX = dimXIn;
    dimZ = dimZIn;
    // A custom mesh keeps its shape; only its placement is re-applied.
    settleBoxGrid();
    for (VertexSw& v : vertices) v.position = xform.transformPoint(v.initPos);
    return true;
  }
  if (!gridFits(dimXIn, dimZIn, poligonSide)) return false;
  dimX = dimXIn;
  dimZ = dimZIn;
  meshType = MESH_GRID;
  flags.set(MESH_RESET);
  recalculateHexaMesh();
  return true;
}

void SWMalla::recalculateHexaMesh() {
  if (flags.test(XFORM_INVALID)) updateXformLocal();
  if (flags.test(GRID_INVALID | GRID_SIDE_INVALID)) resetHexaMesh(dimX, dimZ, poligonSide);
  if (flags.test(CONNECTIVITY_INVALID)) resetMeshHexaConnectivity();
  if (flags.test(FACE_NORMALS_INVALID) && numFaces > 0) calculateFaceNormals(0, numFaces - 1);
  if (flags.test(VERTEX_NORMALS_INVALID)) calculateVertexNormals();
  if (flags.test(UP_DIRS_INVALID)) calculateVertexUpDir();
  if (flags.test(INIT_BBOX_INVALID)) CalculateInitLocBBox(false);
  if (flags.test(BBOX_INVALID)) CalculateBBox();
  if (flags.test(UV_INVALID)) calculateUV();
  if (flags.test(FOAM_INVALID)) resetFoamMesh();
  if (flags.test(VOXELS_INVALID)) resetVoxelization();
}

void SWMalla::resetTextureResolution(const int& res) {
  if (res < 1 || res > kMaxTextureResolution) return;
  // The new resolution is stored even while a foam rebuild is already
  // pending, so that the pending rebuild uses it.
  if (res != textureResolution) {
    textureResolution = res;
    flags.set(FOAM_INVALID);
  }
  if (flags.test(FOAM_INVALID)) {
    resetFoamMesh();
    flags.clear(FOAM_INVALID);
  }
}

