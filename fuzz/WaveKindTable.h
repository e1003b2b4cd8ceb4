#pragma once

// The wave kinds a wave-stream input can name, shared by the wave-stream
// target and the seed writer. A new kind is one row in `waveKinds()`.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "FuzzSupport.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/ParamTypes.h"
#include "swcore/host/UserProperties.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/Wave.h"

namespace swfuzz {

/// The ocean's resolution ceiling while fuzzing, as a host sets it: 2⁶ cells
/// a side keeps an execution in milliseconds. What the ceiling refuses is
/// tested in the ordinary suite.
inline constexpr std::int32_t kFuzzOceanResolution = 6;

/// The surface every wave of an input lives on: a small regular grid.
inline vantor::WaveSurface& fuzzSurface() {
  static vantor::WaveSurface* surface = [] {
    auto* s = new vantor::WaveSurface();
    s->mesh.resetToHexaMesh(0.3, 0.2, 0.1);
    return s;
  }();
  return *surface;
}

/// The parameter block the waves' animated fields are bound to, so that
/// streams carry their animation records.
inline vantor::ParamBlock& fuzzParamBlock() {
  static vantor::ParamBlock* block = new vantor::ParamBlock();
  return *block;
}

struct WaveKindRow {
  const char* name;
  std::unique_ptr<vantor::Wave> (*make)();
  bool (*readRaw)(vantor::Wave&, vantor::FileStreamRaw&);
  bool (*readEndian)(vantor::Wave&, vantor::FileStreamEndian&);
  bool (*writeRaw)(const vantor::Wave&, vantor::FileStreamRaw&);
  bool (*writeEndian)(const vantor::Wave&, vantor::FileStreamEndian&);

  bool read(vantor::Wave& w, std::FILE* file, bool endian) const {
    if (endian) {
      vantor::FileStreamEndian stream(file);
      return readEndian(w, stream);
    }
    vantor::FileStreamRaw stream(file);
    return readRaw(w, stream);
  }
  Bytes write(const vantor::Wave& w, bool endian) const {
    if (endian) return written<vantor::FileStreamEndian>([&](vantor::FileStreamEndian& s) { writeEndian(w, s); });
    return written<vantor::FileStreamRaw>([&](vantor::FileStreamRaw& s) { writeRaw(w, s); });
  }
};

/// A wave of kind `Kind` as an input finds it: on the fuzz surface, its
/// fields bound, one user property, away from nothing else.
template <typename Kind>
std::unique_ptr<vantor::Wave> makeWave() {
  auto w = std::make_unique<Kind>();
  w->setNameId(w->getTypeName());
  w->setWaveSurface(&fuzzSurface());
  w->setUsrParamBlock(&fuzzParamBlock());
  w->refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", 1.25));
  return w;
}

template <typename Kind>
constexpr WaveKindRow kindRow(const char* name) {
  return {name,
          &makeWave<Kind>,
          [](vantor::Wave& w, vantor::FileStreamRaw& s) { return static_cast<Kind&>(w).readFromT(s); },
          [](vantor::Wave& w, vantor::FileStreamEndian& s) { return static_cast<Kind&>(w).readFromT(s); },
          [](const vantor::Wave& w, vantor::FileStreamRaw& s) { return static_cast<const Kind&>(w).writeToT(s); },
          [](const vantor::Wave& w, vantor::FileStreamEndian& s) {
            return static_cast<const Kind&>(w).writeToT(s);
          }};
}

inline std::span<const WaveKindRow> waveKinds() {
  static const WaveKindRow rows[] = {
      kindRow<vantor::SpectrumWave>("spectrum"),
      kindRow<vantor::GerstnerWave>("gerstner"),
      kindRow<vantor::FractalWave>("fractal"),
      kindRow<vantor::DVStatisticalOceanWave>("ocean"),
  };
  return rows;
}

/// What the leading byte of a wave-stream input picks.
struct WaveInput {
  std::size_t kind;
  std::int32_t version;
  bool endian;
};

inline WaveInput decodeWaveInput(std::uint8_t lead) {
  const std::size_t kinds = waveKinds().size();
  const std::size_t r = lead >> 1;
  return {r % kinds, kVersions[(r / kinds) % kVersionCount], (lead & 1) != 0};
}

/// The leading byte for kind `kind`, version index `versionIndex` and a
/// stream class (the inverse of `decodeWaveInput`, where one exists).
inline bool encodeWaveInput(std::size_t kind, std::size_t versionIndex, bool endian, std::uint8_t& lead) {
  const std::size_t r = versionIndex * waveKinds().size() + kind;
  if (r > 127) return false;
  lead = static_cast<std::uint8_t>((r << 1) | (endian ? 1 : 0));
  return true;
}

/// Process-wide settings the waves read: a small worker count, and the
/// ocean tile's ceiling.
inline void prepareWaveKinds() {
  vantor::lookupWorkspace().nThreads = 1;
  vantor::DVStatisticalOceanWave::setResolutionCeiling(kFuzzOceanResolution);
  fuzzSurface();
}

/// The wave's animation applied and the wave rebuilt from its fields, then
/// one step over the whole fuzz surface, as sw_SurfaceGo drives it.
inline void stepWave(vantor::Wave& w) {
  const int n = fuzzSurface().mesh.numVrtx;
  const double t = 0.75;
  vantor::lookupAniVarPool().applyAt(t, &w);
  w.init();
  w.updateWave();
  w.preIntegra(t);
  w.CalculateAccels(0, n);
  w.Integra(t, 0, n);
}

}  // namespace swfuzz
