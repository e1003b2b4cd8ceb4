#include "swcore/waves/SpringsWave.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

// Heights enter the mean's exact sum in units of 2⁻⁶⁴ m; a height beyond
// ±2³⁶ m is held at that bound, so up to 2²⁷ vertices sum without overflow
// (beyond that the sum wraps: a wrong mean, never undefined arithmetic).
constexpr double kMeanUnitsPerMetre = 18446744073709551616.0;  // 2^64
constexpr double kMeanHeightLimit = 68719476736.0;             // 2^36

// trunc(y·2⁶⁴) for |y| ≤ 2³⁶ is gathered from three 64-bit truncations
// instead of one 128-bit conversion (a library call per vertex):
// y = w + f with w = trunc(y), then f·2³² = m + g with m = trunc(f·2³²), then
// trunc(g·2³²) = l. Every subtraction and power-of-two product is exact and
// each remainder has y's sign, so w·2⁶⁴ + m·2³² + l is exactly the truncation
// of y·2⁶⁴.
//
// A range sums w, m and l apart in 64 bits: once shifted by 64 bits only
// Σw modulo 2⁶⁴ counts, and |m|, |l| < 2³² over fewer than 2³¹ vertices sum
// exactly, so the total is the wrapping 128-bit sum of the vertices' terms.
__extension__ typedef unsigned __int128 MeanAddend;
struct MeanShare {
  std::uint64_t whole = 0, middle = 0, low = 0;  // wrapping sums of the signed parts

  void add(double y) {
    constexpr double kHalfUnits = 4294967296.0;  // 2^32
    const auto w = static_cast<std::int64_t>(y);
    const double f = (y - static_cast<double>(w)) * kHalfUnits;
    const auto m = static_cast<std::int64_t>(f);
    const auto l = static_cast<std::int64_t>((f - static_cast<double>(m)) * kHalfUnits);
    whole += static_cast<std::uint64_t>(w);
    middle += static_cast<std::uint64_t>(m);
    low += static_cast<std::uint64_t>(l);
  }
  MeanAddend total() const {
    return (static_cast<MeanAddend>(whole) << 64) +
           (static_cast<MeanAddend>(static_cast<std::int64_t>(middle)) << 32) +
           static_cast<MeanAddend>(static_cast<std::int64_t>(low));
  }
};

// How many records ahead Integra asks for the line it will write.
constexpr int kRecordsAhead = 16;

// |mean − previous mean| at or below this is a surface at rest.
constexpr double kRestTolerance = 2.220446049250313e-16;
// A ripple may cross this fraction of a polygon side per step.
constexpr double kStepFraction = 0.3;
// Damping given to a wave on its first attachment.
constexpr double kDefaultDamping = 0.1;

}  // namespace

const VT_MetaClass& SpringsWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1000ull, "SpringsWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new SpringsWave(); }};
  return meta;
}

SpringsWave::SpringsWave() : SpringsWave(W_WAVE) {}

SpringsWave::SpringsWave(char creationMode) : Wave(creationMode) {
  setMetaClass(staticMetaClass());
  type = TYPE_SPRINGS;
  typeFlag.set(___WaveTypeFlags::SPRINGS);
}

const VT_String& SpringsWave::getTypeName() const {
  static const VT_String name("Springs");
  return name;
}

double SpringsWave::springConstant(double velocity, double side) {
  if (!(side > 0.0)) return 0.0;
  const double perSide = velocity / side;
  return perSide * perSide;
}

void SpringsWave::setWaveSurface(WaveSurface* s) {
  surface = s;
  Wave::resetWaveSurface();
  dropArrays();
  if (surface == nullptr || Mdl_Spring_MaxAmp > 0.0) return;
  // First attachment: ripples travel half a polygon side per frame.
  const double side = surface->mesh.poligonSide;
  Mdl_Spring_MaxAmp = side;
  // Without a frame rate (sw_Init not run) the surface's frame time is 0 and
  // the speed would be infinite: such a wave starts still.
  const double frameTime = surface->invRateD;
  Mdl_Pert_Velocity = frameTime > 0.0 && std::isfinite(frameTime) ? side / frameTime * 0.5 : 0.0;
  springK = springConstant(Mdl_Pert_Velocity, side);
  Mdl_Spring_K_Damping = kDefaultDamping;
}

void SpringsWave::resetWaveSurface() {
  Wave::resetWaveSurface();
  dropArrays();
  if (surface != nullptr) springK = springConstant(Mdl_Pert_Velocity, surface->mesh.poligonSide);
}

void SpringsWave::setPertVelocity(double v) {
  Mdl_Pert_Velocity = v;
  if (surface != nullptr) springK = springConstant(v, surface->mesh.poligonSide);
}

void SpringsWave::preIntegra(const double&) {
  std::lock_guard lock(meanLock);
  prevMeanHeight = meanHeight;
  meanHeight = 0.0;
  meanSum = 0;
}

// --- The working arrays -------------------------------------------------------------------

void SpringsWave::dropArrays() {
  std::vector<double>().swap(heights);
  std::vector<double>().swap(verticalVelocities);
  std::vector<double>().swap(accelerations);
  arraysSerial.store(0, std::memory_order_relaxed);
  accelsSerial.store(0, std::memory_order_relaxed);
}

void SpringsWave::refreshVerticalState() {
  const std::uint32_t n = curDeform.size();
  if (heights.size() != n) {
    heights.assign(n, 0.0);
    verticalVelocities.assign(n, 0.0);
    accelerations.assign(n, 0.0);
    arraysSerial.store(0, std::memory_order_relaxed);
  }
  const std::uint64_t serial = getRecordsSerial();
  if (arraysSerial.load(std::memory_order_relaxed) == serial) return;
  const sw::VertexDeformation* records = curDeform.data();
  for (std::uint32_t i = 0; i < n; ++i) {
    heights[i] = records[i].displacement.y;
    verticalVelocities[i] = records[i].velocity.y;
    accelerations[i] = records[i].scratch;
  }
  arraysSerial.store(serial, std::memory_order_relaxed);
}

void SpringsWave::writeVertical(std::uint32_t i, double y, double vy) {
  if (i >= curDeform.size()) return;
  curDeform[i].displacement.y = y;
  curDeform[i].velocity.y = vy;
  if (arraysCurrent()) {
    heights[i] = y;
    verticalVelocities[i] = vy;
  }
}

void SpringsWave::writeHeight(std::uint32_t i, double y) {
  if (i >= curDeform.size()) return;
  curDeform[i].displacement.y = y;
  if (arraysCurrent()) heights[i] = y;
}

// --- The passes ---------------------------------------------------------------------------

void SpringsWave::CalculateAccels(int first, int last) {
  if (!clipToMesh(first, last)) return;
  const SWMalla& mesh = surface->mesh;
  const sw::SWMallaVertexTables* tables = mesh.currentVertexTables();
  const bool tablesFit = tables != nullptr && tables->vertexCount == curDeform.size();
  if (tablesFit && arraysCurrent()) {
    // Every range sees the same serial: nothing writes the records during the pass.
    accelsSerial.store(arraysSerial.load(std::memory_order_relaxed), std::memory_order_relaxed);
    calculateAccelsFromArrays(*tables, first, last);
    return;
  }
  // This pass writes the records alone: the arrays no longer hold them.
  arraysSerial.store(0, std::memory_order_relaxed);
  accelsSerial.store(0, std::memory_order_relaxed);
  if (!tablesFit) {
    calculateAccelsFromVertices(first, last);
    return;
  }
  const double dt = surface->dt;
  const double stateFactor = mesh.vrtxStateFactor;
  const bool everyVertexTakesPart = stateFactor != 0.0;
  const double damping = Mdl_Spring_K_Damping;
  const double k = springK;
  const unsigned char* state = tables->state.data();
  const double* depthFactor = tables->depthFactor.data();
  const std::uint32_t* start = tables->neighbourStart.data();
  const std::uint32_t* neighbour = tables->neighbour.data();
  sw::VertexDeformation* records = curDeform.data();
  for (int i = first; i < last; ++i) {
    if (!everyVertexTakesPart && state[i] != sw::VertexSw::FREE) continue;
    sw::VertexDeformation& record = records[i];
    const double y = record.displacement.y;
    const double vy = record.velocity.y;
    const double kappa = depthFactor[i] * k;
    const double freeDamping = vy * damping;
    const double heldDamping = vy * stateFactor;
    double a = 0.0;
    for (std::uint32_t n = start[i], end = start[i + 1]; n < end; ++n) {
      const std::uint32_t slot = neighbour[n];
      a += (records[slot].displacement.y - y) * kappa -
           (state[slot] == sw::VertexSw::FREE ? freeDamping : heldDamping);
    }
    record.scratch = a;
    record.velocity.y = vy + dt * a;
  }
}

void SpringsWave::calculateAccelsFromArrays(const sw::SWMallaVertexTables& tables, int first, int last) {
  const SWMalla& mesh = surface->mesh;
  const double dt = surface->dt;
  const double stateFactor = mesh.vrtxStateFactor;
  const bool everyVertexTakesPart = stateFactor != 0.0;
  const double damping = Mdl_Spring_K_Damping;
  const double k = springK;
  const unsigned char* state = tables.state.data();
  const double* depthFactor = tables.depthFactor.data();
  const std::uint32_t* start = tables.neighbourStart.data();
  const std::uint32_t* neighbour = tables.neighbour.data();
  // Neighbours' heights are read, never written, in this pass; each range
  // writes vy and a of its own vertices.
  const double* height = heights.data();
  double* velocity = verticalVelocities.data();
  double* acceleration = accelerations.data();
  for (int i = first; i < last; ++i) {
    if (!everyVertexTakesPart && state[i] != sw::VertexSw::FREE) continue;
    const double y = height[i];
    const double vy = velocity[i];
    const double kappa = depthFactor[i] * k;
    const double freeDamping = vy * damping;
    const double heldDamping = vy * stateFactor;
    double a = 0.0;
    for (std::uint32_t n = start[i], end = start[i + 1]; n < end; ++n) {
      const std::uint32_t slot = neighbour[n];
      a += (height[slot] - y) * kappa - (state[slot] == sw::VertexSw::FREE ? freeDamping : heldDamping);
    }
    acceleration[i] = a;
    velocity[i] = vy + dt * a;
  }
}

void SpringsWave::calculateAccelsFromVertices(int first, int last) {
  const SWMalla& mesh = surface->mesh;
  const double dt = surface->dt;
  const double stateFactor = mesh.vrtxStateFactor;
  const bool everyVertexTakesPart = stateFactor != 0.0;
  const double damping = Mdl_Spring_K_Damping;
  const sw::VertexSw* vertices = mesh.vertices.data();
  sw::VertexDeformation* records = curDeform.data();
  // Neighbours are located by their place in the vertex array; one outside
  // the records (a table that does not describe this mesh) is skipped.
  const auto recordCount = static_cast<std::uintptr_t>(curDeform.size());
  for (int i = first; i < last; ++i) {
    const sw::VertexSw& v = vertices[i];
    if (!everyVertexTakesPart && v.state != sw::VertexSw::FREE) continue;
    sw::VertexDeformation& record = records[i];
    const double y = record.displacement.y;
    const double vy = record.velocity.y;
    const double kappa = v.depthFactor * springK;
    const double freeDamping = vy * damping;
    const double heldDamping = vy * stateFactor;
    double a = 0.0;
    sw::VertexSw* const* neighbours = v.neighbors.data();
    const unsigned count = v.numNeighbors < v.neighbors.size() ? v.numNeighbors : v.neighbors.size();
    for (unsigned n = 0; n < count; ++n) {
      const sw::VertexSw* neighbour = neighbours[n];
      const auto slot = static_cast<std::uintptr_t>(neighbour - vertices);
      if (slot >= recordCount) continue;
      a += (records[slot].displacement.y - y) * kappa -
           (neighbour->state == sw::VertexSw::FREE ? freeDamping : heldDamping);
    }
    record.scratch = a;
    record.velocity.y = vy + dt * a;
  }
}

void SpringsWave::Integra(double, int first, int last) {
  if (!clipToMesh(first, last)) return;
  const SWMalla& mesh = surface->mesh;
  const double dt = surface->dt;
  const double halfSide = mesh.poligonSide * 0.5;
  const bool everyVertexTakesPart = mesh.vrtxStateFactor != 0.0;
  // The state of each vertex: from the compact table when it is current,
  // else from the vertex records.
  const sw::SWMallaVertexTables* tables = mesh.currentVertexTables();
  const unsigned char* state = tables != nullptr ? tables->state.data() : nullptr;
  const sw::VertexSw* vertices = mesh.vertices.data();
  sw::VertexDeformation* records = curDeform.data();
  MeanShare rangeSum;
  const std::uint64_t accels = accelsSerial.load(std::memory_order_relaxed);
  if (accels != 0 && accels == arraysSerial.load(std::memory_order_relaxed) && arraysCurrent()) {
    // CalculateAccels ran on the arrays: the new vy and a are there, and the
    // records receive y, vy and a here.
    double* height = heights.data();
    double* velocity = verticalVelocities.data();
    double* acceleration = accelerations.data();
    auto integrate = [&](auto takesPart) {
      for (int i = first; i < last; ++i) {
        // The records are written, not read: their lines are asked for
        // ahead, for writing.
        if (i + kRecordsAhead < last) __builtin_prefetch(records + i + kRecordsAhead, 1);
        sw::VertexDeformation& record = records[i];
        if (!takesPart(i)) {
          height[i] = velocity[i] = acceleration[i] = 0.0;
          record.displacement.y = 0.0;
          record.velocity.y = 0.0;
          record.scratch = 0.0;
          continue;
        }
        const double vy = velocity[i];
        double step = vy * dt;
        if (step > halfSide) step = halfSide;
        if (step < -halfSide) step = -halfSide;
        const double y = height[i] + step;
        height[i] = y;
        record.displacement.y = y;
        record.velocity.y = vy;
        record.scratch = acceleration[i];
        double held = y;
        if (y > kMeanHeightLimit) held = kMeanHeightLimit;
        if (y < -kMeanHeightLimit) held = -kMeanHeightLimit;
        if (y == y) rangeSum.add(held);
      }
    };
    if (everyVertexTakesPart)
      integrate([](int) { return true; });
    else if (state != nullptr)
      integrate([state](int i) { return state[i] == sw::VertexSw::FREE; });
    else
      integrate([vertices](int i) { return vertices[i].state == sw::VertexSw::FREE; });
    addToMean(rangeSum.total());
    return;
  }
  // The records alone: the arrays no longer hold them.
  arraysSerial.store(0, std::memory_order_relaxed);
  for (int i = first; i < last; ++i) {
    sw::VertexDeformation& record = records[i];
    if (!everyVertexTakesPart && (state != nullptr ? state[i] : vertices[i].state) != sw::VertexSw::FREE) {
      record.displacement.y = 0.0;
      record.velocity.y = 0.0;
      record.scratch = 0.0;
      continue;
    }
    double step = record.velocity.y * dt;
    if (step > halfSide) step = halfSide;
    if (step < -halfSide) step = -halfSide;
    const double y = record.displacement.y + step;
    record.displacement.y = y;
    // The mean's share: the height in whole units of 2⁻⁶⁴ m (NaN adds nothing).
    double held = y;
    if (y > kMeanHeightLimit) held = kMeanHeightLimit;
    if (y < -kMeanHeightLimit) held = -kMeanHeightLimit;
    if (y == y) rangeSum.add(held);
  }
  addToMean(rangeSum.total());
}

void SpringsWave::addToMean(MeanSum rangeSum) {
  const int vertexCount = surface->mesh.numVrtx;
  std::lock_guard lock(meanLock);
  meanSum += rangeSum;
  meanHeight = static_cast<double>(static_cast<SignedMeanSum>(meanSum)) / kMeanUnitsPerMetre / vertexCount;
}

float SpringsWave::getIntegrationTime() {
  if (std::fabs(meanHeight - prevMeanHeight) <= kRestTolerance) return std::numeric_limits<float>::max();
  if (surface == nullptr) return std::numeric_limits<float>::max();
  return static_cast<float>(surface->mesh.poligonSide / Mdl_Pert_Velocity * kStepFraction);
}

void SpringsWave::DynFilter(double& dt) const {
  if (surface == nullptr) return;
  // The fastest ripple over the mesh's vertices; every vertex has the same.
  const double fastest = surface->mesh.numVrtx > 0 ? Mdl_Pert_Velocity : -99999.0;
  const double crossing = kStepFraction * surface->mesh.poligonSide;
  if (fastest * dt > crossing) dt = crossing / fastest;
}

BoundFields SpringsWave::boundFields() const {
  return {{kParamMaxAmp, &Mdl_Spring_MaxAmp}, {kParamPertVelocity, &Mdl_Pert_Velocity},
          {kParamDamping, &Mdl_Spring_K_Damping}};
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope, in every version: `Mdl_Spring_MaxAmp`,
// `Mdl_Pert_Velocity`, `springK` and `Mdl_Spring_K_Damping` as doubles. The
// animation records of the bound fields follow from 2022 on, except in a
// `W_DAE` wave's record.

void SpringsWave::commitFields(StreamFields&& f) {
  Mdl_Spring_MaxAmp = f.maxAmp;
  Mdl_Pert_Velocity = f.pertVelocity;
  springK = f.springK;
  Mdl_Spring_K_Damping = f.damping;
}

template <typename Stream>
bool SpringsWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool SpringsWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool SpringsWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool SpringsWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool SpringsWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool SpringsWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool SpringsWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool SpringsWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
