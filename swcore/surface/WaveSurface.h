#pragma once

#include <map>
#include <memory>
#include <utility>

#include "swcore/common/Array.h"
#include "swcore/common/ArrayHandle.h"
#include "swcore/common/Export.h"
#include "swcore/common/Matrix4.h"
#include "swcore/common/VT_String.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/SumTermSource.h"
#include "swcore/mesh/WaterlineSource.h"

class SwBody;

namespace vantor {

class Wave;
class FileStreamRaw;
struct DVTypeId;
struct SumPass;
struct GeometryPass;
class WorkerPool;

/// Tag of `addWave(w, VT_ASSIGN_ID)`: register under a generated default name.
struct VT_ASSIGN_ID_t {};
inline constexpr VT_ASSIGN_ID_t VT_ASSIGN_ID{};

/// One water surface: owns the mesh, the registry of waves that deform it,
/// the per-worker body lists and the simulation clock (seconds).
///
/// The host calls everything from one thread; nothing of the surface may run
/// while a step (`sw_SurfaceGo`) or a body force pass runs.
///
/// The surface hands its mesh's sum the terms of its waves (weights and
/// records) and its transport clock, as the mesh's `SumTermSource`, and the
/// waterlines of the bodies floating on it, as its `WaterlineSource`.
class SWCORE_API WaveSurface : private SumTermSource, private WaterlineSource {
 public:
  WaveSurface();
  /// Frees the body lists and the registry's storage. Waves are not deleted:
  /// call `sw_Destroy` first for waves the host does not keep.
  virtual ~WaveSurface();
  /// Copies every field; the copy shares the wave objects and per-type arrays
  /// but has workers of its own, and its mesh sums the copy's waves with the
  /// copy's clock.
  WaveSurface(const WaveSurface& other);
  WaveSurface& operator=(const WaveSurface& other);

  /// The surface as a whole is not streamed; its mesh and waves have their own records.
  virtual void readFrom(FileStreamRaw&) {}
  virtual void writeTo(FileStreamRaw&) const {}

  // --- Lifecycle ------------------------------------------------------------

  /// Frame rate (frames per second) and worker count; restores the mesh
  /// defaults and starts the surface's workers (a step starts any that the
  /// platform refused here, and restarts them when the count changes).
  void sw_Init(int rate, int nThreads);
  /// Deletes every wave (after detaching bodies from their wakes) and empties the body lists.
  void sw_Destroy();
  void EliminaOlas();
  /// Rewinds the clock to `t` and every wave to its initial (`keepInitial`) or zero state.
  void sw_Reset(bool keepInitial, double t);
  /// Advances one step of `dt` seconds (waves on worker threads, then normals and boxes split over as many workers).
  void sw_SurfaceGo(int frame, double dt);

  /// Worker tasks of the step; `arg` is the worker's `WorkerArgs`. Pass A runs
  /// `CalculateAccels` of the active waves over the worker's vertex range;
  /// pass B runs their `Integra` and then sums the range (the range form of
  /// `SWMalla::Superpone`; the flag word and the clock are written once, on
  /// the host thread, after the pass). When every active wave is one of the
  /// library's kinds that evaluate each vertex on its own, and no heights
  /// are transported, pass B does that block by block within the range (the
  /// same bytes, one trip through memory).
  static unsigned int computeMeshTasks1_mt(void* arg);
  static unsigned int computeMeshTasks2_mt(void* arg);

  // --- Configuration (host thread, between steps) ---------------------------

  void setSurface_IDC_SW_POSITION(const Vector3<double>& p);
  /// Angles in degrees.
  void setSurface_IDC_SW_ANGLES(const Vector3<double>& a);
  void setSurface_IDC_SW_Position_and_Angles(const Vector3<double>& p, const Vector3<double>& a);
  /// Size along x (`size.x`) and z (`size.y`), metres. False, touching no wave, for a non-positive size.
  bool setSurface_IDC_SW_SIZE(const Vector2<double>& size);
  /// Side of the grid's triangles, metres. False for side ≤ 0 or a custom mesh.
  bool setPoligonSize(const double& side);
  void setSurface_IDC_SW_TEXRES(const int& res);
  /// Stores `m` as the placement with rows 0–2 of its upper 3×3 normalised.
  void setSurface_IDC_SW_MATRIX(const Matrix4<double>& m);
  void setSurface_IDC_SW_TEXPROP(const float& v);
  void setSurface_IDC_SW_TEXDIE(const float& v);
  void sw_EnableTexture(bool on);
  void sw_SetSubObject(int v);

  /// Custom mesh filling. False, changing nothing, when `i` is outside the mesh.
  bool sw_CustomMeshSetVertex(const Vector3<double>& p, int i);
  bool sw_CustomMeshSetVertex(const Vector3<float>& p, int i);
  /// Face `f` gets the corners v[0], v[2], v[1]. False, changing nothing, when
  /// `f` or a corner index is outside the mesh.
  bool sw_CustomMeshSetFace(int* const v, int f);

  // --- Queries ----------------------------------------------------------------

  SWMalla* sw_GetSurface() { return &mesh; }
  /// Depth of scene point `p` beneath the surface, metres, and its nearest
  /// vertex. With no mesh vertices writes nothing. Otherwise `index` is the
  /// nearest vertex and `depth` the distance of `p` beneath the plane of the
  /// face that holds it, measured against the face normal (positive under a
  /// face whose normal points up, on the grid and on a custom mesh alike);
  /// with no nearest vertex or no such face, depth 0 and index -1.
  /// Reads only; may run beside other lookups while no step runs.
  void sw_CalculateDepthAndIndex(const Vector3<double>& p, double& depth, int& index) const;
  /// The same query, as the mesh's `isPointBelowSurface` asks it.
  void CalculateDepthAndIndex(const Vector3<double>& p, double& depth, int& index) const;
  void debugPrint() const;

  // --- Wave registry ---------------------------------------------------------

  /// Registers `w` under its own name id; empty result when the name or numeric id is taken.
  VT_String addWave(Wave* w);
  /// Registers `w` under a generated default name such as "Spectrum01".
  VT_String addWave(Wave* w, VT_ASSIGN_ID_t);
  static VT_String generateStrNumb(const unsigned int& n);
  unsigned int getNextAvailableIdIdx() const;
  Wave* removeWave(const VT_String& name);
  void deleteWave(const VT_String& name);
  void deleteAllWaves();
  Wave* getWave(const VT_String& name) const;
  Wave* getWave(const unsigned int& idx) const;
  ArrayOfPtr<Wave, VT_NO>& refWavesByType(const std::pair<int, unsigned int>& type);
  const ArrayOfPtr<Wave, VT_NO>& getWavesByType(const std::pair<int, unsigned int>& type);
  void refWavesByTypeWithDefaultName(const std::pair<int, unsigned int>& type, ArrayOfPtr<Wave, VT_NO>& out);
  ArrayOfPtr<Wave, VT_NO>& getAllWaves() { return waves; }
  DVTypeId getDVTypeId(Wave* w) const;
  std::pair<int, unsigned int> getWaveTypeId(Wave* w) const;

  // --- Bodies (host thread, between steps) -------------------------------------

  /// A body from the workspace's factory, on this surface, appended to the
  /// workspace's body list: `init`, then `id`, `from` = 1, `active` and the
  /// name (at most 255 bytes are kept). Empties the body lists. Null when the
  /// factory gives none.
  SwBody* sw_BodyNew(unsigned int id, const char* name, int active);
  /// The same, then the body takes the host's vertex and face arrays. Null
  /// when the factory gives none; the body is kept (and returned) even when a
  /// buffer is refused (`setArrVertex` / `setArrFace` say why).
  SwBody* sw_BodyNew(const ArrayHandle& vertices, const ArrayHandle& faces, unsigned int id, const char* name,
                     int active);
  /// Unlinks and deletes `b`; empties the body lists. False for null or a body not in the list.
  bool sw_BodyRemove(SwBody* b);
  SwBody* sw_BodyFirst();
  SwBody* sw_BodyNext(SwBody* b);
  SwBody* sw_BodyFind(unsigned int id);
  SwBody* sw_BodyFind(const char* name);
  /// The first body named `name`, renumbered to `id`; null (nothing changed) when none is.
  SwBody* sw_BodyFind(const char* name, unsigned int id);
  /// Deals every body of the workspace list round-robin to one list per
  /// worker, each new entry at the front: with T workers list j holds bodies
  /// j, j+T, … in reverse order of creation.
  void createObjectThreadArray();
  /// The force pass: every active body's sunken faces, floating line,
  /// barycentres and force, one worker per list. The lists are rebuilt first
  /// when empty or built for another worker count.
  void sw_BodyCalcForces();
  /// The body task of the force pass; `arg` is the worker's `WorkerArgs`.
  static unsigned int computeObjectTasks_mt(void* arg);
  /// `DoKVariation` of every body (active or not) whose `kDistance` is above 0.
  void sw_GenKVariation();
  /// Only while `STATIC_POINTS_INVALID` is set: clears every vertex's static
  /// mark (0x02), lets every body with a `staticMode` mark its own, clears the bit.
  void sw_GenBodyStaticPoints();
  /// Clears the host's mark (0x01) of every vertex's `state`.
  void sw_DelStaticPoints();

  // --- Fields, in declaration order ---------------------------------------------

 private:
  // One pass: runs `task` on `count` workers of the pool (worker 0 on this
  // thread) and waits for all of them. False, running no range, when the
  // pool's workers could not all be started.
  bool runPass(unsigned int (*task)(void*), int count, SumPass* sumPass, GeometryPass* geometry = nullptr);
  // The derived geometry after the sum: each worker writes the face normals
  // of its face range band by band and gathers, after each band, the vertices
  // of its vertex range whose faces are written (normal sums from the
  // face-sharing table, normals, up directions, box); a second pass gathers
  // the vertices at the ranges' ends, which need other ranges' faces. False
  // when a worker could not be started.
  bool deriveGeometry(int workers);
  static unsigned int computeFaceNormals_mt(void* arg);
  static unsigned int computeVertexGeometry_mt(void* arg);

  // The mesh's view of the waves for its sum.
  void appendSumTerms(int numVrtx, Array<SumTerm>& terms) const override;
  void appendTransported(int numVrtx, Array<TransportedRecords>& records) const override;
  double& refTransportClock() override { return transportClock; }
  void transportedRecordsChanged() override;
  // The mesh's view of the bodies for its foam painting: the floating lines
  // of the active bodies on this surface whose foam strength is not 0.
  void visitWaterlines(WaterlineVisitor& visitor) override;
  double waterlineStepTime() const override { return dt; }

  ArrayOfPtr<Wave, VT_NO> waves;
  std::map<std::pair<int, unsigned int>, ArrayOfPtr<Wave, VT_NO>*> wavesByType;
  // The step's workers, kept between steps; created with the first pass.
  std::unique_ptr<WorkerPool> pool;

 public:
  // The clock and the mesh: waves, bodies and the mesh read these directly.
  SWMalla mesh;
  int frame = 0;
  double dt = 0.0;
  double time = 0.0;
  /// Time gathered for the mesh's transport step; 0 after each transport.
  double transportClock = 0.0;
  int rate = 0;
  /// One list of bodies per worker; count 0 means "rebuild before the next body pass".
  Array<ArrayOfPtr<SwBody, VT_NO>> bodyLists;
  float invRate = 0.0f;
  double invRateD = 0.0;
  bool textureEnabled = false;
  int subObject = 0;
};

}  // namespace vantor
