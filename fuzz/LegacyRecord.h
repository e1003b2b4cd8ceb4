#pragma once

// The legacy wave record of the oldest scene files, shared by the legacy
// target and the seed writer. The library reads these records but never
// writes them, so `legacyBytes` lays one out field by field through the
// library's raw stream (and its spectrum through the spectrum's own writer),
// in the order `LegacyWave::readFrom` reads them at the record's version.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "WaveKindTable.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/LegacyWave.h"

namespace swfuzz {

/// The bytes of `r` as a file of version `r.version` holds it, with one
/// per-vertex item per entry of `r.stateNow`. The bytes the reader skips are
/// zero; every per-vertex item carries its values.
inline Bytes legacyBytes(const vantor::LegacyWave& r) {
  return written<vantor::FileStreamRaw>([&](vantor::FileStreamRaw& s) {
    const std::uint8_t zero8 = 0;
    const std::int32_t zero32 = 0;
    s.writeValue(zero8);
    s.writeValue(zero32);
    s.writeValue(zero8);
    s.writeValue(zero8);
    s.write(r.name, sizeof r.name);
    s.writeValue(r.numPoints);
    s.writeValue(r.cpFrequency);
    s.writeValue(r.maxAmp);
    s.writeValue(r.cpStart);
    s.writeValue(r.cpCycles);
    s.writeValue(zero8);
    s.writeValue(zero8);
    s.writeValue(zero32);
    for (double d : {r.pertVelocity, r.springK, r.damping, r.depth, r.frAmplitude}) s.writeValue(d);
    for (float f : {r.frAngle, r.frCos, r.frSin}) s.writeValue(f);
    s.writeValue(r.frRoughness);
    s.writeValue(r.frLacunarity);
    s.writeValue(r.frOctaves);
    s.writeValue(r.frOffset);
    for (double d : {r.frDetail, r.frSpeed, r.frScaleX, r.frScaleZ}) s.writeValue(d);
    s.writeValue(static_cast<std::uint8_t>(r.hasWeights ? 1 : 0));
    for (double w : r.weightsIn) s.writeValue(w);
    const auto puntos = [&](const std::vector<vantor::Legacy_punto_malla>& items) {
      for (const vantor::Legacy_punto_malla& item : items) {
        s.writeValue(std::uint8_t{1});
        s.writeValue(item.y);
        s.writeValue(item.vy);
        s.writeValue(zero8);
      }
    };
    puntos(r.stateNow);
    if (r.version >= vantor::LegacyWave::kVersionInitialState) {
      puntos(r.stateInit);
      if (r.version < vantor::LegacyWave::kVersionNoFlagBytes)
        for (std::size_t k = 0; k < r.stateNow.size(); ++k) s.writeValue(zero8);
    }
    s.writeValue(static_cast<std::uint8_t>(r.hasSpectrum ? 1 : 0));
    if (r.hasSpectrum) {
      Espectro spectrum(0, 0.1f, 1.0f);
      Espectro::Record record;
      std::memcpy(record.name, r.spectrumIn.name, sizeof record.name);
      record.N = r.spectrumIn.N;
      record.Fmi = r.spectrumIn.Fmi;
      record.Fma = r.spectrumIn.Fma;
      if (!r.spectrumIn.arrays.empty()) {
        record.storage = std::make_unique<float[]>(r.spectrumIn.arrays.size());
        std::memcpy(record.storage.get(), r.spectrumIn.arrays.data(), r.spectrumIn.arrays.size() * sizeof(float));
      }
      record.YScale = r.spectrumIn.YScale;
      record.Tipo = r.spectrumIn.Tipo;
      spectrum.adopt(std::move(record));
      spectrum.writeTo(s);
    }
    for (const vantor::LegacyCP& point : r.points) {
      s.writeValue(point.vertex);
      s.writeValue(point.value);
    }
    if (r.version > vantor::LegacyWave::kVersionInitialState) {
      s.writeValue(r.weight);
      s.writeValue(static_cast<std::uint8_t>(r.active ? 1 : 0));
    }
  });
}

/// A legacy record as a good file of version `version` holds it, for the
/// fuzz surface: distinct values, a few control points, fractal weights, and
/// a spectrum of `trains` trains drawn by the spectrum itself (none when
/// negative); `n` per-vertex items (the fuzz surface's count unless given).
inline vantor::LegacyWave goodLegacy(std::int32_t version, int trains, int n = fuzzSurface().mesh.numVrtx) {
  vantor::LegacyWave r;
  r.version = version;
  std::strncpy(r.name, "Old wave", sizeof r.name - 1);
  r.cpFrequency = 0.75;
  r.maxAmp = 0.125;
  r.cpStart = 1.5;
  r.cpCycles = 7;
  r.pertVelocity = 2.5;
  r.springK = 40.0;
  r.damping = 0.3;
  r.depth = 0.8;
  r.frAmplitude = 0.6;
  r.frAngle = 30.0f;
  r.frCos = 0.8660254f;
  r.frSin = 0.5f;
  r.frRoughness = 1.2;
  r.frLacunarity = 2.1;
  r.frOctaves = 3;
  r.frOffset = {0.1, 0.2, 0.3};
  r.frDetail = 0.9;
  r.frSpeed = 1.1;
  r.frScaleX = 1.3;
  r.frScaleZ = 1.4;
  r.hasWeights = true;
  r.weightsIn = {1.0, 0.41, 0.17};
  for (int i = 0; i < n; ++i) {
    r.stateNow.push_back({0.01 * i, -0.02 * i});
    if (version >= vantor::LegacyWave::kVersionInitialState) r.stateInit.push_back({0.5 + i, 0.25 * i});
  }
  if (trains >= 0) {
    Espectro spectrum(trains, 0.2f, 0.9f);
    const Bytes bytes = written<vantor::FileStreamRaw>([&](vantor::FileStreamRaw& s) { spectrum.writeTo(s); });
    InputFile in(bytes.data(), bytes.size());
    vantor::FileStreamRaw stream(in.get());
    Espectro::Record record;
    if (Espectro::readRecordT(stream, record) == Espectro::RecordStatus::Read) {
      r.hasSpectrum = true;
      std::memcpy(r.spectrumIn.name, record.name, sizeof r.spectrumIn.name);
      r.spectrumIn.N = record.N;
      r.spectrumIn.Fmi = record.Fmi;
      r.spectrumIn.Fma = record.Fma;
      r.spectrumIn.arrays.assign(record.storage.get(), record.storage.get() + 6 * static_cast<std::size_t>(record.N));
      r.spectrumIn.YScale = record.YScale;
      r.spectrumIn.Tipo = record.Tipo;
    }
  }
  r.points = {{0, 0.5}, {n - 1, -1.25}};
  r.numPoints = 2;
  if (version > vantor::LegacyWave::kVersionInitialState) {
    r.weight = 0.7f;
    r.active = false;
  }
  return r;
}

/// The wave kinds a legacy record converts into (rows of `waveKinds()`; the
/// others take nothing from it), picked by an input's second byte.
inline constexpr const char* kLegacyTargets[] = {"springs", "springs-dae", "perturbation", "controlPoints",
                                                 "spectrum", "fractal", "gerstner"};
inline constexpr std::size_t kLegacyTargetCount = sizeof(kLegacyTargets) / sizeof(kLegacyTargets[0]);

inline const WaveKindRow& legacyTargetRow(std::size_t index) {
  const char* name = kLegacyTargets[index % kLegacyTargetCount];
  for (const WaveKindRow& row : waveKinds())
    if (std::strcmp(row.name, name) == 0) return row;
  fail("a legacy conversion names no wave kind");
}

inline constexpr std::size_t kLegacyLeadBytes = 2;

/// The mesh of another vertex count than the fuzz surface's that an input
/// may pick to read its record against.
inline SWMalla& legacyOtherMesh() {
  static SWMalla* mesh = [] {
    auto* m = new SWMalla();
    m->resetToHexaMesh(0.3, 0.4, 0.1);
    if (m->numVrtx == fuzzSurface().mesh.numVrtx) fail("the other mesh has the fuzz surface's vertex count");
    return m;
  }();
  return *mesh;
}

/// Byte 0: the file version (kVersions, modulo their count); byte 1: the
/// kind converted into (kLegacyTargets, modulo their count) in bits 0–6, and
/// in bit 7 whether the record is read against the target's other mesh.
inline Bytes encodeLegacyInput(std::size_t versionIndex, std::size_t target, bool otherMesh = false) {
  return {static_cast<std::uint8_t>(versionIndex), static_cast<std::uint8_t>(target | (otherMesh ? 0x80 : 0))};
}

}  // namespace swfuzz
