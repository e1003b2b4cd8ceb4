#include "swcore/waves/DVStatisticalOceanWave.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKernels.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

// File versions that changed the ocean record.
constexpr std::int32_t kVersionOceanPatch = 2014;  // patch size, small-wave length, opposite factor stored
constexpr std::int32_t kVersionOceanSeed = 2026;   // seed stored last

constexpr float kDegToRad = 0.017453292f;

// A rest position maps to a cell index of at most the tile size; anything
// beyond this is not a position on the tile (a NaN, a stale box).
constexpr double kLargestCellIndex = 1.0e9;

int wrapCell(std::int64_t index, int count) {
  if (index < 0) index = -index;
  return index < count ? int(index) : int(index % count);
}

bool positiveLength(float v) { return std::isfinite(v) && v > 0.0f; }

// What the tile takes from a record: a depth, a tile size and a wind speed go
// to square roots and divisions (ω = √(g·k·tanh(k·h)), L = V²/g), the phases
// to integer quadrants, every value to the spectrum. Non-finite values, a
// depth or tile size that is not a positive length, a negative speed or
// length, are no sea.
bool usableSea(float depth, float windSpeed, float windDirection, float choppyFactor, float heightScale,
               float patchSize, float smallWaveLength, float oppositeFactor) {
  for (float v : {windDirection, choppyFactor, heightScale, oppositeFactor})
    if (!std::isfinite(v)) return false;
  return positiveLength(depth) && positiveLength(patchSize) && std::isfinite(windSpeed) && windSpeed >= 0.0f &&
         std::isfinite(smallWaveLength) && smallWaveLength >= 0.0f;
}

std::atomic<std::int32_t> resolutionCeiling{DVStatisticalOceanWave::kMaxResolutionPower};

}  // namespace

void DVStatisticalOceanWave::setResolutionCeiling(std::int32_t power) {
  resolutionCeiling.store(std::clamp(power, std::int32_t{0}, kMaxResolutionPower));
}

std::int32_t DVStatisticalOceanWave::getResolutionCeiling() { return resolutionCeiling.load(); }

const VT_MetaClass& DVStatisticalOceanWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1008ull, "DVStatisticalOceanWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new DVStatisticalOceanWave(); }};
  return meta;
}

DVStatisticalOceanWave::DVStatisticalOceanWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  typeFlag.set(___WaveTypeFlags::OCEAN);
  type = TYPE_OCEAN;
  resolutionPower = std::min(resolutionPower, getResolutionCeiling());
  init();
}

const VT_String& DVStatisticalOceanWave::getTypeName() const {
  static const VT_String name("OceanStatisticalSpectrum");
  return name;
}

bool DVStatisticalOceanWave::setResolutionPower(std::int32_t power) {
  if (power < 0 || power > getResolutionCeiling()) return false;
  resolutionPower = power;
  return true;
}

bool DVStatisticalOceanWave::setPatchSize(const float& size) {
  if (!positiveLength(size)) return false;
  patchSize = size;
  return true;
}

void DVStatisticalOceanWave::init() {
  // A power outside the range would size an empty or a larger tile than the
  // host allows; the tile in use stays.
  if (resolutionPower < 0 || resolutionPower > getResolutionCeiling()) return;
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
  if (foldingMeasure) oceanTile->activeChoppynessTexture(true);
  // The new tile has made no frame yet.
  samples.release();
  sampleRows = sampleColumns = 0;
}

void DVStatisticalOceanWave::setFoldingMeasure(bool on) {
  foldingMeasure = on;
  if (oceanTile) oceanTile->activeChoppynessTexture(on);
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
  copyTileSamples();
}

void DVStatisticalOceanWave::copyTileSamples() {
  const int M = oceanTile->getM(), N = oceanTile->getN();
  if (M < 1 || N < 1) {
    samples.release();
    sampleRows = sampleColumns = 0;
    return;
  }
  const int width = N + 1;
  samples.resize(std::uint32_t((M + 1) * width));
  const bool displaced = oceanTile->hasDisplacements();
  const float* heights = oceanTile->getHeights().data();
  const float* dispX = oceanTile->getDispX().data();
  const float* dispZ = oceanTile->getDispZ().data();
  for (int i = 0; i <= M; ++i) {
    const std::size_t from = std::size_t(i % M) * std::size_t(N);
    TileSample* row = samples.data() + std::size_t(i) * std::size_t(width);
    for (int j = 0; j < N; ++j) {
      row[j] = {displaced ? dispX[from + j] : 0.0f, heights[from + j], displaced ? dispZ[from + j] : 0.0f, 0.0f};
    }
    row[N] = row[0];
  }
  sampleRows = M;
  sampleColumns = N;
}

void DVStatisticalOceanWave::Integra(double time, int first, int last) { Integra_Wave_StatSpectrum(time, first, last); }

void DVStatisticalOceanWave::Integra_Wave_StatSpectrum(double, int first, int last) {
  if (!clipToMesh(first, last)) return;
  const SWMalla& mesh = surface->mesh;
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  if (sampleRows < 1 || sampleColumns < 1) {
    // No frame of the tile yet: a flat sea.
    for (int v = first; v < last; ++v) records[v].displacement = {};
    return;
  }
  const int M = sampleRows, N = sampleColumns;
  const std::size_t width = std::size_t(N) + 1;
  const TileSample* grid = samples.data();

  // The rest box spans the tile once. An axis along which the box is flat
  // (or not a box at all) maps every vertex to the tile's first row or column.
  const Box3<double>& box = mesh.initLocBBox;
  const double boxWidth = box.max.x - box.min.x;
  const double boxLength = box.max.z - box.min.z;
  const bool spreadX = std::isfinite(boxWidth) && boxWidth > 0.0;
  const bool spreadZ = std::isfinite(boxLength) && boxLength > 0.0;

  // Vertices are 216 bytes apart, so every one is a new cache line. Their
  // rest positions are gathered a block at a time, in a loop short enough
  // that the reads of many vertices are in flight at once; the sampling
  // follows from the block.
  double cellU[kVertexBlock], cellW[kVertexBlock];
  for (int start = first; start < last; start += kVertexBlock) {
    const int end = std::min(last, start + kVertexBlock);
    for (int v = start; v < end; ++v) {
      // The rest position (both ends) and record of a vertex further on.
      const int ahead = std::min(v + kPrefetchAhead, last - 1);
      prefetchLine(&vertices[ahead].initPos.x);
      prefetchLine(&vertices[ahead].initPos.z);
      prefetchLine<true>(&records[ahead].displacement);
      const Vector3<double>& rest = vertices[v].initPos;
      cellU[v - start] = spreadX ? (rest.x - box.min.x) / boxWidth * M : 0.0;
      cellW[v - start] = spreadZ ? (rest.z - box.min.z) / boxLength * N : 0.0;
    }
    for (int v = start; v < end; ++v) {
      const double u = cellU[v - start], w = cellW[v - start];
      if (!(std::fabs(u) < kLargestCellIndex && std::fabs(w) < kLargestCellIndex)) {
        records[v].displacement = {};
        continue;
      }
      const auto i0 = static_cast<std::int64_t>(u);
      const auto j0 = static_cast<std::int64_t>(w);
      const float fu = float(u - double(i0)), fw = float(w - double(j0));
      // Cells i₀ and i₀ + 1 (mod M), j₀ and j₀ + 1 (mod N): the border holds
      // the wrapped neighbours.
      const TileSample* c00 = grid + std::size_t(wrapCell(i0, M)) * width + std::size_t(wrapCell(j0, N));
      const TileSample* c01 = c00 + 1;
      const TileSample* c10 = c00 + width;
      const TileSample* c11 = c10 + 1;
      const auto bilinear = [&](float TileSample::*value) {
        return ((1.0f - fu) * c00->*value + fu * c10->*value) * (1.0f - fw) +
               ((1.0f - fu) * c01->*value + fu * c11->*value) * fw;
      };
      records[v].displacement = {bilinear(&TileSample::dx), bilinear(&TileSample::height),
                                 bilinear(&TileSample::dz)};
    }
  }
}

BoundFields DVStatisticalOceanWave::boundFields() const {
  return {{kParamHeightScale, &heightScale},     {kParamDepth, &depth},
          {kParamWindSpeed, &windSpeed},         {kParamWindDirection, &windDirection},
          {kParamOppositeFactor, &oppositeFactor}, {kParamChoppyFactor, &choppyFactor}};
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope: a byte, 1 when the tile's parameters follow; then
// resolutionPower (int32), depth, windSpeed, windDirection, choppyFactor
// (floats), the choppy byte, heightScale, and from file version 2014 on
// patchSize, smallWaveLength, oppositeFactor (floats). From 2022 on the
// animation records of the bound fields follow, and from 2026 on the seed
// (int32) after them.

DVStatisticalOceanWave::StreamFields DVStatisticalOceanWave::currentFields() const {
  return {static_cast<unsigned char>(oceanTile ? 1 : 0),
          resolutionPower,
          depth,
          windSpeed,
          windDirection,
          choppyFactor,
          static_cast<unsigned char>(choppy ? 1 : 0),
          heightScale,
          patchSize,
          smallWaveLength,
          oppositeFactor,
          seed};
}

template <typename Io>
bool DVStatisticalOceanWave::streamFields(Io& io, StreamFields& f) const {
  if (!io(f.hasTile)) return false;
  if (f.hasTile == 0) return true;
  if (!io(f.resolutionPower, f.depth, f.windSpeed, f.windDirection, f.choppyFactor, f.choppy, f.heightScale))
    return false;
  if (io.version() >= kVersionOceanPatch) {
    if (!io(f.patchSize, f.smallWaveLength, f.oppositeFactor)) return false;
  } else {
    f.oppositeFactor = 0.5f;
  }
  // The stored power sizes the tile that init builds: bounded before
  // anything is allocated. The values go into the tile's arithmetic.
  if (io.reading() && (f.resolutionPower < 0 || f.resolutionPower > getResolutionCeiling() ||
                       !usableSea(f.depth, f.windSpeed, f.windDirection, f.choppyFactor, f.heightScale,
                                  f.patchSize, f.smallWaveLength, f.oppositeFactor)))
    return io.refuse();
  return true;
}

template <typename Io>
bool DVStatisticalOceanWave::streamTail(Io& io, StreamFields& f) const {
  return io.version() < kVersionOceanSeed || io(f.seed);
}

void DVStatisticalOceanWave::commitFields(StreamFields&& f) {
  if (f.hasTile != 0) {
    resolutionPower = f.resolutionPower;
    depth = f.depth;
    windSpeed = f.windSpeed;
    windDirection = f.windDirection;
    choppyFactor = f.choppyFactor;
    choppy = f.choppy != 0;
    heightScale = f.heightScale;
    patchSize = f.patchSize;
    smallWaveLength = f.smallWaveLength;
    oppositeFactor = f.oppositeFactor;
    init();
  }
  // The tile is built with the seed held before reading; the stored one
  // acts at the next init.
  seed = f.seed;
}

template <typename Stream>
bool DVStatisticalOceanWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool DVStatisticalOceanWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool DVStatisticalOceanWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool DVStatisticalOceanWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool DVStatisticalOceanWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool DVStatisticalOceanWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool DVStatisticalOceanWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool DVStatisticalOceanWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
