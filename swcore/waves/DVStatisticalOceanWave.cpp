#include "swcore/waves/DVStatisticalOceanWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/BoundFieldRecords.h"

namespace vantor {
namespace {

// File versions that changed the ocean record.
constexpr std::int32_t kVersionOceanPatch = 2014;      // patch size, small-wave length, opposite factor stored
constexpr std::int32_t kVersionOceanAnimation = 2022;  // animation records follow
constexpr std::int32_t kVersionOceanSeed = 2026;       // seed stored last

constexpr float kDegToRad = 0.017453292f;

// A rest position maps to a cell index of at most the tile size; anything
// beyond this is not a position on the tile (a NaN, a stale box).
constexpr double kLargestCellIndex = 1.0e9;

constexpr int kPrefetchAhead = 8;

int wrapCell(std::int64_t index, int count) {
  if (index < 0) index = -index;
  return index < count ? int(index) : int(index % count);
}

bool positiveLength(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

const VT_MetaClass& DVStatisticalOceanWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1008ull, "DVStatisticalOceanWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new DVStatisticalOceanWave(); }};
  return meta;
}

DVStatisticalOceanWave::DVStatisticalOceanWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  typeFlag.set(___WaveTypeFlags::OCEAN);
  type = TYPE_OCEAN;
  init();
}

DVStatisticalOceanWave::~DVStatisticalOceanWave() {
  AniVarPool& pool = lookupAniVarPool();
  for (const float* field : {&heightScale, &depth, &windSpeed, &windDirection, &oppositeFactor, &choppyFactor}) {
    if (ANIFloatBase* var = pool.findVariable(field)) pool.unregisterVariable(var);
  }
}

const VT_String& DVStatisticalOceanWave::getTypeName() const {
  static const VT_String name("OceanStatisticalSpectrum");
  return name;
}

bool DVStatisticalOceanWave::setResolutionPower(std::int32_t power) {
  if (power < 0 || power > kMaxResolutionPower) return false;
  resolutionPower = power;
  return true;
}

void DVStatisticalOceanWave::init() {
  // A power outside the range would size an empty or an absurdly large
  // tile; the tile in use stays.
  if (resolutionPower < 0 || resolutionPower > kMaxResolutionPower) return;
  // The old tile goes first: two large tiles need not live at once.
  oceanTile.reset();
  float size = 1.0f, square = 2.0f;
  for (std::int32_t power = resolutionPower; power > 0; power >>= 1) {
    if (power & 1) size *= square;
    square *= square;
  }
  const int cells = int(size);
  oceanTile = std::make_unique<StatisticalOceanSurface_OwnFFT>(
      cells, cells, windSpeed, windDirection * kDegToRad, spectrumAmplitude, oppositeFactor, directionalExponent,
      smallWaveLength, patchSize, patchSize, depth, seed);
  oceanTile->activeChoppyness(choppy);
  oceanTile->setChoppyFactor(choppyFactor);
}

void DVStatisticalOceanWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  if (surface == nullptr) return;
  preIntegra(surface->time);
  Integra_Wave_StatSpectrum(surface->time, 0, surface->mesh.numVrtx);
}

void DVStatisticalOceanWave::preIntegra(const double& time) {
  if (!oceanTile) return;
  oceanTile->setWorkerCount(lookupWorkspace().nThreads);
  oceanTile->prepareUpdate(float(time), heightScale);
  oceanTile->update();
}

void DVStatisticalOceanWave::Integra(double time, int first, int last) { Integra_Wave_StatSpectrum(time, first, last); }

void DVStatisticalOceanWave::Integra_Wave_StatSpectrum(double, int first, int last) {
  if (surface == nullptr) return;
  const SWMalla& mesh = surface->mesh;
  const auto vertexCount = static_cast<int>(std::min<std::uint32_t>(
      {curDeform.size(), mesh.vertices.size(), static_cast<std::uint32_t>(std::max(mesh.numVrtx, 0))}));
  first = std::max(first, 0);
  last = std::min(last, vertexCount);
  if (first >= last) return;
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();

  const StatisticalOceanSurface_OwnFFT* tile = oceanTile.get();
  if (tile == nullptr || !tile->isValid()) {
    for (int v = first; v < last; ++v) records[v].displacement = {};
    return;
  }
  const int M = tile->getM(), N = tile->getN();
  const float* heights = tile->getHeights().data();
  const bool displaced = tile->hasDisplacements();
  const float* dispX = tile->getDispX().data();
  const float* dispZ = tile->getDispZ().data();

  // The rest box spans the tile once. An axis along which the box is flat
  // (or not a box at all) maps every vertex to the tile's first row or column.
  const Box3<double>& box = mesh.initLocBBox;
  const double width = box.max.x - box.min.x;
  const double length = box.max.z - box.min.z;
  const bool spreadX = std::isfinite(width) && width > 0.0;
  const bool spreadZ = std::isfinite(length) && length > 0.0;

  for (int v = first; v < last; ++v) {
    // Vertices are 216 bytes apart and each read touches a new cache line:
    // ask for the one a few vertices ahead.
    if (v + kPrefetchAhead < last) __builtin_prefetch(&vertices[v + kPrefetchAhead].initPos);
    const Vector3<double>& rest = vertices[v].initPos;
    const double u = spreadX ? (rest.x - box.min.x) / width * M : 0.0;
    const double w = spreadZ ? (rest.z - box.min.z) / length * N : 0.0;
    if (!(std::fabs(u) < kLargestCellIndex && std::fabs(w) < kLargestCellIndex)) {
      records[v].displacement = {};
      continue;
    }
    const auto i0 = static_cast<std::int64_t>(u);
    const auto j0 = static_cast<std::int64_t>(w);
    const float fu = float(u - double(i0)), fw = float(w - double(j0));
    const std::size_t row0 = std::size_t(wrapCell(i0, M)) * std::size_t(N);
    const std::size_t row1 = std::size_t(wrapCell(i0 + 1, M)) * std::size_t(N);
    const std::size_t c00 = row0 + wrapCell(j0, N), c10 = row1 + wrapCell(j0, N);
    const std::size_t c01 = row0 + wrapCell(j0 + 1, N), c11 = row1 + wrapCell(j0 + 1, N);
    const auto bilinear = [&](const float* f) {
      return ((1.0f - fu) * f[c00] + fu * f[c10]) * (1.0f - fw) + ((1.0f - fu) * f[c01] + fu * f[c11]) * fw;
    };
    const float height = bilinear(heights);
    const float dx = displaced ? bilinear(dispX) : 0.0f;
    const float dz = displaced ? bilinear(dispZ) : 0.0f;
    records[v].displacement = {dx, height, dz};
  }
}

void DVStatisticalOceanWave::setUsrParamBlock(ParamBlock* block) {
  Wave::setUsrParamBlock(block);
  AniVarPool& pool = lookupAniVarPool();
  pool.registerVariable(this, block, kParamHeightScale, &heightScale, 0);
  pool.registerVariable(this, block, kParamDepth, &depth, 0);
  pool.registerVariable(this, block, kParamWindSpeed, &windSpeed, 0);
  pool.registerVariable(this, block, kParamWindDirection, &windDirection, 0);
  pool.registerVariable(this, block, kParamOppositeFactor, &oppositeFactor, 0);
  pool.registerVariable(this, block, kParamChoppyFactor, &choppyFactor, 0);
}

// --- Stream ----------------------------------------------------------------------------

template <typename Stream>
bool DVStatisticalOceanWave::writeToT(Stream& stream) const {
  bool ok = Wave::writeToT(stream);
  const unsigned char hasTile = oceanTile ? 1 : 0;
  ok = stream.writeValue(hasTile) && ok;
  if (hasTile) {
    const unsigned char choppyByte = choppy ? 1 : 0;
    ok = stream.writeValue(resolutionPower) && ok;
    for (const float value : {depth, windSpeed, windDirection, choppyFactor}) ok = stream.writeValue(value) && ok;
    ok = stream.writeValue(choppyByte) && ok;
    for (const float value : {heightScale, patchSize, smallWaveLength, oppositeFactor})
      ok = stream.writeValue(value) && ok;
  }
  const void* const fields[] = {&heightScale, &depth, &windSpeed, &windDirection, &oppositeFactor, &choppyFactor};
  ok = writeBoundFieldRecords(stream, fields) && ok;
  return stream.writeValue(seed) && ok;
}

template <typename Stream>
bool DVStatisticalOceanWave::readFromT(Stream& stream) {
  const auto refuse = [&stream] {
    stream.setFailed();
    return false;
  };
  const std::int32_t version = lookupWorkspace().fileVersion;
  WaveEnvelope envelope;
  if (!readEnvelopeT(stream, envelope)) return refuse();

  unsigned char hasTile = 0;
  if (!stream.readValue(hasTile)) return refuse();
  std::int32_t newPower = resolutionPower;
  float newDepth = depth, newWindSpeed = windSpeed, newWindDirection = windDirection,
        newChoppyFactor = choppyFactor, newHeightScale = heightScale, newPatchSize = patchSize,
        newSmallWaveLength = smallWaveLength, newOppositeFactor = oppositeFactor;
  bool newChoppy = choppy;
  if (hasTile != 0) {
    unsigned char choppyByte = 0;
    if (!stream.readValue(newPower) || !stream.readValue(newDepth) || !stream.readValue(newWindSpeed) ||
        !stream.readValue(newWindDirection) || !stream.readValue(newChoppyFactor) || !stream.readValue(choppyByte) ||
        !stream.readValue(newHeightScale))
      return refuse();
    newChoppy = choppyByte != 0;
    if (version >= kVersionOceanPatch) {
      if (!stream.readValue(newPatchSize) || !stream.readValue(newSmallWaveLength) ||
          !stream.readValue(newOppositeFactor))
        return refuse();
    } else {
      newOppositeFactor = 0.5f;
    }
    // The stored power and patch size size the tile that init builds.
    if (newPower < 0 || newPower > kMaxResolutionPower || !positiveLength(newPatchSize)) return refuse();
  }

  const void* const fields[] = {&heightScale, &depth, &windSpeed, &windDirection, &oppositeFactor, &choppyFactor};
  StagedFieldRecords<6> animations;
  if (version >= kVersionOceanAnimation && !animations.read(stream, fields)) return refuse();
  std::int32_t newSeed = seed;
  if (version >= kVersionOceanSeed && !stream.readValue(newSeed)) return refuse();

  applyEnvelope(std::move(envelope));
  if (hasTile != 0) {
    resolutionPower = newPower;
    depth = newDepth;
    windSpeed = newWindSpeed;
    windDirection = newWindDirection;
    choppyFactor = newChoppyFactor;
    choppy = newChoppy;
    heightScale = newHeightScale;
    patchSize = newPatchSize;
    smallWaveLength = newSmallWaveLength;
    oppositeFactor = newOppositeFactor;
    init();
  }
  animations.apply();
  seed = newSeed;
  return true;
}

bool DVStatisticalOceanWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool DVStatisticalOceanWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool DVStatisticalOceanWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool DVStatisticalOceanWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool DVStatisticalOceanWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool DVStatisticalOceanWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
