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
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"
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

/// Reads `data` into `wave` as a stream of file version `version`. A refused
/// read must leave the wave's written bytes as they were. Returns whether
/// the read was accepted.
inline bool readChecked(const WaveKindRow& kind, vantor::Wave& wave, const std::uint8_t* data, std::size_t size,
                        std::int32_t version, bool endian) {
  const Bytes before = kind.write(wave, endian);
  bool accepted;
  {
    FileVersion guard(version);
    InputFile in(data, size);
    accepted = kind.read(wave, in.get(), endian);
  }
  if (!accepted) SWFUZZ_CHECK(kind.write(wave, endian) == before, "a refused read changed the wave");
  return accepted;
}

/// What `wave` writes must read (newest version) into a fresh wave of the
/// same kind that writes the same bytes.
inline void checkRewrites(const WaveKindRow& kind, const vantor::Wave& wave, bool endian) {
  const Bytes first = kind.write(wave, endian);
  std::unique_ptr<vantor::Wave> again = kind.make();
  bool reread;
  {
    FileVersion guard(kNewestVersion);
    InputFile in(first.data(), first.size());
    reread = kind.read(*again, in.get(), endian);
  }
  SWFUZZ_CHECK(reread, "the stream a wave wrote is refused");
  SWFUZZ_CHECK(kind.write(*again, endian) == first, "write, read, write gives other bytes");
}

/// A wave of kind `Kind` as an input finds it: on the fuzz surface, its
/// fields bound, one user property, away from nothing else.
template <typename Kind>
std::unique_ptr<Kind> makeKind(std::unique_ptr<Kind> w) {
  w->setNameId(w->getTypeName());
  w->setWaveSurface(&fuzzSurface());
  w->setUsrParamBlock(&fuzzParamBlock());
  w->refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", 1.25));
  return w;
}

template <typename Kind>
std::unique_ptr<vantor::Wave> makeWave() {
  return makeKind(std::make_unique<Kind>());
}

/// A springs wave of the creation mode whose stream carries no animation records.
inline std::unique_ptr<vantor::Wave> makeDaeSprings() {
  return makeKind(std::make_unique<vantor::SpringsWave>(vantor::Wave::W_DAE));
}

/// Gives a control-points wave two points, snapped to their vertices (for
/// the seeds: a wave appends the points it reads to those it holds, so the
/// targets' waves start with none).
inline void addControlPoints(vantor::CntrlPntsWave& w) {
  const vantor::WaveSurface& surface = fuzzSurface();
  for (int v : {0, surface.mesh.numVrtx / 2}) {
    CP* point = new CP();
    const auto& p = surface.mesh.vertices[static_cast<std::uint32_t>(v)].position;
    point->pos = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    point->value = 0.5 * v;
    w.AddCP(point);
  }
  w.UpdateCP();
}

template <typename Kind>
constexpr WaveKindRow kindRow(const char* name, std::unique_ptr<vantor::Wave> (*make)() = &makeWave<Kind>) {
  return {name,
          make,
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
      kindRow<vantor::SpringsWave>("springs"),
      kindRow<vantor::SpringsWave>("springs-dae", &makeDaeSprings),
      kindRow<vantor::CntrlPntsWave>("controlPoints"),
      kindRow<vantor::PerturbationWave>("perturbation"),
  };
  return rows;
}

/// What the two leading bytes of a wave-stream input pick.
struct WaveInput {
  std::size_t kind;
  std::int32_t version;
  bool endian;
};
inline constexpr std::size_t kWaveLeadBytes = 2;

/// Byte 0: bit 0 the stream class (endian when set), the rest the kind
/// (modulo the kind count); byte 1: the file version (kVersions, modulo
/// their count).
inline WaveInput decodeWaveInput(const std::uint8_t* lead) {
  return {static_cast<std::size_t>(lead[0] >> 1) % waveKinds().size(), kVersions[lead[1] % kVersionCount],
          (lead[0] & 1) != 0};
}

/// The leading bytes for kind `kind`, version index `versionIndex` and a
/// stream class (the inverse of `decodeWaveInput`).
inline Bytes encodeWaveInput(std::size_t kind, std::size_t versionIndex, bool endian) {
  return {static_cast<std::uint8_t>((kind << 1) | (endian ? 1 : 0)), static_cast<std::uint8_t>(versionIndex)};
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
