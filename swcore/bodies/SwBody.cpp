// The body record: lifecycle, copies, host buffers and setters, the bounding
// box and per-face barycentres, and the persisted record.

#include "swcore/bodies/SwBody.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/FileIO.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/Wave.h"

using vantor::ArrayHandle;
using vantor::kInvalidArrayHandle;
using vantor::VT_ArrayServer;
using vantor::drovic::Face;
using vantor::drovic::Vertex;

namespace {

// Records are trivially copyable host data; the buffers are plain blocks.
template <typename Record>
Record* allocateRecords(int count, bool zeroed) {
  // The size is computed in size_t, so the multiplication cannot overflow int. A zero count can
  // legally give a null block, so null is an error only when bytes were asked for. calloc is used
  // when the caller needs the new records zeroed.
  const std::size_t bytes = sizeof(Record) * static_cast<std::size_t>(count);
  void* block = zeroed ? std::calloc(static_cast<std::size_t>(count), sizeof(Record)) : std::malloc(bytes);
  if (block == nullptr && bytes != 0) throw std::bad_alloc();
  return static_cast<Record*>(block);
}

// Grows the buffer in whole steps until it holds `needed` records, keeping the old contents.
// Example: capacity 100, needed 250 and step 64 gives 164, 228, then 292. The 64-bit counter lets
// the INT_MAX check catch a capacity that would not fit the int32 field.
template <typename Record>
void growRecords(Record*& buffer, std::int32_t& capacity, std::int32_t needed, int step) {
  // A buffer that is already big enough is left untouched, so existing record pointers stay valid.
  if (needed <= capacity) return;
  std::int64_t fresh = capacity;
  while (fresh < needed) fresh += step;
  if (fresh > INT_MAX) throw std::bad_alloc();
  // The result goes to a temporary, so on failure the caller's buffer and capacity still describe
  // the old, still-allocated block.
  void* block = std::realloc(buffer, sizeof(Record) * static_cast<std::size_t>(fresh));
  if (block == nullptr) throw std::bad_alloc();
  buffer = static_cast<Record*>(block);
  capacity = static_cast<std::int32_t>(fresh);
}

// A host buffer of `Record`s: the invalid handle is an empty buffer; a handle
// the server does not know or records of another size are refused.
template <typename Record>
bool resolveRecords(ArrayHandle handle, Record*& data, int& count) {
  // The outputs are cleared first, so every refusal below leaves the caller with an empty, null
  // view.
  data = nullptr;
  count = 0;
  if (handle == kInvalidArrayHandle) return true;
  VT_ArrayServer::View view;
  if (!VT_ArrayServer::instance().resolve(handle, view)) return false;
  // A size mismatch means the host array holds some other record type, and reading it as `Record`
  // would misread every element.
  if (view.elementSize != sizeof(Record)) return false;
  if (view.count > static_cast<std::uint32_t>(INT_MAX)) return false;
  // A non-empty view with no data would make later indexing fault, so it is refused.
  if (view.count > 0 && view.data == nullptr) return false;
  data = static_cast<Record*>(view.data);
  count = static_cast<int>(view.count);
  return true;
}

// Every corner index of every face must name an existing vertex. An empty face list passes, but
// with zero vertices any face fails.
bool cornersInside(const Face* faces, int numFaces, int numVertices) {
  for (int f = 0; f < numFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const std::int32_t index = faces[f].index[k];
      if (index < 0 || index >= numVertices) return false;
    }
  return true;
}

}  // namespace

// --- Lifecycle ---------------------------------------------------------------------

SwBody::SwBody() = default;

// The clip and perturbation buffers and the context are owned outright and freed here. The host
// arrays are shared, so only this body's reference is dropped.
SwBody::~SwBody() {
  freeBuffers();
  delete gpContext;
  gpContext = nullptr;
  // The workspace's sentinel holds no arrays and may be deleted at exit,
  // after the array server: reach the server only for a handle.
  if (vertexArray != kInvalidArrayHandle) VT_ArrayServer::instance().release(vertexArray);
  if (faceArray != kInvalidArrayHandle) VT_ArrayServer::instance().release(faceArray);
}

// The scalars are copied first, and they include both handles. The references are added last, so a
// throw from copyBuffersFrom leaves no extra reference behind. The new body gets no context and no
// `next` link, because the context is owned and deleting it twice would be wrong.
SwBody::SwBody(const SwBody& other) {
  copyScalarsFrom(other);
  copyBuffersFrom(other);
  VT_ArrayServer& server = VT_ArrayServer::instance();
  if (vertexArray != kInvalidArrayHandle) server.addRef(vertexArray);
  if (faceArray != kInvalidArrayHandle) server.addRef(faceArray);
}

// Self-assignment returns early, because releasing our own handles first would drop the references
// we are about to keep.
SwBody& SwBody::operator=(const SwBody& other) {
  if (this == &other) return *this;
  // Fresh buffers first: if they cannot be had, this body is unchanged.
  SwBody copy(other);
  // Our old handle references are given up here. The new ones are the references the temporary
  // copy already added.
  VT_ArrayServer& server = VT_ArrayServer::instance();
  if (vertexArray != kInvalidArrayHandle) server.release(vertexArray);
  if (faceArray != kInvalidArrayHandle) server.release(faceArray);
  freeBuffers();
  // The list link and the drawing context belong to this body, not to the copied value, so they
  // are saved across copyScalarsFrom, which clears them.
  SwBody* keptNext = next;
  CSwBodyGPContext* keptContext = gpContext;
  copyScalarsFrom(copy);
  next = keptNext;
  gpContext = keptContext;
  // Take over the copy's buffers and handle references.
  clipVertices = copy.clipVertices;
  clipFaces = copy.clipFaces;
  pertPoints = copy.pertPoints;
  // The copy's pointers and handles are cleared, so its destructor neither frees the buffers nor
  // releases the references this body now holds.
  copy.clipVertices = nullptr;
  copy.clipFaces = nullptr;
  copy.pertPoints = nullptr;
  copy.vertexArray = kInvalidArrayHandle;
  copy.faceArray = kInvalidArrayHandle;
  return *this;
}

// Copies every plain field, including the raw handle values, but takes no handle reference. The
// caller must add or transfer the references, or the counts go out of balance.
void SwBody::copyScalarsFrom(const SwBody& other) {
  gpContext = nullptr;
  next = nullptr;
  id = other.id;
  std::memcpy(name, other.name, sizeof(name));
  numVertices = other.numVertices;
  numFaces = other.numFaces;
  cg = other.cg;
  charLength = other.charLength;
  dragCoefficient = other.dragCoefficient;
  maxForce = other.maxForce;
  from = other.from;
  std::memcpy(bboxCorners, other.bboxCorners, sizeof(bboxCorners));
  bboxMin = other.bboxMin;
  bboxMax = other.bboxMax;
  std::memcpy(force, other.force, sizeof(force));
  std::memcpy(torque, other.torque, sizeof(torque));
  std::memcpy(initialForce, other.initialForce, sizeof(initialForce));
  std::memcpy(initialTorque, other.initialTorque, sizeof(initialTorque));
  totalArea = other.totalArea;
  mass = other.mass;
  std::memcpy(vcg, other.vcg, sizeof(vcg));
  std::memcpy(w, other.w, sizeof(w));
  wakeId = other.wakeId;
  auxValue = other.auxValue;
  cellRatio = other.cellRatio;
  verticalGain = other.verticalGain;
  horizontalGain = other.horizontalGain;
  waveStep = other.waveStep;
  wetDecay = other.wetDecay;
  kDistance = other.kDistance;
  staticDistance = other.staticDistance;
  auxValue2 = other.auxValue2;
  staticMode = other.staticMode;
  constantLift = other.constantLift;
  floatLine = other.floatLine;
  floatLine2 = other.floatLine2;
  active = other.active;
  surface = other.surface;
  vertexArray = other.vertexArray;
  faceArray = other.faceArray;
  flags = other.flags;
  massGiven = other.massGiven;
  cgGiven = other.cgGiven;
}

// The buffers are allocated at the source's capacities, not its counts, so the copy can grow as
// far as the source could before reallocating. If the source has no buffers, the copy stays empty.
void SwBody::copyBuffersFrom(const SwBody& other) {
  clipVertices = nullptr;
  clipFaces = nullptr;
  pertPoints = nullptr;
  numClipVertices = numClipFaces = numPertPoints = 0;
  maxClipVertices = maxClipFaces = maxPertPoints = 0;
  if (other.clipVertices == nullptr && other.clipFaces == nullptr && other.pertPoints == nullptr) return;
  try {
    clipVertices = allocateRecords<Vertex>(other.maxClipVertices, false);
    maxClipVertices = other.maxClipVertices;
    clipFaces = allocateRecords<Face>(other.maxClipFaces, false);
    maxClipFaces = other.maxClipFaces;
    pertPoints = allocateRecords<PerturbationPoint>(other.maxPertPoints, true);
    maxPertPoints = other.maxPertPoints;
  } catch (...) {
    freeBuffers();
    throw;
  }
  if (other.numClipVertices > 0)
    std::memcpy(clipVertices, other.clipVertices, sizeof(Vertex) * static_cast<std::size_t>(other.numClipVertices));
  numClipVertices = other.numClipVertices;
  if (other.numClipFaces > 0)
    std::memcpy(clipFaces, other.clipFaces, sizeof(Face) * static_cast<std::size_t>(other.numClipFaces));
  numClipFaces = other.numClipFaces;
  // Clip faces name their corners by clip-vertex index; point them into this copy.
  for (int f = 0; f < numClipFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const std::int32_t index = clipFaces[f].index[k];
      // The copied vrtx pointers still point into the source's vertex block. Each one is rebuilt
      // from its index, and an index outside the copied vertices becomes null.
      clipFaces[f].vrtx[k] = (index >= 0 && index < numClipVertices) ? clipVertices + index : nullptr;
    }
  if (other.numPertPoints > 0)
    std::memcpy(pertPoints, other.pertPoints,
                sizeof(PerturbationPoint) * static_cast<std::size_t>(other.numPertPoints));
  numPertPoints = other.numPertPoints;
}

// Starts the three buffers at their initial capacities. Only the perturbation points are zeroed,
// so readers of unused perturbation slots see zeros.
void SwBody::allocateBuffers() {
  freeBuffers();
  try {
    clipVertices = allocateRecords<Vertex>(kInitialClipCapacity, false);
    maxClipVertices = kInitialClipCapacity;
    clipFaces = allocateRecords<Face>(kInitialClipCapacity, false);
    maxClipFaces = kInitialClipCapacity;
    pertPoints = allocateRecords<PerturbationPoint>(kInitialPertCapacity, true);
    maxPertPoints = kInitialPertCapacity;
  } catch (...) {
    freeBuffers();
    throw;
  }
}

// free accepts null, so this can run on a body that has no buffers. Clearing the counts keeps them
// in step with the now-null pointers.
void SwBody::freeBuffers() {
  std::free(clipVertices);
  std::free(clipFaces);
  std::free(pertPoints);
  clipVertices = nullptr;
  clipFaces = nullptr;
  pertPoints = nullptr;
  numClipVertices = numClipFaces = numPertPoints = 0;
  maxClipVertices = maxClipFaces = maxPertPoints = 0;
}

void SwBody::reserveClipVertices(int extra) {
  // The sum is taken in 64 bits so a large `extra` cannot wrap before the INT_MAX check.
  const std::int64_t needed = static_cast<std::int64_t>(numClipVertices) + extra;
  if (needed > INT_MAX) throw std::bad_alloc();
  growRecords(clipVertices, maxClipVertices, static_cast<std::int32_t>(needed), kClipGrowth);
}

void SwBody::reserveClipFaces(int extra) {
  const std::int64_t needed = static_cast<std::int64_t>(numClipFaces) + extra;
  if (needed > INT_MAX) throw std::bad_alloc();
  growRecords(clipFaces, maxClipFaces, static_cast<std::int32_t>(needed), kClipGrowth);
}

void SwBody::reservePertPoints(int extra) {
  const std::int64_t needed = static_cast<std::int64_t>(numPertPoints) + extra;
  if (needed > INT_MAX) throw std::bad_alloc();
  const std::int32_t before = maxPertPoints;
  // Grows by the capacity it has (at least kPertGrowth records), so filling
  // the buffer one point at a time copies each record a bounded number of times.
  growRecords(pertPoints, maxPertPoints, static_cast<std::int32_t>(needed), std::max(kPertGrowth, maxPertPoints));
  // Only the newly added tail is zeroed. This matches the zeroed first allocation, so every unused
  // perturbation slot stays zero.
  if (maxPertPoints > before)
    std::memset(pertPoints + before, 0, sizeof(PerturbationPoint) * static_cast<std::size_t>(maxPertPoints - before));
}

// Resets the body to defaults. It drops both host arrays, and it reallocates the working buffers,
// which discards any clip or perturbation data. cellRatio is taken from the surface's polygon side
// when a surface is attached, and is 0 otherwise.
void SwBody::init() {
  VT_ArrayServer& server = VT_ArrayServer::instance();
  if (vertexArray != kInvalidArrayHandle) server.release(vertexArray);
  if (faceArray != kInvalidArrayHandle) server.release(faceArray);
  vertexArray = kInvalidArrayHandle;
  faceArray = kInvalidArrayHandle;
  next = nullptr;
  numVertices = 0;
  numFaces = 0;
  waveStep = 0.1f;
  wetDecay = 0.1f;
  auxValue = 1.0f;
  cellRatio = surface != nullptr ? static_cast<float>(surface->mesh.poligonSide) : 0.0f;
  verticalGain = 1.0f;
  horizontalGain = 1.0f;
  kDistance = 0.0f;
  staticDistance = 0.0f;
  auxValue2 = 0.0f;
  staticMode = 0;
  constantLift = 0;
  dragCoefficient = 500.0;
  active = 1;
  mass = kFallbackMass;
  maxForce = 0.0;
  massGiven = false;
  cgGiven = false;
  floatLine.clear();
  allocateBuffers();
}

// The order matters. The host geometry must bind, so face pointers and counts are current. The box
// comes next, because the default cg and charLength read it. Perturbation points are computed
// last, after mass and cg are settled. Fails only when the host arrays cannot be bound.
bool SwBody::swInit() {
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return false;
  swInitGeometry();
  CalculaBariSurf();
  swInitPhysics();
  if (!cgGiven && numVertices > 0) {
    for (int k = 0; k < 3; ++k) {
      // With no user-given cg, cg becomes the centre of the scene-frame box. Example: x from -1 to
      // 3 gives cg.x = 1.
      const double centre = 0.5 * (static_cast<double>(bboxMin.position[k]) + bboxMax.position[k]);
      (k == 0 ? cg.x : k == 1 ? cg.y : cg.z) = static_cast<float>(centre);
    }
  }
  if (!massGiven) {
    // The default mass is the enclosed volume times kDefaultDensity. An open or empty mesh whose
    // volume comes out as zero falls back to kFallbackMass.
    const double volume = enclosedVolume(geometry);
    mass = volume > 0.0 ? volume * kDefaultDensity : kFallbackMass;
  }
  CalculatePertur2();
  return true;
}

void SwBody::swInitGeometry() {
  CalculateBBox();
  const double dx = static_cast<double>(bboxMax.position[0]) - bboxMin.position[0];
  const double dy = static_cast<double>(bboxMax.position[1]) - bboxMin.position[1];
  const double dz = static_cast<double>(bboxMax.position[2]) - bboxMin.position[2];
  // charLength is one ninth of the box diagonal. Example: a 3 × 4 × 12 box has diagonal 13, so
  // charLength is about 1.44.
  charLength = std::sqrt(dx * dx + dy * dy + dz * dz) / 9.0;
}

// Zeroes each host vertex velocity and the body's linear velocity, angular velocity, force and
// torque, giving a body at rest.
void SwBody::swInitPhysics() {
  HostGeometry geometry;
  if (bindHostGeometry(geometry))
    for (int i = 0; i < geometry.numVertices; ++i)
      std::memset(geometry.vertices[i].velocity, 0, sizeof(geometry.vertices[i].velocity));
  for (int k = 0; k < 3; ++k) vcg[k] = w[k] = force[k] = torque[k] = 0.0;
}

// Validates both host arrays and then rewrites each face's vrtx pointers from its indices, so they
// point into the current vertex block. Only on success does it update numVertices and numFaces. A
// failed bind leaves them as they were.
bool SwBody::bindHostGeometry(HostGeometry& geometry) {
  Vertex* vertices = nullptr;
  Face* faces = nullptr;
  int vertexCount = 0;
  int faceCount = 0;
  if (!resolveRecords(vertexArray, vertices, vertexCount)) return false;
  if (!resolveRecords(faceArray, faces, faceCount)) return false;
  if (!cornersInside(faces, faceCount, vertexCount)) return false;
  for (int f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      Vertex* corner = vertices + faces[f].index[k];
      // Only differing pointers are written, so a bind over unchanged arrays does not write to
      // host memory.
      if (faces[f].vrtx[k] != corner) faces[f].vrtx[k] = corner;
    }
  numVertices = vertexCount;
  numFaces = faceCount;
  geometry.vertices = vertices;
  geometry.faces = faces;
  geometry.numVertices = vertexCount;
  geometry.numFaces = faceCount;
  return true;
}

double SwBody::enclosedVolume(const HostGeometry& geometry) const {
  // Divergence theorem: V = Σ (A · (B × C)) / 6 over the closed surface; the
  // sign follows the winding, so the magnitude is taken.
  double sum = 0.0;
  // For a closed mesh the sum equals six times the volume, whatever the origin. Example: a cube of
  // side 2 sums to ±48, giving 8. The vrtx pointers must already be bound, because they are read
  // without a null check.
  for (int f = 0; f < geometry.numFaces; ++f) {
    const Face& face = geometry.faces[f];
    const float* a = face.vrtx[0]->position;
    const float* b = face.vrtx[1]->position;
    const float* c = face.vrtx[2]->position;
    const double bxc[3] = {static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1],
                           static_cast<double>(b[2]) * c[0] - static_cast<double>(b[0]) * c[2],
                           static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0]};
    sum += a[0] * bxc[0] + a[1] * bxc[1] + a[2] * bxc[2];
  }
  return std::fabs(sum) / 6.0;
}

// --- Box and barycentres -----------------------------------------------------------

void SwBody::CalculateBBox() {
  // If binding fails, count is 0 and the empty-mesh path below is taken.
  HostGeometry geometry;
  const bool bound = bindHostGeometry(geometry);
  const int count = bound ? geometry.numVertices : 0;

  // These sentinels lose to any real coordinate, so the first vertex sets both bounds.
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = geometry.vertices[i].localPosition[k];
      if (v < lo[k]) lo[k] = v;
      if (v > hi[k]) hi[k] = v;
    }
  // With no vertices, the local box falls back to a unit cube around the origin. The scene-frame
  // box below gets no such fallback and keeps its sentinels.
  if (count == 0)
    for (int k = 0; k < 3; ++k) {
      lo[k] = -0.5f;
      hi[k] = 0.5f;
    }
  std::memcpy(bboxMin.localPosition, lo, sizeof(lo));
  std::memcpy(bboxMax.localPosition, hi, sizeof(hi));

  // Corner order: (min, min, min), (max, min, min), (max, min, max),
  // (min, min, max), (max, max, max), (max, max, min), (min, max, min), (min, max, max).
  static constexpr int kCornerPick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                            {1, 1, 1}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}};
  // Each row picks lo (0) or hi (1) per axis. Example: row 2 is {1, 0, 1}, giving (max x, min y,
  // max z).
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) bboxCorners[c].localPosition[k] = kCornerPick[c][k] ? hi[k] : lo[k];

  // The scene-frame box is rebuilt separately from `position`, so the two boxes match only when
  // the local and scene frames coincide.
  float wlo[3] = {1e9f, 1e9f, 1e9f};
  float whi[3] = {-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = geometry.vertices[i].position[k];
      if (v < wlo[k]) wlo[k] = v;
      if (v > whi[k]) whi[k] = v;
    }
  std::memcpy(bboxMin.position, wlo, sizeof(wlo));
  std::memcpy(bboxMax.position, whi, sizeof(whi));
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) bboxCorners[c].position[k] = kCornerPick[c][k] ? whi[k] : wlo[k];
}

// Updates each face's centroid and area from scene positions. If the bind fails, it returns with
// totalArea unchanged.
void SwBody::CalculaBariSurf() {
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  totalArea = 0.0;
  for (int f = 0; f < geometry.numFaces; ++f) {
    Face& face = geometry.faces[f];
    // Excluded faces keep their old centroid and area and add nothing to totalArea.
    if (face.excluded != 0) continue;
    const float* a = face.vrtx[0]->position;
    const float* b = face.vrtx[1]->position;
    const float* c = face.vrtx[2]->position;
    double e1[3];
    double e2[3];
    for (int k = 0; k < 3; ++k) {
      face.centroid[k] = static_cast<float>((static_cast<double>(a[k]) + b[k] + c[k]) / 3.0);
      e1[k] = static_cast<double>(b[k]) - a[k];
      e2[k] = static_cast<double>(c[k]) - a[k];
    }
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The area is half the cross-product length. Example: corners (0,0,0), (2,0,0) and (0,3,0)
    // give n = (0,0,6), area 3 and centroid (0.67, 1, 0).
    face.area = static_cast<float>(0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    totalArea += face.area;
  }
}

// --- Host buffers and setters --------------------------------------------------------

bool SwBody::setArrVertex(const ArrayHandle& handle) {
  Vertex* vertices = nullptr;
  int count = 0;
  // An unresolvable handle leaves the body's array unchanged. The invalid handle is accepted and
  // detaches the vertices with a count of 0.
  if (!resolveRecords(handle, vertices, count)) return false;
  VT_ArrayServer& server = VT_ArrayServer::instance();
  // The new handle is referenced before the old one is released. Re-setting the same handle
  // therefore never drops its count to zero in between.
  if (handle != kInvalidArrayHandle) server.addRef(handle);
  if (vertexArray != kInvalidArrayHandle) server.release(vertexArray);
  vertexArray = handle;
  numVertices = count;
  return true;
}

bool SwBody::setArrFace(const ArrayHandle& handle) {
  Face* faces = nullptr;
  int count = 0;
  if (!resolveRecords(handle, faces, count)) return false;
  Vertex* vertices = nullptr;
  int vertexCount = 0;
  // With no usable vertex array, the vertex count is taken as 0. Only an empty face array can then
  // pass the corner check.
  if (!resolveRecords(vertexArray, vertices, vertexCount)) vertexCount = 0;
  if (!cornersInside(faces, count, vertexCount)) return false;
  VT_ArrayServer& server = VT_ArrayServer::instance();
  if (handle != kInvalidArrayHandle) server.addRef(handle);
  if (faceArray != kInvalidArrayHandle) server.release(faceArray);
  faceArray = handle;
  numFaces = count;
  return true;
}

bool SwBody::SetVertex(int i, const vantor::Vector3<float>* p) {
  if (p == nullptr) return false;
  Vertex* vertices = nullptr;
  int count = 0;
  if (!resolveRecords(vertexArray, vertices, count) || i < 0 || i >= count) return false;
  vertices[i].position[0] = p->x;
  vertices[i].position[1] = p->y;
  vertices[i].position[2] = p->z;
  return true;
}

bool SwBody::SetVertex(int i, const vantor::Vector3<float>* p, const vantor::Vector3<float>* v) {
  if (v == nullptr || !SetVertex(i, p)) return false;
  Vertex* vertices = nullptr;
  int count = 0;
  resolveRecords(vertexArray, vertices, count);
  vertices[i].velocity[0] = v->x;
  vertices[i].velocity[1] = v->y;
  vertices[i].velocity[2] = v->z;
  return true;
}

bool SwBody::SetFace(int i, const int* idx) {
  if (idx == nullptr) return false;
  Face* faces = nullptr;
  int count = 0;
  if (!resolveRecords(faceArray, faces, count) || i < 0 || i >= count) return false;
  Vertex* vertices = nullptr;
  int vertexCount = 0;
  if (!resolveRecords(vertexArray, vertices, vertexCount)) return false;
  // All three indices are checked before any is written, so a bad index leaves the face as it was.
  for (int k = 0; k < 3; ++k)
    if (idx[k] < 0 || idx[k] >= vertexCount) return false;
  for (int k = 0; k < 3; ++k) {
    faces[i].index[k] = idx[k];
    faces[i].vrtx[k] = vertices + idx[k];
  }
  return true;
}

bool SwBody::SetFaceNormal(int i, const vantor::Vector3<float>* n) {
  if (n == nullptr) return false;
  Face* faces = nullptr;
  int count = 0;
  if (!resolveRecords(faceArray, faces, count) || i < 0 || i >= count) return false;
  // The stored normal is the negation of the given one. Example: (0,0,1) is stored as (0,0,-1).
  faces[i].normal[0] = -n->x;
  faces[i].normal[1] = -n->y;
  faces[i].normal[2] = -n->z;
  return true;
}

void SwBody::SetCG(const vantor::Vector3<float>* cgValue) {
  if (cgValue == nullptr) return;
  cg = *cgValue;
  cgGiven = true;
}

void SwBody::SetVCGW(const vantor::Vector3<float>* v, const vantor::Vector3<float>* wValue) {
  if (v == nullptr || wValue == nullptr) return;
  vcg[0] = v->x;
  vcg[1] = v->y;
  vcg[2] = v->z;
  w[0] = wValue->x;
  w[1] = wValue->y;
  w[2] = wValue->z;
}

// Only the low byte is kept. Example: 0x1FF is stored as 0xFF.
void SwBody::SetFrom(unsigned int value) { from = static_cast<std::uint8_t>(value & 0xFFu); }

void SwBody::SetValue(unsigned int key, const void* value) {
  if (value == nullptr) return;
  float f = 0.0f;
  // Keys 205 and 206 carry a different type: `active` in its own size and the mass as a double.
  // Every other key carries a float.
  if (key != 205 && key != 206) std::memcpy(&f, value, sizeof(f));
  switch (key) {
    case 201: {
      // A NaN, infinite, zero or negative step is ignored, and the previous step stays.
      if (!(std::isfinite(f) && f > 0.0f)) return;
      waveStep = f;
      // Example: a polygon side of 2 and a step of 0.5 give a cellRatio of 4. The perturbation
      // points are then recomputed for the new step.
      if (surface != nullptr) cellRatio = static_cast<float>(surface->mesh.poligonSide / f);
      CalculatePertur2();
      return;
    }
    case 202: verticalGain = f; return;
    case 203: horizontalGain = f; return;
    case 204: auxValue = f; return;
    case 205: std::memcpy(&active, value, sizeof(active)); return;
    case 206: {
      double m = 0.0;
      std::memcpy(&m, value, sizeof(m));
      // Only a finite positive mass is taken. Setting one also marks the mass as given, so swInit
      // will not replace it with the volume estimate.
      if (!(std::isfinite(m) && m > 0.0)) return;
      mass = m;
      massGiven = true;
      return;
    }
    case 207: auxValue2 = f; return;
    default: return;
  }
}

int SwBody::rename(const char* text) {
  // A null text returns 0 and leaves the name as it was. Otherwise the name is rewritten and 1 is
  // returned.
  if (text == nullptr) return 0;
  vantor::copyToFixedBuffer(name, sizeof(name), text);
  return 1;
}

// The wake is kept by name id, not by pointer. A null wave clears the id.
void SwBody::setWake(vantor::Wave* wave) { wakeId = wave != nullptr ? wave->getNameId() : vantor::VT_String(); }

vantor::Wave* SwBody::refWake() const {
  // Looks the wave up on the surface on every call. With no surface or an empty id, it gives null.
  if (surface == nullptr || wakeId.empty()) return nullptr;
  return surface->getWave(wakeId);
}

void SwBody::SetGPContext(CSwBodyGPContext* context) {
  // Installing the current context again returns early, so it is not deleted while still in use.
  if (context == gpContext) return;
  delete gpContext;
  gpContext = context;
}

void SwBody::display() {
  if (gpContext != nullptr) gpContext->display();
}

void SwBody::SegDisplay() {
  if (gpContext != nullptr) gpContext->display();
}

// Saves the current force and torque as the initial state that Save writes.
void SwBody::makeInitialState() {
  for (int k = 0; k < 3; ++k) {
    initialForce[k] = force[k];
    initialTorque[k] = torque[k];
  }
}

// --- Persisted record --------------------------------------------------------------

bool SwBody::Save() const {
  using namespace vantor;
  // `ok` short-circuits each later write, so after the first failure nothing more is written and
  // false is returned.
  std::FILE* file = GetGlobalFile();
  if (file == nullptr) return false;
  bool ok = WriteBuffer(name, 1, sizeof(name), file) == sizeof(name);
  // The vertex count, face count and id are written as 32-bit integers right after the fixed-size
  // name.
  const std::int32_t counts[3] = {numVertices, numFaces, static_cast<std::int32_t>(id)};
  for (std::int32_t v : counts) ok = ok && WriteInt(&v, 1, file) == 1;
  auto writeF = [&](float v) { ok = ok && WriteFloat(&v, 1, file) == 1; };
  auto writeD = [&](double v) { ok = ok && WriteDouble(&v, 1, file) == 1; };
  auto writeI = [&](std::int32_t v) { ok = ok && WriteInt(&v, 1, file) == 1; };
  writeF(wetDecay);
  writeF(waveStep);
  writeF(verticalGain);
  writeF(horizontalGain);
  writeF(kDistance);
  writeI(staticMode);
  writeF(staticDistance);
  writeD(mass);
  writeF(auxValue);
  writeD(dragCoefficient);
  writeI(constantLift);
  for (double v : initialForce) writeD(v);
  for (double v : initialTorque) writeD(v);
  writeI(active);
  writeF(auxValue2);
  FileStreamRaw raw(file);
  // The wake id is written as a 32-bit length followed by that many bytes.
  const std::uint32_t length = wakeId.size();
  ok = ok && raw.writeValue(length);
  ok = ok && raw.write(wakeId.c_str(), length);
  return ok;
}

bool SwBody::Load() {
  using namespace vantor;
  std::FILE* file = GetGlobalFile();
  if (file == nullptr) return false;
  // The workspace's file version decides below which fields this record contains.
  const std::int32_t version = lookupWorkspace().fileVersion;

  // Everything is read into a staging copy of the fields first.
  float decay = wetDecay, step = waveStep, vGain = verticalGain, hGain = horizontalGain, kDist = kDistance;
  std::int32_t mode = staticMode;
  float sDist = staticDistance;
  double massValue = mass;
  float aux = auxValue;
  double drag = dragCoefficient;
  std::int32_t lift = constantLift;
  double initF[3] = {initialForce[0], initialForce[1], initialForce[2]};
  double initT[3] = {initialTorque[0], initialTorque[1], initialTorque[2]};
  std::int32_t act = active;
  float aux2 = auxValue2;
  VT_String wake(name);

  bool ok = true;
  auto readF = [&](float& v) { ok = ok && ReadFloat(&v, 1, file) == 1; };
  auto readD = [&](double& v) { ok = ok && ReadDouble(&v, 1, file) == 1; };
  auto readI = [&](std::int32_t& v) { ok = ok && ReadInt(&v, 1, file) == 1; };
  readF(decay);
  readF(step);
  readF(vGain);
  readF(hGain);
  readF(kDist);
  // Files before version 2004 stored the static mode as a bool, mapped here to 1 or 0.
  if (version < 2004) {
    bool b = false;
    ok = ok && ReadBool(&b, 1, file) == 1;
    mode = b ? 1 : 0;
  } else {
    readI(mode);
  }
  readF(sDist);
  // The thresholds match the order Save writes in. Example: a version 55 file holds the mass and
  // auxValue, but drag and lift keep their current values.
  if (version >= 51) readD(massValue);
  if (version >= 55) readF(aux);
  if (version >= 56) {
    readD(drag);
    readI(lift);
  }
  if (version >= 2000) {
    for (double& v : initF) readD(v);
    for (double& v : initT) readD(v);
  }
  if (version >= 2003) readI(act);
  if (version >= 2007) readF(aux2);
  // The wake id is read only from version 2015 on, and only if the reads before it succeeded.
  if (ok && version >= 2015) {
    FileStreamRaw raw(file);
    std::uint32_t length = 0;
    // Wave name ids are 256-byte fields: a longer id is no id of a wave.
    ok = raw.readValue(length) && length >= 1 && length <= 256;
    char bytes[256];
    // The id must end in its only NUL byte. Example: "abc" is accepted only as length 4 with the
    // NUL last. An embedded NUL makes strlen shorter and fails the check.
    ok = ok && raw.read(bytes, length) && bytes[length - 1] == '\0' && std::strlen(bytes) == length - 1;
    if (ok) wake = VT_String(bytes);
  }
  if (!ok) return false;
  // A waveStep that is no positive length would make the sampler loop without end.
  if (!(std::isfinite(step) && step > 0.0f)) return false;

  wetDecay = decay;
  waveStep = step;
  verticalGain = vGain;
  horizontalGain = hGain;
  kDistance = kDist;
  staticMode = mode;
  staticDistance = sDist;
  // A stored mass that is no positive number of kilograms is not taken: it
  // would hold every force at zero through the acceleration limit.
  if (version >= 51 && std::isfinite(massValue) && massValue > 0.0) {
    mass = massValue;
    massGiven = true;
  }
  auxValue = aux;
  dragCoefficient = drag;
  constantLift = lift;
  for (int k = 0; k < 3; ++k) {
    initialForce[k] = initF[k];
    initialTorque[k] = initT[k];
  }
  active = act;
  auxValue2 = aux2;
  wakeId = wake;
  return true;
}
