/*
 * Runs the control-points wave. It keeps a singly linked list of `CP` nodes that the wave owns,
 * snaps each node to its nearest mesh vertex, and drives those vertices with a vertical sine
 * oscillation. Deleting a node also deletes the chain behind it, so every removal unlinks the node
 * and clears its `next` first. Attaching or resetting the surface re-snaps the points.
 * `updateWave` prunes inactive points and writes height and velocity each step. In the stream
 * code, `streamTail` checks every stored vertex against the mesh before `commitFields` uses it as
 * an index.
 */
#include "swcore/waves/CntrlPntsWave.h"

#include <cmath>
#include <cstdio>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKindStream.h"

// --- CP --------------------------------------------------------------------------------

CP::~CP() {
  CP* behind = next;
  next = nullptr;
  while (behind != nullptr) {
    CP* after = behind->next;
    // Clearing `next` before the delete stops that node's destructor from walking the rest of the
    // chain, which this loop is already freeing.
    behind->next = nullptr;
    delete behind;
    behind = after;
  }
}

void CP::Print(char* dst) const {
  int written = std::sprintf(dst, "Control Points");
  // `sprintf` returns the characters it wrote, without the terminator, so `written` is the offset
  // of the next append. "Control Points" is 14 characters, so a point on vertex 7 writes "\n7" at
  // offset 14, bringing `written` to 16.
  for (const CP* p = next; p != nullptr; p = p->next) written += std::sprintf(dst + written, "\n%d", p->vertex);
}

namespace vantor {
namespace {
constexpr double kTwoPi = 6.283185307179586;
// A first attachment is recognised by the frequency still at its default.
constexpr double kUnsetFrequency = -1.0;
}  // namespace

const VT_MetaClass& CntrlPntsWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1001ull, "CntrlPntsWave", 1, &SpringsWave::staticMetaClass(),
                                 []() -> VT_Class* { return new CntrlPntsWave(); }};
  return meta;
}

CntrlPntsWave::CntrlPntsWave() : SpringsWave(W_WAVE) {
  setMetaClass(staticMetaClass());
  type = TYPE_CONTROL_POINTS;
  typeFlag.set(___WaveTypeFlags::CONTROL_POINTS);
}

CntrlPntsWave::~CntrlPntsWave() { delete points; }

const VT_String& CntrlPntsWave::getTypeName() const {
  static const VT_String name("ControlPoints");
  return name;
}

void CntrlPntsWave::setWaveSurface(WaveSurface* s) {
  SpringsWave::setWaveSurface(s);
  // Only the exact default −1 counts as a first attachment; any other frequency leaves both values
  // as they are.
  if (surface != nullptr && frequency == kUnsetFrequency) {
    frequency = 1.0;
    amplitude = surface->mesh.poligonSide;
  }
  UpdateCP();
}

void CntrlPntsWave::resetWaveSurface() {
  SpringsWave::resetWaveSurface();
  UpdateCP();
}

// --- The point list ----------------------------------------------------------------------

void CntrlPntsWave::AddCP(CP* p) {
  if (p == nullptr) return;
  // Walking a pointer to the link, not to the node, handles an empty list and a non-empty one
  // alike.
  CP** end = &points;
  while (*end != nullptr) end = &(*end)->next;
  *end = p;
  // The whole chain behind `p` is appended, so each of its nodes is counted.
  for (const CP* q = p; q != nullptr; q = q->next) ++numPoints;
}

void CntrlPntsWave::removePoint(CP* p) {
  for (CP** link = &points; *link != nullptr; link = &(*link)->next) {
    if (*link != p) continue;
    *link = p->next;
    // With `next` cleared, deleting `p` frees that node alone and leaves its successors in the
    // list.
    p->next = nullptr;
    delete p;
    --numPoints;
    return;
  }
}

void CntrlPntsWave::DelCP(int v) {
  for (CP* p = points; p != nullptr; p = p->next) {
    if (p->vertex == v) {
      removePoint(p);
      return;
    }
  }
}

void CntrlPntsWave::DelAllCP() {
  delete points;
  points = nullptr;
  numPoints = 0;
}

void CntrlPntsWave::UpdateCP() {
  if (surface == nullptr) return;
  const SWMalla& mesh = surface->mesh;
  CP* p = points;
  while (p != nullptr) {
    // Saved first because `removePoint` may delete `p`.
    CP* following = p->next;
    const int nearest = mesh.GetNearestPoint(Vector3<double>(p->pos));
    // A negative index or one past `numVrtx` names no vertex, so the point is dropped.
    if (nearest < 0 || nearest >= mesh.numVrtx) {
      removePoint(p);
    } else {
      p->vertex = nearest;
      p->pos = Vector3<float>(mesh.vertices[static_cast<std::uint32_t>(nearest)].position);
    }
    p = following;
  }
}

void CntrlPntsWave::updateWave() {
  if (numPoints == 0 || surface == nullptr) return;
  if ((hostFlags & 1u) != 0) {
    CP* p = points;
    while (p != nullptr) {
      CP* following = p->next;
      if (!p->active) removePoint(p);
      p = following;
    }
  }
  const double now = surface->time;
  // At or before the start time no vertex is written.
  if (now <= startTime) return;
  const double phase = (now - startTime) * frequency;
  // With frequency 1 and 5 cycles, 5.5 s after the start the phase is 5.5 > 5, so every point is
  // marked inactive; a step with bit 0 of `hostFlags` set then deletes them.
  if (phase > cycles) {
    for (CP* p = points; p != nullptr; p = p->next) p->active = false;
    return;
  }
  const double x = kTwoPi * phase;
  const double height = amplitude * std::sin(x);
  // The time derivative of the height. At phase 0.25 the height is the full amplitude and the
  // velocity is 0.
  const double velocity = frequency * amplitude * kTwoPi * std::cos(x);
  const std::int64_t vertexCount =
      curDeform.size() < surface->mesh.vertices.size() ? curDeform.size() : surface->mesh.vertices.size();
  for (const CP* p = points; p != nullptr; p = p->next) {
    if (p->vertex < 0 || p->vertex >= vertexCount) continue;
    writeVertical(static_cast<std::uint32_t>(p->vertex), height, velocity);
  }
}

// --- Stream ----------------------------------------------------------------------------
//
// After the springs record (envelope, four doubles, animation records):
// `frequency`, `amplitude`, `startTime` (doubles), `cycles`, `numPoints`
// (int32), then each point's vertex (int32) and value (double). The same in
// every version.

CntrlPntsWave::StreamFields CntrlPntsWave::currentFields() const {
  StreamFields f{SpringsWave::currentFields(), frequency, amplitude, startTime, cycles, {}};
  // A negative count would wrap to a huge size, so it reserves nothing instead.
  f.stored.reserve(static_cast<std::size_t>(numPoints > 0 ? numPoints : 0));
  for (const CP* p = points; p != nullptr; p = p->next) f.stored.push_back({p->vertex, p->value});
  return f;
}

template <typename Io>
bool CntrlPntsWave::streamFields(Io& io, StreamFields& f) const {
  return SpringsWave::streamFields(io, f.springs);
}

template <typename Io>
bool CntrlPntsWave::streamTail(Io& io, StreamFields& f) const {
  // When writing, the count is the list's size; when reading, `io` overwrites it.
  std::int32_t count = static_cast<std::int32_t>(f.stored.size());
  if (!io(f.frequency, f.amplitude, f.startTime, f.cycles, count)) return false;
  if (!io.reading()) {
    for (StoredPoint& point : f.stored)
      if (!io(point.vertex, point.value)) return false;
    return true;
  }
  if (count < 0) return io.refuse();
  // The points are read one by one, never sized by the count: a count larger
  // than the record ends short and is refused.
  const std::int64_t vertexCount = surface != nullptr ? surface->mesh.numVrtx : 0;
  f.stored.clear();
  for (std::int32_t n = 0; n < count; ++n) {
    StoredPoint point{};
    if (!io(point.vertex, point.value)) return false;
    // With no surface `vertexCount` is 0, so any stored point is refused. This check is what lets
    // `commitFields` index the mesh unchecked.
    if (point.vertex < 0 || point.vertex >= vertexCount) return io.refuse();
    f.stored.push_back(point);
  }
  return true;
}

void CntrlPntsWave::commitFields(StreamFields&& f) {
  SpringsWave::commitFields(std::move(f.springs));
  frequency = f.frequency;
  amplitude = f.amplitude;
  startTime = f.startTime;
  cycles = f.cycles;
  // Stored points stand on their vertex, active; they are appended.
  for (const StoredPoint& stored : f.stored) {
    CP* p = new CP();
    p->vertex = stored.vertex;
    p->value = stored.value;
    // Relies on the vertex bound checked in `streamTail` against the same surface.
    p->pos = Vector3<float>(surface->mesh.vertices[static_cast<std::uint32_t>(stored.vertex)].position);
    p->active = true;
    AddCP(p);
  }
}

template <typename Stream>
bool CntrlPntsWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool CntrlPntsWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool CntrlPntsWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool CntrlPntsWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

// Explicit instantiations, so the templates defined here link for both stream types.
template bool CntrlPntsWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool CntrlPntsWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool CntrlPntsWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool CntrlPntsWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
