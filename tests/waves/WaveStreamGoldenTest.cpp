// Golden bytes of every wave kind's stream record: what each kind writes
// through both stream classes, with and without pool bindings, and what a
// reader of every file version that changed a layout makes of those bytes
// (accepted or refused, bytes consumed, and what the wave writes afterwards).
//
// The table pins the bytes the library writes today, so that a change of how
// the kinds are put together cannot change a stored file unnoticed. Run with
// SWCORE_PRINT_GOLDEN=1 to print the table of the current code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "StreamTestUtil.h"
#include "TestWave.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/Cfft.h"
#include "swcore/host/DameRandom.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/UserProperties.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/GradientNoise.h"
#include "swcore/waves/SpectrumWave.h"

using swtest::FileVersionGuard;
using swtest::ScratchFile;
using vantor::FileStreamEndian;
using vantor::FileStreamRaw;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

using Bytes = std::vector<unsigned char>;

// Every version at which some record's layout changed, and the newest.
constexpr std::int32_t kVersions[] = {1999, 2000, 2001, 2005, 2006, 2010, 2012, 2013,
                                      2014, 2019, 2020, 2022, 2024, 2026};

std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// One kind, made the same way every time: fields away from their defaults,
// records computed on the surface, keys on its bound parameters.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<Wave>()> make;
  // The fields that `setUsrParamBlock` binds, besides active and weight.
  std::vector<const void*> (*boundFields)(Wave&);
};

std::vector<const void*> noFields(Wave&) { return {}; }

std::unique_ptr<Wave> makeBase() {
  auto w = std::make_unique<swtest::TestWave>();
  w->setDepth_Pert_Spring(2.5);
  return w;
}

std::unique_ptr<Wave> makeGerstner() {
  auto w = std::make_unique<vantor::GerstnerWave>();
  w->setDirection(75.0f);
  w->setAmplitude(0.35f);
  w->setWavelength(3.25f);
  w->setSpeed(1.75f);
  return w;
}
std::vector<const void*> gerstnerFields(Wave& w) {
  auto& g = static_cast<vantor::GerstnerWave&>(w);
  return {&g.refDirection(), &g.refAmplitude(), &g.refWavelength(), &g.refSpeed()};
}

std::unique_ptr<Wave> makeFractal() {
  vantor::seedGradientNoise(665);
  auto w = std::make_unique<vantor::FractalWave>();
  w->setAmplitude(0.75);
  w->setAngle(33.0f);
  w->setRoughness(1.25);
  w->setLacunarity(2.5);
  w->setOctaves(5);
  w->setDetail(0.6);
  w->setSpeed(0.4);
  w->setScaleX(1.5);
  w->setScaleZ(0.8);
  return w;
}
std::vector<const void*> fractalFields(Wave& w) {
  auto& f = static_cast<vantor::FractalWave&>(w);
  return {&f.refAmplitude(), &f.refAngle(), &f.refDetail(), &f.refSpeed(), &f.refScaleX(), &f.refScaleZ()};
}

std::unique_ptr<Wave> makeSpectrum() {
  vantor::SeedDameRandom(20261213);
  auto w = std::make_unique<vantor::SpectrumWave>();
  w->setAngle(21.0f);
  return w;
}
std::vector<const void*> spectrumFields(Wave& w) {
  auto& s = static_cast<vantor::SpectrumWave&>(w);
  const Espectro& e = s.getSpectrum();
  return {&e.getFmi(), &e.getFma(), &e.getYScale(), &s.refAngle()};
}

std::unique_ptr<Wave> makeOcean() {
  auto w = std::make_unique<vantor::DVStatisticalOceanWave>();
  w->setResolutionPower(4);
  w->setPatchSize(40.0f);
  w->setWindSpeed(12.0f);
  w->setWindDirection(60.0f);
  w->setDepth(35.0f);
  w->setSeed(99);
  w->init();
  return w;
}
std::vector<const void*> oceanFields(Wave& w) {
  auto& o = static_cast<vantor::DVStatisticalOceanWave&>(w);
  return {&o.getHeightScale(), &o.getDepth(), &o.getWindSpeed(), &o.getWindDirection(), &o.getOppositeFactor(),
          &o.getChoppyFactor()};
}

const Kind kKinds[] = {
    {"Envelope", makeBase, noFields},         {"Gerstner", makeGerstner, gerstnerFields},
    {"Fractal", makeFractal, fractalFields},  {"Spectrum", makeSpectrum, spectrumFields},
    {"Ocean", makeOcean, oceanFields},
};

class WaveStreamGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.mesh.resetToHexaMesh(0.6, 0.4, 0.1);
    surface.time = 1.3;
    surface.dt = 0.04;
    ASSERT_GT(surface.mesh.numVrtx, 0);
  }
  void TearDown() override {
    // Bindings of the waves made here go with them; the block outlives them.
    waves.clear();
  }

  // A wave of `kind` on the surface; with `bind`, its parameters are bound
  // and carry keys, so the stream holds animation records.
  Wave& make(const Kind& kind, bool bind) {
    waves.push_back(kind.make());
    Wave& w = *waves.back();
    w.setNameId(vantor::VT_String(kind.name));
    w.setWaveSurface(&surface);
    w.setIdIdx(41);
    w.setWeight(0.75f);
    w.refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", 1.25));
    w.reset(false, surface.time);
    w.makeInitialState();
    surface.time = 1.5;
    w.preIntegra(surface.time);
    w.Integra(surface.time, 0, surface.mesh.numVrtx);
    surface.time = 1.3;
    if (bind) {
      w.setUsrParamBlock(&block);
      vantor::AniVarPool& pool = vantor::lookupAniVarPool();
      double value = 0.5;
      for (const void* field : kind.boundFields(w)) {
        vantor::ANIFloatBase* var = pool.findVariable(field);
        EXPECT_NE(var, nullptr) << kind.name;
        if (var == nullptr) continue;
        var->addKey(0.0, value);
        var->addKey(2.0, value * 3.0);
        value += 0.25;
      }
    }
    return w;
  }

  WaveSurface surface;
  vantor::ParamBlock block;
  std::vector<std::unique_ptr<Wave>> waves;
};

// Raw writes go through the kind's published `writeTo`; the endian form
// through the envelope template for the base and the kinds' own templates.
template <typename Stream>
Bytes writeKind(const Wave& w) {
  ScratchFile file;
  Stream stream(file.get());
  if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
    w.writeTo(stream);
  } else if (auto* g = dynamic_cast<const vantor::GerstnerWave*>(&w)) {
    g->writeToT(stream);
  } else if (auto* f = dynamic_cast<const vantor::FractalWave*>(&w)) {
    f->writeToT(stream);
  } else if (auto* s = dynamic_cast<const vantor::SpectrumWave*>(&w)) {
    s->writeToT(stream);
  } else if (auto* o = dynamic_cast<const vantor::DVStatisticalOceanWave*>(&w)) {
    o->writeToT(stream);
  } else {
    w.writeToT(stream);
  }
  return file.bytes();
}

template <typename Stream>
bool readKind(Wave& w, const Bytes& bytes, long& consumed) {
  ScratchFile file(bytes);
  Stream stream(file.get());
  bool ok = false;
  if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
    ok = w.readFrom(stream);
  } else if (auto* g = dynamic_cast<vantor::GerstnerWave*>(&w)) {
    ok = g->readFromT(stream);
  } else if (auto* f = dynamic_cast<vantor::FractalWave*>(&w)) {
    ok = f->readFromT(stream);
  } else if (auto* s = dynamic_cast<vantor::SpectrumWave*>(&w)) {
    ok = s->readFromT(stream);
  } else if (auto* o = dynamic_cast<vantor::DVStatisticalOceanWave*>(&w)) {
    ok = o->readFromT(stream);
  } else {
    ok = w.readFromT(stream);
  }
  consumed = std::ftell(file.get());
  return ok;
}

struct Golden {
  const char* row;
  std::uint64_t size;
  std::uint64_t hash;
};

// Filled from a run with SWCORE_PRINT_GOLDEN=1 before the kinds were
// declared as tables; every row must stay as it is. The Gerstner and spectrum
// rows were refilled once, when their sines and cosines moved from the C
// library to the block polynomial (values within an ulp, same sizes).
const Golden kGolden[] = {
#include "WaveStreamGolden.inc"
    {"", 0, 0},  // end
};

}  // namespace

TEST_F(WaveStreamGolden, EveryKindWritesAndReadsTheStoredBytes) {
  const bool print = std::getenv("SWCORE_PRINT_GOLDEN") != nullptr;
  std::vector<Golden> seen;
  std::vector<std::string> rowNames;
  const auto record = [&](const std::string& row, const Bytes& bytes) {
    rowNames.push_back(row);
    seen.push_back({nullptr, bytes.size(), fnv1a(bytes)});
  };

  for (const Kind& kind : kKinds) {
    for (const bool bind : {false, true}) {
      const std::string base = std::string(kind.name) + (bind ? "/bound" : "/unbound");
      const auto writesAndReads = [&]<typename Stream>(const char* streamName) {
        Wave& source = make(kind, bind);
        const Bytes written = writeKind<Stream>(source);
        record(base + "/" + streamName + "/write", written);
        for (const std::int32_t version : kVersions) {
          FileVersionGuard guard(version);
          Wave& target = make(kind, bind);
          long consumed = 0;
          const bool ok = readKind<Stream>(target, written, consumed);
          Bytes after = writeKind<FileStreamRaw>(target);
          swtest::appendBytes(after, static_cast<std::int64_t>(consumed));
          after.push_back(ok ? 1 : 0);
          record(base + "/" + streamName + "/read" + std::to_string(version), after);
        }
      };
      writesAndReads.template operator()<FileStreamRaw>("raw");
      writesAndReads.template operator()<FileStreamEndian>("endian");
      waves.clear();
    }
  }

  if (print) {
    for (std::size_t i = 0; i < seen.size(); ++i)
      std::printf("    {\"%s\", %lluu, 0x%016llxull},\n", rowNames[i].c_str(),
                  static_cast<unsigned long long>(seen[i].size), static_cast<unsigned long long>(seen[i].hash));
    return;
  }
  // The ocean's records hold its transform's output, whose last bits depend
  // on the FFT library, and a reader of an older version takes some of those
  // bytes for counts and lengths. The table was filled with pocketfft: under
  // another backend only the size of what the ocean writes is compared.
  const bool sameFft = std::string(vantor::Cfft::backendName()) == "pocketfft";
  ASSERT_EQ(seen.size() + 1, std::size(kGolden));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(rowNames[i], kGolden[i].row);
    const std::string& row = rowNames[i];
    if (!sameFft && row.rfind("Ocean/", 0) == 0) {
      if (row.ends_with("/write")) {
        EXPECT_EQ(seen[i].size, kGolden[i].size) << row;
      }
      continue;
    }
    EXPECT_EQ(seen[i].size, kGolden[i].size) << row;
    EXPECT_EQ(seen[i].hash, kGolden[i].hash) << row;
  }
}
