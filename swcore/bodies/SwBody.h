#pragma once

#include <cstdint>

#include "swcore/bodies/CSwBodyGPContext.h"
#include "swcore/bodies/Segmento.h"
#include "swcore/common/Array.h"
#include "swcore/common/ArrayHandle.h"
#include "swcore/common/Export.h"
#include "swcore/common/Flag.h"
#include "swcore/common/VT_String.h"
#include "swcore/common/Vector.h"
#include "swcore/host/DrovicRecords.h"

namespace vantor {
class FileStreamRaw;
class WaveSurface;
class Wave;
class SpringsWave;
class PerturbationWave;
namespace bodies {
struct WaterView;
}
}  // namespace vantor

/// What `CalculateSunkenFaces` stores in the clip buffers. Two rules read a
/// value outside the enumeration differently, each on purpose: on a regular
/// surface any value other than `SF_SUBMERGED` (1) behaves as `SF_CUT`; on a
/// custom surface mesh any value other than `SF_CUT` (0) does nothing.
enum SunkenFilter : int {
  SF_CUT = 0,        ///< clip the faces the waterline cuts (every caller in the library)
  SF_SUBMERGED = 1,  ///< copy the wholly submerged faces, leave the cut ones whole
};

/// One sample of a body's surface that stirs the water (64 bytes).
struct PerturbationPoint {
  float position[3];             // scene frame, metres
  std::int32_t surfaceVertex;    // nearest surface vertex, -1 for none
  std::int32_t face;             // body face it lies on
  float velocity[3];             // m/s, scene frame
  float depth;                   // water above the point (metres), positive = under water
  float speed;                   // |velocity|
  float wet;                     // 1 while under water, decays by dt·wetDecay above it
  float weights[3];              // barycentric weights on corners A, B, C of its face
  float legacyWeights[2];        // weights of A and B of the older sampler; 0 otherwise
};
static_assert(sizeof(PerturbationPoint) == 64);

/// One floating body: a triangle mesh whose vertex and face records live in
/// host arrays reached through two `ArrayHandle`s, plus the physical state
/// the library computes for it every step (submerged faces, buoyancy force
/// and torque, mass, pressure centres, floating line, perturbation points).
///
/// Frames and units: every position is in the scene frame, metres; y is up;
/// forces in newtons, masses in kilograms, time in seconds.
///
/// Winding. The host winds each face clockwise seen from outside the body,
/// so that (B − A) × (C − A) points into it, and passes that inward normal to
/// `SetFaceNormal`, which stores its negation: the stored normals point out.
/// Buoyancy is the pressure acting against the stored normal, so a submerged
/// body is pushed up; the floating line runs so that `CheckIsInsideContour`
/// finds the body's section inside. With the opposite winding and normals the
/// pressure pulls the body down, and `CalculateFloatingMass` (which needs an
/// upward force) leaves `mass` unchanged.
///
/// Angular sign. Point velocities are `vcg` + r × `w` and the torque is the
/// sum of (`cg` − pressure centre) × F, so `w` and `torque` are the negatives
/// of the right-handed angular velocity and moment about `cg`: a host that
/// integrates dw/dt = I⁻¹·torque in this same convention is consistent.
///
/// Host buffers. The corner indices of the face records (`index`, written by
/// `SetFace`) are what the body trusts: before each pass over the geometry it
/// resolves both handles, checks that the records are 112 and 208 bytes and
/// that every corner index lies inside the vertex buffer, and points each
/// face's corner pointers at those vertices. A buffer that fails the check
/// makes the pass do nothing (the body keeps its previous results).
/// Bodies that share host buffers must not be in one force pass together.
///
/// Threads: the surface's force pass runs one body per worker (the mesh is
/// only read); every other operation runs on the host's thread between steps.
class SWCORE_API SwBody {
 public:
  // Flag bits (`flags`).
  static constexpr unsigned short FLAG_SUNKEN_PENDING = 0x0001;
  static constexpr unsigned short FLAG_FLOATLINE_PENDING = 0x0002;

  // Buffer steps: initial capacities and growth.
  static constexpr int kInitialClipCapacity = 1000;
  static constexpr int kClipGrowth = 100;
  static constexpr int kInitialPertCapacity = 5000;
  static constexpr int kPertGrowth = 1000;

  // Defaults of the fields that the host is expected to set.
  /// Mass of a body whose mesh encloses no volume (kg).
  static constexpr double kFallbackMass = 1.0;
  /// Density that gives `swInit`'s default mass: half that of water, so a
  /// body made with defaults floats half submerged (kg/m³).
  static constexpr double kDefaultDensity = 500.0;

  /// Weight density of water, N/m³ (1000 kg/m³ · g).
  static constexpr double kWaterWeight = 9812.865328000002;
  static constexpr double kGravity = 9.812865328;

  SwBody();
  virtual ~SwBody();
  /// Copies every scalar field, the box records, the wake id and both
  /// floating lines; takes a further reference on both handles. The copy gets
  /// its own duplicates of the clip and perturbation buffers, no drawing
  /// context and no `next` link (it is in no list until the host links it).
  SwBody(const SwBody& other);
  /// As the copy, keeping this body's own `next` link and drawing context;
  /// the references on this body's handles are released.
  SwBody& operator=(const SwBody& other);

  // --- Initialisation (host thread) ---------------------------------------

  /// Defaults of every field and fresh buffers (clip 1000 + 1000 records,
  /// perturbation 5000). `surface` must be set first.
  void init();
  /// `swInitGeometry`, `CalculaBariSurf`, `swInitPhysics`, `CalculatePertur2`.
  /// A body whose mass or centre of gravity the host has not given gets
  /// defaults here: the enclosed volume times `kDefaultDensity` (or
  /// `kFallbackMass` for a mesh that encloses nothing), and the centre of the
  /// world bounding box. False when the host buffers are refused (nothing is computed).
  bool swInit();
  /// Bounding box, then `charLength` = world box diagonal / 9.
  void swInitGeometry();
  /// Zeroes every vertex velocity, `vcg`, `w`, `force` and `torque`.
  void swInitPhysics();
  /// Local box (−0.5 … 0.5 for a body without vertices) and world box (left
  /// inverted, 1e9 … −1e9, without vertices), with the eight corner records.
  void CalculateBBox();
  /// Centroid and area of every face not `excluded`; `totalArea` is their sum.
  void CalculaBariSurf();

  // --- Host geometry and setters (host thread) -----------------------------

  /// Takes a reference on a host vertex array (112-byte records) and releases
  /// the previous one; `numVertices` = its count. The invalid handle empties
  /// the body. False, keeping the previous buffer, for a handle the array
  /// server does not know or records of another size.
  bool setArrVertex(const vantor::ArrayHandle& handle);
  /// The same for the face array (208-byte records). Also refused when a
  /// face's corner index lies outside the current vertex buffer.
  bool setArrFace(const vantor::ArrayHandle& handle);
  const vantor::ArrayHandle& getArrVertex() const { return vertexArray; }
  const vantor::ArrayHandle& getArrFace() const { return faceArray; }

  /// World position (and velocity) of vertex i. False for i outside the buffer or null input.
  bool SetVertex(int i, const vantor::Vector3<float>* p);
  bool SetVertex(int i, const vantor::Vector3<float>* p, const vantor::Vector3<float>* v);
  /// Corner indices of face i. False for i or a corner outside the buffers.
  bool SetFace(int i, const int* idx);
  /// Stores −n as the normal of face i (pass normals pointing into the body).
  bool SetFaceNormal(int i, const vantor::Vector3<float>* n);
  /// Centre of gravity, scene frame.
  void SetCG(const vantor::Vector3<float>* cgValue);
  /// Linear and angular velocity (see the angular sign above).
  void SetVCGW(const vantor::Vector3<float>* v, const vantor::Vector3<float>* wValue);
  /// `from` = low byte: 1 = rigid motion from `vcg` and `w`, else per-vertex velocities.
  void SetFrom(unsigned int value);
  /// Keyed host values (201 waveStep, 202 verticalGain, 203 horizontalGain,
  /// 204 auxValue, 205 active (int), 206 mass (double), 207 auxValue2); the
  /// others are floats. Unknown keys and a null value change nothing; a
  /// `waveStep` that is not a positive finite length and a mass that is not a
  /// positive finite number of kilograms are refused.
  void SetValue(unsigned int key, const void* value);
  /// Copies at most 255 bytes of `text` into `name`; 1, or 0 for null text.
  int rename(const char* text);

  const vantor::VT_String& getWakeId() const { return wakeId; }
  void setWakeId(const vantor::VT_String& id) { wakeId = id; }
  /// `wakeId` = the wave's name id; a null wave clears it.
  void setWake(vantor::Wave* wave);
  /// The surface's wave named `wakeId`, or null.
  vantor::Wave* refWake() const;
  /// Stores (and owns) the drawing context, deleting a previous one.
  void SetGPContext(CSwBodyGPContext* context);
  void display();
  void SegDisplay();
  void makeInitialState();
  void AttachWave() {}

  const vantor::Flag<SwBody, unsigned short>& getFlags() const { return flags; }
  vantor::Flag<SwBody, unsigned short>& refFlags() { return flags; }

  // --- Persisted record --------------------------------------------------

  /// Writes the body record to the host's global file. False on a write failure.
  bool Save() const;
  /// Reads items 5–20 of the record (the host has read name, counts and id)
  /// in the layout of the workspace's `fileVersion`. All or nothing: a short
  /// read or a wake id that is not a NUL-terminated string of at most 256
  /// bytes leaves the body as it was and returns false.
  bool Load();

  /// What the passes carry from one step to the next beyond the record:
  /// the motion the host gave (`cg`, `vcg`, `w`, `from`), the last force
  /// pass's results (`force`, `torque`, `maxForce`, `totalArea`, `flags`),
  /// the perturbation points and both floating lines. A body restored from
  /// its record, these and its host buffers steps on exactly as the one that
  /// wrote them. Raw stream, machine byte order.
  bool writeStepState(vantor::FileStreamRaw& out) const;
  /// Reads what `writeStepState` wrote. All or nothing: a short stream or a
  /// count out of bounds leaves the body as it was and returns false.
  bool readStepState(vantor::FileStreamRaw& in);

  // --- Sunken faces (force pass worker or host thread) ---------------------

  /// Classifies the faces against the water and clips the cut ones into the
  /// clip buffers; gives every vertex, clip vertex and face its `depth`, the
  /// water above it (metres, along the surface's local up axis). Runs only
  /// while `FLAG_SUNKEN_PENDING` is set, then clears it and raises
  /// `FLAG_FLOATLINE_PENDING`. On a custom surface mesh it runs
  /// `CalculateSunkFacesCustom` for `SF_CUT` and nothing for any other
  /// value, leaving the flags alone. The clip buffers grow (by 100 records)
  /// before a group is written; clip faces point into `clipVertices`.
  void CalculateSunkenFaces(const SunkenFilter& filter);
  /// The same whatever the flags say; leaves them unchanged.
  void CalculateSunkenFaces2(const SunkenFilter& filter);
  /// Depths along the nearest surface vertex's normal (custom meshes).
  void CalculateSunkFacesCustom();

  // --- Forces --------------------------------------------------------------

  /// Hydrostatic centre of pressure of every contributing face.
  void CalculatePressureCenter();
  /// Adds pressure and drag of the submerged faces to `force` and `torque`
  /// (the caller zeroes them first), then applies the limits: components
  /// below 1e-5 in magnitude become 0, the acceleration is held at 200 m/s².
  void CalculateFloatingForce();
  /// One full pass at rest; `mass` = upward force / g when above 0.001 kg.
  /// The acceleration limit is not applied to this measurement (it would cap
  /// the force by the very mass being measured).
  void CalculateFloatingMass();

  // --- Floating line -------------------------------------------------------

  /// The waterline into `floatLine`, split into pieces about one surface polygon long.
  void CalculateFloatingLine(const float& s);
  void CalculateFloatingLine2();
  void DivideSegmento(const Segmento& seg, vantor::Array<Segmento>& out);
  void DivideSegmento2(const Segmento& seg, vantor::Array<Segmento>& out);
  /// The pieces of `seg` appended directly to `floatLine`.
  void DivideSegmento(Segmento* seg);
  /// Splits `seg` where it crosses the edges of the surface's triangles
  /// (seen from above, in the mesh frame), walking from face to face along
  /// it: one piece per face crossed, in order from `p1` to `p2`, each end
  /// lifted onto the plane of that face, `surfaceVertex` the vertex nearest
  /// to its second end, `face` the segment's, the body's velocity at its
  /// middle. A segment within one face gives one piece; the part of a
  /// segment beyond the mesh gives none (`out` ends where the surface does).
  /// Not used by the library's own passes.
  void DivideSegmentoNew(const Segmento& seg, vantor::Array<Segmento>& out);
  /// True when surface vertex `vertexIndex` lies inside the waterline contour
  /// (2-D, mesh frame); `distance` = its horizontal distance to the contour
  /// (1.7976931348623157e308 with an empty contour, which answers false).
  bool CheckIsInsideContour(const int& vertexIndex, double& distance) const;

  // --- Wave generation -------------------------------------------------------

  /// Samples perturbation points every `waveStep` over the faces (at most about 10 000).
  void CalculatePertur2();
  /// Moves the points with their faces and measures them against the water.
  void UpdatePertur2(bool reset);
  /// The older sampler, not used by the library's own passes: the step is
  /// `cellRatio` (enlarged as in `CalculatePertur2`); each face gets a
  /// lattice of weights (1 − a − b, a, b) on its corners A, B, C, a = i/(nU−1),
  /// b = j/(nV−1), with nU and nV from its two longest edges (⌊L/step⌋ + 1),
  /// points with a + b ≥ 1 dropped, and each point is measured at once
  /// (nearest vertex, plain height difference, velocity, `wet` 0). The
  /// weights of A and B are kept in `legacyWeights` (and all three in `weights`).
  void CalculatePertur();
  /// `UpdatePertur2` reading `legacyWeights` (C gets 1 minus both) and
  /// measuring `depth` as the plain y difference to the nearest vertex.
  void UpdatePertur(bool reset);
  /// Writes the impacts of the points near the water into `wake` (the
  /// surface step calls it after `UpdatePertur2`): for each point with
  /// 0 ≤ `depth` < the wake's `depth_Pert_Spring`, a vertical impact from
  /// the point's vertical speed against its surface vertex's, and a
  /// horizontal push one `charLength` ahead of its face, both weaker the
  /// deeper the point. Each impact adds to the height of the wake's record,
  /// which is then clamped to ±`Mdl_Spring_MaxAmp` (to 0 for a wake that was
  /// never attached), zeroes its vertical velocity and lists the vertex.
  /// Finally the wake's `FilterImpact` smooths what was listed (also when
  /// nothing was). A perturbation wave is the wake meant here; a plain
  /// springs wave takes the impacts without list or filter; a null wake or
  /// any other kind is left alone. Bodies sharing one wake write it in turn,
  /// on the stepping thread.
  void GenWave(vantor::Wave* wake, const double& dt);
  /// Lowers the surface vertices' `depthFactor` around the waterline
  /// contour: 0 inside it, at most √d / `kDistance` within `kDistance` of it
  /// (d the horizontal distance), then clamped to [0, 1].
  void DoKVariation();
  /// Marks surface vertices static (`state` bit 0x02, vertical velocity 0):
  /// outside the contour (`staticMode` 1) or inside it (2), at least
  /// `staticDistance` from it. Marks are never cleared here.
  void GenStaticPoints();

  // --- Fields, in declaration order -------------------------------------------

  CSwBodyGPContext* gpContext = nullptr;
  SwBody* next = nullptr;
  unsigned int id = 0;
  char name[256] = {};
  int numVertices = 0;
  int numFaces = 0;
  vantor::Vector3<float> cg;
  double charLength = 0.0;
  double dragCoefficient = 500.0;
  /// Largest force magnitude so far; starts at 0 and only grows.
  double maxForce = 0.0;
  std::uint8_t from = 0;
  vantor::drovic::Vertex bboxCorners[8] = {};
  vantor::drovic::Vertex bboxMin = {};
  vantor::drovic::Vertex bboxMax = {};
  double force[3] = {0.0, 0.0, 0.0};
  double torque[3] = {0.0, 0.0, 0.0};
  double initialForce[3] = {0.0, 0.0, 0.0};
  double initialTorque[3] = {0.0, 0.0, 0.0};
  double totalArea = 0.0;
  /// Kilograms. `init` sets `kFallbackMass`; `swInit` replaces it by the
  /// volume default unless the host has given a mass.
  double mass = 0.0;
  double vcg[3] = {0.0, 0.0, 0.0};
  double w[3] = {0.0, 0.0, 0.0};
  vantor::VT_String wakeId;
  float auxValue = 1.0f;
  float cellRatio = 0.0f;
  float verticalGain = 1.0f;
  float horizontalGain = 1.0f;
  float waveStep = 0.1f;
  float wetDecay = 0.1f;
  float kDistance = 0.0f;
  float staticDistance = 0.0f;
  float auxValue2 = 0.0f;
  int staticMode = 0;
  int constantLift = 0;
  vantor::drovic::Vertex* clipVertices = nullptr;
  std::int32_t numClipVertices = 0;
  std::int32_t maxClipVertices = 0;
  vantor::drovic::Face* clipFaces = nullptr;
  std::int32_t numClipFaces = 0;
  std::int32_t maxClipFaces = 0;
  PerturbationPoint* pertPoints = nullptr;
  std::int32_t numPertPoints = 0;
  std::int32_t maxPertPoints = 0;
  vantor::Array<Segmento> floatLine;
  vantor::Array<Segmento> floatLine2;
  int active = 1;
  vantor::WaveSurface* surface = nullptr;
  vantor::ArrayHandle vertexArray = vantor::kInvalidArrayHandle;
  vantor::ArrayHandle faceArray = vantor::kInvalidArrayHandle;
  vantor::Flag<SwBody, unsigned short> flags{FLAG_SUNKEN_PENDING | FLAG_FLOATLINE_PENDING};

  /// The host's buffers as one pass sees them.
  struct HostGeometry {
    vantor::drovic::Vertex* vertices = nullptr;
    vantor::drovic::Face* faces = nullptr;
    int numVertices = 0;
    int numFaces = 0;
  };
  /// Resolves and checks both buffers and points every face's corners at its
  /// indexed vertices; refreshes `numVertices` / `numFaces`. False (nothing
  /// written) when a buffer is refused (see "Host buffers" above).
  bool bindHostGeometry(HostGeometry& geometry);

 private:
  void allocateBuffers();
  void freeBuffers();
  void copyBuffersFrom(const SwBody& other);
  void copyScalarsFrom(const SwBody& other);
  // Clip buffers grow before they are written: room for `extra` more records.
  void reserveClipVertices(int extra);
  void reserveClipFaces(int extra);
  void reservePertPoints(int extra);
  // The clipping of steps 3–10 (filter already decided) over bound geometry.
  void sunkenFaces(const HostGeometry& geometry, const SunkenFilter& filter, bool custom);
  void floatingForce(bool limitAcceleration);
  void floatingLine(float s, bool second);
  void divideSegment(const Segmento& seg, vantor::Array<Segmento>& out, bool second, const HostGeometry& geometry);
  // Velocity of the body at point m of face f (rigid or interpolated).
  void writeImpacts(vantor::SpringsWave& wake, vantor::PerturbationWave* perturbation,
                    const vantor::bodies::WaterView& water, const HostGeometry& geometry, double dt);
  // The point update of UpdatePertur2 (local heights, `weights`) and of the
  // older UpdatePertur (plain y differences, `legacyWeights`).
  void updatePoints(bool reset, bool legacy);
  void pointVelocity(const vantor::drovic::Face& f, const float m[3], float out[3]) const;
  // Enclosed volume by the divergence theorem (absolute value), m³.
  double enclosedVolume(const HostGeometry& geometry) const;

  bool massGiven = false;
  bool cgGiven = false;
};
