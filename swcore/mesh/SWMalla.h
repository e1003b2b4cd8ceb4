#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "swcore/common/Array.h"
#include "swcore/common/ArrayHandle.h"
#include "swcore/common/Box.h"
#include "swcore/common/Export.h"
#include "swcore/common/Flag.h"
#include "swcore/common/Matrix4.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/FaceMeshSw.h"
#include "swcore/mesh/SWMallaConnectivity.h"
#include "swcore/mesh/SWMallaVertexTables.h"
#include "swcore/mesh/SWMeshBox3BoxesInfo.h"
#include "swcore/mesh/SWMeshFaceGrid.h"
#include "swcore/mesh/TextureGizmo.h"
#include "swcore/mesh/VertexSw.h"

namespace vantor {
class SumTermSource;
class WaterlineSource;
class VT_Image;
class WaveSurface;
namespace sw {
template <typename Mesh>
class FoamMesh;
}  // namespace sw
}  // namespace vantor

/// The water surface as a triangle mesh: a regular grid of equilateral
/// triangles or a custom host mesh, placed in the scene by `xform`. Derived
/// quantities are cached; the `flags` word says which caches are stale, and
/// `recalculateHexaMesh` brings them up to date in a fixed order.
///
/// Lengths are metres, angles degrees. All operations run on the host's
/// thread between steps, except `sumAllWaves`, which workers may run over
/// disjoint vertex ranges. (The step's workers sum through the range form of
/// `Superpone`, which leaves the flag word and the clock to the host thread.)
///
/// The mesh never sees a wave: the surface that owns it hands its sum the
/// terms (`setSumTermSource`).
class SWCORE_API SWMalla {
 public:
  using VertexSw = vantor::sw::VertexSw;

  // Dirty bits: a set bit means the named cache is stale.
  static constexpr unsigned int VOXELS_INVALID = 0x1;
  static constexpr unsigned int GRID_INVALID = 0x2;
  static constexpr unsigned int GRID_SIDE_INVALID = 0x4;
  static constexpr unsigned int SUM_PENDING = 0x8;
  static constexpr unsigned int SUM_PENDING_2 = 0x10;
  static constexpr unsigned int CONNECTIVITY_INVALID = 0x20;
  static constexpr unsigned int FACE_NORMALS_INVALID = 0x40;
  static constexpr unsigned int VERTEX_NORMALS_INVALID = 0x80;
  static constexpr unsigned int UP_DIRS_INVALID = 0x100;
  static constexpr unsigned int INIT_BBOX_INVALID = 0x200;
  static constexpr unsigned int BBOX_INVALID = 0x400;
  static constexpr unsigned int UV_INVALID = 0x800;
  static constexpr unsigned int FOAM_INVALID = 0x1000;
  static constexpr unsigned int HOST_BIT_13 = 0x2000;
  static constexpr unsigned int STATIC_POINTS_INVALID = 0x4000;
  static constexpr unsigned int XFORM_INVALID = 0x8000;
  static constexpr unsigned int HOST_BIT_16 = 0x10000;
  static constexpr unsigned int HOST_BIT_17 = 0x20000;
  static constexpr unsigned int HOST_BIT_18 = 0x40000;
  static constexpr unsigned int HOST_BIT_19 = 0x80000;
  static constexpr unsigned int HOST_BIT_20 = 0x100000;

  // Masks raised together.
  static constexpr unsigned int ALL_INVALID = 0x1FFFFF;
  static constexpr unsigned int NORMALS_INVALID = 0x1C0;
  static constexpr unsigned int SUM_DONE = 0x645C1;
  static constexpr unsigned int PLACEMENT_CHANGED = 0x645D9;
  static constexpr unsigned int REST_GEOMETRY_CHANGED = 0x82A00;
  static constexpr unsigned int MESH_BUILT = 0xF7FF9;
  static constexpr unsigned int MESH_RESET = 0xF7FFF;

  /// `meshType` values.
  static constexpr signed char MESH_NONE = -1;
  static constexpr signed char MESH_GRID = 2;
  static constexpr signed char MESH_CUSTOM = 3;

  SWMalla();
  /// Copies every field; faces and neighbour lists are re-pointed into the
  /// copy's own vertices, the box grid starts empty (marked for a rebuild),
  /// the foam layer is cloned (never shared).
  SWMalla(const SWMalla& other);
  /// Copies every field including the box grid; faces, neighbours and the
  /// box grid are re-pointed, the mutex is kept, the foam layer is copied
  /// into this mesh's own.
  SWMalla& operator=(const SWMalla& other);
  ~SWMalla();

  // --- Lifecycle and regular grid ---------------------------------------

  /// Stores the owner and restores the defaults (size 3 × 3 m, side 0.1 m,
  /// zero placement, unit scale, foam rates, texture resolution 64). Builds nothing.
  void Init(vantor::WaveSurface* ws);
  /// Installs what the sum reads of the waves (the owning surface); null
  /// sums no waves. Not owned.
  void setSumTermSource(vantor::SumTermSource* source) { sumTermSource = source; }
  /// The owner's bodies' waterlines for the foam painting (`CalculateTexture3`).
  void setWaterlineSource(vantor::WaterlineSource* source) { waterlineSource = source; }
  /// Rebuilds the regular grid under the mesh mutex; false, changing nothing,
  /// unless `meshType` is 2 and the size and side make a grid (positive,
  /// finite, and vertex and face counts within 32-bit signed range). At
  /// least 3 × 3 vertices; an even row count is raised to the next odd one.
  /// On allocation failure the mesh is left empty and the failure propagates.
  bool resetHexaMesh(const double& dimX, const double& dimZ, const double& side);
  /// Makes this a regular grid of the given size and side and brings it up to
  /// date. A size or side that cannot make a grid (see `resetHexaMesh`) is
  /// ignored: nothing changes.
  void resetToHexaMesh(const double& dimX, const double& dimZ, const double& side);
  /// Regular grid only: marks everything stale and rebuilds.
  void resetMesh();
  /// False for a side that cannot make a grid or a non-grid mesh; otherwise rebuilds with the new side.
  bool resetMeshHexaPoligonSide(const double& side);
  /// False, changing nothing, for a size that cannot make a grid. A custom mesh
  /// keeps its shape: its positions are only recomputed from `initPos` through `xform`.
  bool resetSize(const double& dimX, const double& dimZ);
  /// Runs every stale step in the fixed order, each clearing its own bit.
  void recalculateHexaMesh();
  /// Stores a new foam texture resolution (cells per side) and rebuilds the
  /// foam layer. Values outside 1 … 8192 (the r × r foam image must fit the
  /// image class) are ignored.
  void resetTextureResolution(const int& res);
  /// Vertex index of half-side column `i` and `row` of the grid; -1 outside the grid.
  int getVrtxIdxFromRectInHexaMesh(const int& i, const int& row) const;
  bool areMeshFacesValid() const;
  void CalculateDimXDimZ(double& dx, double& dz) const;
  void CalculateDimXDimZInit(double& dx, double& dz) const;
  /// Neighbour table of the regular grid (and its face-sharing table). Built
  /// only over a grid whose vertex array matches `numVrtxX` × `numVrtxZ`; with
  /// no grid it just clears `CONNECTIVITY_INVALID`. A custom mesh is left
  /// alone (its lists come from `resetMeshCustomConnectivity`, bit kept).
  void resetMeshHexaConnectivity();

  // --- Custom mesh --------------------------------------------------------

  /// Copies a host triangle mesh (drovic::Vertex and drovic::Face arrays);
  /// host corners (i0, i1, i2) become (i0, i2, i1). Only when `meshType` is
  /// already 3 (else false). An invalid handle (0xFFFFFFFF) gives an empty
  /// mesh (true). A handle the server does not know, a buffer whose records
  /// are not 112 / 208 bytes, or a face with a corner index outside the
  /// vertex buffer refuses the whole mesh: false, the mesh is left as it was.
  bool resetCustomMesh(const vantor::ArrayHandle& vertices, const vantor::ArrayHandle& faces);
  /// Neighbour lists from the faces (no rest distances), and the face-sharing
  /// table (each vertex's first six faces in index order) that the face
  /// queries read; the host calls it after `resetCustomMesh`.
  void resetMeshCustomConnectivity();
  /// Links corners `a` and `b` (slots 0–2) of `face` both ways unless already
  /// linked. Ignored for a face or slot out of range, a repeated corner, or
  /// an end that already counts 65535 neighbours (the 16-bit count).
  void addNeighbor(int face, int a, int b);

  // --- Record in the host's scene file -------------------------------------

  /// Writes the mesh's record to the host's current scene file (GetGlobalFile)
  /// in the newest layout: type, counts, sizes, side, position, state factor,
  /// foam settings, a reserved 0, and for a custom mesh the three corner
  /// indices of every face. Vertex positions are not stored: a grid is rebuilt
  /// from its sizes, a custom mesh's vertices come from the host again. False
  /// when there is no scene file or it takes fewer bytes.
  bool Save() const;
  /// Reads a record from the host's current scene file in the layout of the
  /// workspace's `fileVersion`, consuming the fields of older versions. All or
  /// nothing: false, the mesh as it was, for a short record, a mesh type
  /// other than -1, 2 or 3, a texture resolution outside 1 … 46339, a
  /// non-finite position, grid sizes that make no grid, or a custom mesh
  /// whose vertex count is negative or above 2^26 or whose corner index lies
  /// outside its vertices. A custom record's counts are bounded by the file
  /// before anything is allocated: its faces (12 bytes each) must lie within
  /// the file where the file can tell its length, and its vertex count may
  /// exceed three per face only by as many bytes as the file still holds
  /// after the record (a host stores each vertex's record there; a file that
  /// cannot tell its length, such as a pipe, allows no such vertices). A grid record stores the sizes and marks the grid
  /// stale (the next `recalculateHexaMesh` builds it; the counts describe
  /// the existing arrays until then). A custom record replaces vertices (new,
  /// each with its `index`) and faces (stored corner order), links the
  /// neighbours and clears `CONNECTIVITY_INVALID`; positions come from the
  /// host's next `resetCustomMesh`.
  bool Load();

  // --- LightWave export ---------------------------------------------------

  /// Writes the mesh as it stands to a LightWave LWOB file at `path`: the
  /// current positions (as floats), the triangles with corners in the order
  /// 0, 2, 1, one surface "Meshsurf". Host thread, between steps; the mesh is
  /// not changed. False, writing nothing, for a null path, a mesh of more than
  /// 65535 vertices (LWOB's point indices are 16 bits; LWO2 has no such
  /// limit), counts that disagree with the arrays or a face corner that is not
  /// one of its vertices, or a path that cannot be opened; false too when the
  /// file takes fewer bytes than written (the partial file is left).
  bool GrabaLWO(const char* path) const;
  /// The same as LWO2: tags, one layer, points, the texture map "Swelmar
  /// Mapping" of each vertex's `uvw` as it stands (u, v, 0), faces with
  /// LWO2's variable-length indices, their surface tags and the surface.
  /// Refused as `GrabaLWO`, except that the vertex limit is that of LWO2's
  /// indices: 2^24 vertices and 2^24 faces.
  bool GrabaLWO2(const char* path) const;

  // --- Superposition, normals, boxes, filtering ---------------------------

  /// Host thread, one range: sums the waves into vertices from … to−1 (with
  /// the transport step on a grid), then marks the sum done in the flag word
  /// and, after a transport, zeros the transport clock.
  void Superpone(int from, int to);
  /// The weighted sum alone, vertices from … to−1. Writes those vertices
  /// only, so workers may run it over disjoint ranges.
  void sumAllWaves(int from, int to);
  /// Shifts positions by half the box's x and z extent (not its centre);
  /// `initPos` stays. Marks the box and the spatial grid stale.
  void Centra();
  /// Box of the current positions; the zero box for an empty mesh.
  void CalculateBBox();
  void CalculateInitLocBBox(const bool& force);
  void calculateFaceNormals();
  /// Faces first … last inclusive, cut to the faces that exist. A degenerate
  /// face gets (1, 0, 0); a custom mesh's normals are negated.
  void calculateFaceNormals(const int& first, const int& last);
  /// Unweighted sum of the adjacent face normals, normalised. A vertex that
  /// belongs to no face gets (0, 1, 0).
  void calculateVertexNormals();
  void calculateVertexUpDir();
  /// One-pass neighbourhood average (heights on a grid, displacement
  /// magnitudes along the normal on a custom mesh). Marks normals, box and
  /// spatial grid stale.
  void Filter();
  /// Range of the local displacements (position back through `xform`, minus `initPos`).
  void computeMinMaxValues(vantor::Vector3<double>& min, vantor::Vector3<double>& max) const;

  // --- Placement -----------------------------------------------------------

  /// Rebuilds `xform` from scale, angles (degrees, order by the workspace's axis) and position.
  void updateXformLocal();
  /// The rotations (degrees, in the order the workspace's `axis` setting
  /// gives) followed by the translation to `position`, without scale: the
  /// placement `updateXformLocal` builds before scaling, and the one an SWC
  /// sequence file records.
  static vantor::Matrix4<double> placementMatrix(const vantor::Vector3<double>& position,
                                                 const vantor::Vector3<double>& anglesDeg, int axis);
  /// The identity, whatever the argument.
  static vantor::Matrix4<double> getXformLocalFromNodoXform(const vantor::Matrix4<double>& nodeXform);

  // --- Point location ---------------------------------------------------------
  //
  // Points are in the scene frame unless said otherwise; a vertex index of -1
  // means "none". Lookups only read the mesh: they may run on several threads
  // at once (body workers) while no rebuild runs. On the regular grid they
  // are arithmetic on rows and half-side columns; on a custom mesh the
  // nearest-vertex queries search the box grid `vrtxBoxes` within ±1 m, so
  // they answer from the positions of the last `resetVoxelization`'s cells.

  /// Nearest vertex: grid arithmetic relative to vertex 0 (rounded half away
  /// from zero); custom mesh: nearest to `p` within ±1 m of the surface point
  /// under `p`. -1 outside the grid, beyond 1 m, or on a mesh of another kind.
  int GetNearestPoint(const vantor::Vector3<double>& p) const;
  int GetNearestPoint(const vantor::Vector3<float>& p) const;
  /// As `GetNearestPoint` for a point `p` in the mesh's rest frame (grid: from
  /// vertex 0's `initPos`; custom mesh: a window of y −1 … 1 m around `p`).
  int GetNearestPointInitPos(const vantor::Vector3<double>& p) const;
  int GetNearestPointInitPos(const vantor::Vector3<float>& p) const;
  /// Grid: the exact nearest vertex (by `position`) among the half-side
  /// columns and rows within 0.5 m of `p` in the mesh frame; first found wins
  /// ties. Custom mesh: `GetNearestPoint`.
  int GetNearestPoint2(const vantor::Vector3<double>& p) const;
  int GetNearestPoint2(const vantor::Vector3<float>& p) const;
  /// Grid only: appends the index of every half-side column × row within
  /// `radius` of `p` (mesh frame), columns outer, rows inner. A vertex may be
  /// appended twice (two half-side columns name it); `out` is not cleared.
  void GetIndicesAroundPoint(const vantor::Vector3<double>& p, float radius, vantor::Array<int>& out) const;
  /// Texture coordinate (u, v) of the point of the surface straight under or
  /// over `p` (`getFaceForProyPnt`), interpolated from its face's corners.
  /// False when no face lies there or the point falls outside it.
  bool glb3DimProyToUV2Dim(const vantor::Vector3<double>& p, vantor::Vector2<double>& uv) const;
  /// True when `p` lies beneath the face found under it (`CalculateDepthAndIndex` depth > 0).
  bool isPointBelowSurface(const vantor::Vector3<double>& p) const;
  /// The face around the nearest vertex whose prism (the triangle extruded
  /// along its normal) holds `p`, else the one with the edge nearest to `p`.
  /// False, `out` untouched, when there is no nearest vertex or it has no faces.
  bool getFaceContainingPoint(const vantor::Vector3<double>& p, FaceMeshSw& out) const;
  /// The first face, in index order, that the vertical line through `p` (in
  /// the mesh frame, y from 100 to −100) crosses within 0.001 of its edges.
  /// False when `p` has no nearest vertex or no face is crossed. The answer
  /// is the scan's (`getFaceForProyPntScan`), found through the face grid:
  /// built from the current positions on the first query after each box-grid
  /// rebuild (`resetVoxelization`), so it costs one pass over the faces per
  /// rebuild and then a few faces per query. While `VOXELS_INVALID` is set
  /// the vertices may have moved since, and the faces are scanned.
  bool getFaceForProyPnt(const vantor::Vector3<double>& p, FaceMeshSw& out) const;
  /// The same answer from a scan over every face in index order.
  bool getFaceForProyPntScan(const vantor::Vector3<double>& p, FaceMeshSw& out) const;
  /// The first face around the nearest vertex, other than `exclude`, whose
  /// edges all have `p` on their inner side (judged with the face normal).
  /// False when there is no nearest vertex or no such face (`out` untouched).
  bool getClosestFaceContainingPoint(const vantor::Vector3<double>& p, const FaceMeshSw& exclude,
                                     FaceMeshSw& out) const;
  /// Appends the faces of vertex `v`'s row of the face-sharing table, in table order.
  void getAdjoiningFacesToVertex(int v, std::vector<const FaceMeshSw*>& out) const;
  /// Appends, in index order, the faces sharing an edge with face `f`
  /// (`CrossCheck`); stops once `out` holds three entries.
  void getAdjoiningFacesToFace(int f, std::vector<const FaceMeshSw*>& out) const;
  /// The depth query behind the surface's `CalculateDepthAndIndex`: with no
  /// vertices writes nothing; otherwise `index` = `GetNearestPoint(p)` and,
  /// when a face holds `p` (`getFaceContainingPoint`), `depth` = distance of
  /// `p` beneath that face's plane, measured against the face normal (positive
  /// below a face whose normal points up, on the grid and on a custom mesh
  /// alike). Otherwise depth 0 and index -1.
  void CalculateDepthAndIndex(const vantor::Vector3<double>& p, double& depth, int& index) const;
  /// Rebuilds the box grid when `VOXELS_INVALID` is set: over `bbox` grown by
  /// a tenth of its diagonal on every side, fewer than 1000 cubic cells, every
  /// vertex listed by its current position. Host thread only.
  void resetVoxelization();
  /// The step's form of `resetVoxelization`: when `VOXELS_INVALID` is set,
  /// clears it and fixes the box the grid will be laid over (from `bbox` as
  /// it stands), but lists the vertices only when a lookup first needs the
  /// grid (`boxGrid`), from their positions then. Every library operation
  /// that moves vertices lays a pending grid first, so the answers are those
  /// of an immediate rebuild. A regular grid answers its lookups by
  /// arithmetic and never needs it. Host thread only.
  void deferVoxelization();
  /// The box grid `vrtxBoxes`, laid first when a rebuild is pending
  /// (`deferVoxelization`). Lookups call it; it may run on several threads at
  /// once while no rebuild runs: the first caller lays the grid under a lock,
  /// the others wait for it, and later calls only read.
  const SWMeshBox3BoxesInfo<float>& boxGrid() const;

  // --- Texture coordinates, depth map, foam ---------------------------------

  /// Texture coordinates from the rest box (only while `UV_INVALID` is set):
  /// u = (initPos.x − min.x) / (max.x − min.x), v likewise along z, each
  /// clamped to [0, 1], `uvw` = (u, 0, v). Along an axis where the rest box
  /// has no extent (or no finite one) the coordinate is 0. Waves never move
  /// the texture: only rest positions count.
  void calculateUV();
  /// Fits the texture gizmo around the rest positions' x–z extent, centred,
  /// 1 mm above the plane; its box's y bounds are left as they were.
  void FitTextureGizmo();
  /// Deposits foam where the scene-frame point `p` touches the surface: a
  /// circle of radius clamp(0.1 · amount, 0, 0.1) m around p taken into the
  /// mesh frame, with the values (a, clamp(a − 0.2 · a − 0.1, 0, 1)),
  /// a = clamp(0.1 · amount, 0, 1). Nothing without a foam layer or with a
  /// placement that cannot be inverted.
  void AffectTexture(const vantor::Vector3<double>& p, float amount);
  /// Paints foam behind moving bodies, along their water lines (from the
  /// `WaterlineSource`; nothing without one or without a foam layer). For
  /// each stroke: strength s = clamp(|n · v| / 5 · strength, 0, 1) (n the
  /// face normal, v the velocity); both ends are projected onto the surface
  /// and mapped through their texture coordinates onto the foam's density
  /// box (A, B; a stroke whose end has no face under it is skipped); with
  /// the drift d = (x, z) of v in the mesh frame times the step time (none
  /// painted below 1 mm) and e the unit vector from A to B, the triangles
  /// (A, A1, B1) and (A, B1, B), A1 = A + d − 0.1·e, B1 = B + d + 0.1·e, get
  /// foam between clamp(0.8·s − 0.1, 0, 1) and s (the mesh rasteriser's
  /// triangle scan). A stroke whose ends map to one point is skipped.
  void CalculateTexture3();
  /// Reads a PNG or JPEG depth map and applies it as below; false, nothing
  /// changed, when the file cannot be read.
  bool applyDepthMap(const char* path);
  /// Sets every vertex's `depthFactor` = 1 − g / 255, g the first channel
  /// (or the grey value) of the pixel its UV names: column trunc(u · W), row
  /// trunc(v · H) counted from the image's bottom row, each clamped to the
  /// image. White gives 0, black 1. Brings the UVs up to date first. An
  /// empty image changes nothing (false).
  bool applyDepthMap(const vantor::VT_Image& image);
  /// Creates the foam layer on first use and sizes it over the rest box
  /// (only while `FOAM_INVALID` is set): `textureResolution` cells per side,
  /// (r+1)² nodes, every density 0.
  void resetFoamMesh();
  /// Every foam density 0, image marked stale (no-op without a foam layer).
  void clearFoam();

  // --- Accessors -------------------------------------------------------------

  const vantor::Vector3<double>& getpos() const { return pos; }
  vantor::Vector3<double>& refpos() { return pos; }
  void setpos(const vantor::Vector3<double>& p) { pos = p; }
  const vantor::Vector3<double>& getAngles() const { return angles; }
  vantor::Vector3<double>& refAngles() { return angles; }
  void setAngles(const vantor::Vector3<double>& a) { angles = a; }
  const vantor::Vector3<double>& getScale() const { return scale; }
  vantor::Vector3<double>& refScale() { return scale; }
  void setScale(const vantor::Vector3<double>& s) { scale = s; }
  void setXform(const vantor::Matrix4<double>& m) { xform = m; }
  const vantor::Matrix4<double>& getXform() const { return xform; }
  signed char& refMeshType() { return meshType; }
  signed char getMeshType() const { return meshType; }
  vantor::Flag<SWMalla, unsigned int>& refFlags() { return flags; }
  const vantor::Flag<SWMalla, unsigned int>& getFlags() const { return flags; }
  vantor::sw::FoamMesh<SWMalla>*& refFoam2() { return foamMesh; }
  const vantor::sw::FoamMesh<SWMalla>* getFoam2() const { return foamMesh; }
  vantor::WaveSurface* getWaveSurface() const { return waveSurface; }
  /// Marks the vertices' `state`, `depthFactor` or neighbour lists as changed,
  /// so that the compact tables the stencil passes read are rebuilt before
  /// the next step. The mesh's own operations call it; a host that writes
  /// these fields of `vertices` directly calls it before stepping.
  void vertexAttributesChanged() { ++vertexSerial; }
  /// Host thread: rebuilds the compact vertex tables when the vertex fields
  /// changed since they were built (the step calls it before its passes).
  void refreshVertexTables() {
    if (currentVertexTables() == nullptr) vertexTables.build(vertices, vertexSerial);
  }
  /// The compact tables when they describe the current vertices, else null.
  const vantor::sw::SWMallaVertexTables* currentVertexTables() const {
    return vertexTables.builtAt == vertexSerial && vertexTables.builtFrom == vertices.data() &&
                   vertexTables.vertexCount == vertices.size()
               ? &vertexTables
               : nullptr;
  }
  /// Waits (no time-out) for the mesh mutex that guards grid rebuilds; the
  /// owning thread may take it again (and must release it as often).
  void lockMeshMutex() { meshMutex.lock(); }
  void unlockMeshMutex() { meshMutex.unlock(); }

  // --- Fields (public: waves, bodies and the surface read them directly) ---

  int numVrtx = 0;
  vantor::Array<VertexSw> vertices;
  vantor::Array<FaceMeshSw> faces;
  double poligonSide = 0.1;
  int numVrtxX = 0;
  int numVrtxZ = 0;
  int numFaces = 0;
  vantor::Box3<double> bbox;
  vantor::Box3<double> initLocBBox;
  double vrtxStateFactor = 0.0;
  float advectionSpeed = 0.0f;
  float advectionAngle = 0.0f;
  float foamDissipation = 0.01f;
  float foamDiffusion = 0.85f;
  int textureResolution = 64;
  TextureGizmo textureGizmo;
  /// Vertices by cell for the custom mesh's nearest-vertex queries; read it
  /// through `boxGrid` (a rebuild may be pending).
  mutable SWMeshBox3BoxesInfo<float> vrtxBoxes;
  /// Faces by mesh-frame x–z cell, for `getFaceForProyPnt` (built on demand).
  mutable SWMeshFaceGrid faceGrid;
  vantor::WaveSurface* waveSurface = nullptr;
  /// The owner's view of the waves for the sum (see `setSumTermSource`).
  vantor::SumTermSource* sumTermSource = nullptr;
  /// The owner's view of its bodies for the foam painting (see `setWaterlineSource`).
  vantor::WaterlineSource* waterlineSource = nullptr;
  vantor::sw::FoamMesh<SWMalla>* foamMesh = nullptr;
  signed char meshType = MESH_NONE;
  vantor::Vector3<double> pos;
  vantor::Vector3<double> angles;
  vantor::Vector3<double> scale{1.0, 1.0, 1.0};
  vantor::Matrix4<double> xform;
  double dimX = 3.0;
  double dimZ = 3.0;
  vantor::Flag<SWMalla, unsigned int> flags;
  SWMallaConnectivity connectivity;

 private:
  // Faces that exist both in the count and in the array.
  std::uint32_t faceCount() const;
  // Re-points faces and neighbour lists copied from `source` into this mesh's own vertices.
  void repointInto(const SWMalla& source);
  // True when a grid of this size and side has positive, finite measures and
  // vertex and face counts that fit the mesh's 32-bit signed counts.
  static bool gridFits(double dimX, double dimZ, double side);
  // True when the counts match the arrays, there are at most `maxVertices`
  // vertices and every face corner is set with an index below the vertex count.
  // With `polsSize`, the same pass sums LWO2's POLS chunk size into it.
  bool lwoWritable(std::uint32_t maxVertices, std::uint64_t* polsSize = nullptr) const;

  // Lays the box grid over `cellBox` (or, when `keepCells`, in the cells it
  // has) from the current positions.
  void layBoxGrid(const vantor::Box3<float>& cellBox, bool keepCells) const;
  // Lays a pending box grid before an operation moves the vertices, so that
  // it lists them where the step left them.
  void settleBoxGrid() const { (void)boxGrid(); }
  // A rebuild deferred by `deferVoxelization`: pending while the flag is set,
  // over `pendingCellBox` (or the cells as they are, when `pendingKeepsCells`).
  mutable std::atomic<bool> boxGridPending{false};
  bool pendingKeepsCells = false;
  vantor::Box3<float> pendingCellBox;
  mutable std::mutex boxGridLock;

  // Counts changes of the vertex fields copied into `vertexTables`.
  std::uint64_t vertexSerial = 1;
  vantor::sw::SWMallaVertexTables vertexTables;

  // Re-entrant like the host platform's mutex: a host that holds the mesh
  // through `lockMeshMutex` may itself trigger a rebuild on that thread.
  std::recursive_mutex meshMutex;
};
