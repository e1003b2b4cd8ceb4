// The closed-form wave kinds as objects: defaults, factory rows, pool
// bindings and stream records. Their motion on a surface is tested in
// WaveKindsMotionTest.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "WaveKindsTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/WaveFactory.h"

using vantor::AniVarPool;
using vantor::FileStreamRaw;
using vantor::FractalWave;
using vantor::GerstnerWave;
using vantor::SpectrumWave;
using vantor::Wave;
using swtest::appendBytes;
using swtest::appendRaw;
using swtest::envelopeBytes;
using swtest::FileVersionGuard;
using swtest::recordBytes;
using swtest::ScratchFile;

namespace {

// File version used for reading records and building envelopes in the round-trip and damage tests.
constexpr std::int32_t kNewest = 2024;

// Joins the six per-train arrays, each trainCount() long, so two spectra can be compared with a
// single equality.
std::vector<float> arraysOf(const Espectro& s) {
  std::vector<float> out;
  for (const float* a : {s.getAmplitudes(), s.getOmegas(), s.getPhases(), s.getDirections(), s.getElevations(),
                         s.getWaveNumbers()})
    out.insert(out.end(), a, a + s.trainCount());
  return out;
}

// The guard sets the file version while the stream is read, and the raw reader's result is
// returned unchanged.
template <typename Kind>
bool readInto(Kind& wave, const std::vector<unsigned char>& bytes, std::int32_t version) {
  FileVersionGuard guard(version);
  ScratchFile file(bytes);
  FileStreamRaw stream(file.get());
  return wave.readFrom(stream);
}

}  // namespace

// Each case gives a kind, the type flag it should report and the name it should carry.
TEST(WaveKinds, FactoryRowsCreateNamedKinds) {
  struct Case {
    unsigned kind;
    unsigned flag;
    const char* typeName;
  } cases[] = {
      {Wave::TYPE_SPECTRUM, 0x4, "Spectrum"},
      {Wave::TYPE_FRACTAL, 0x8, "Fractal"},
      {Wave::TYPE_GERSTNER, 0x200, "Gerstner"},
  };
  vantor::WaveFactory factory;
  for (const Case& c : cases) {
    // create returns a raw pointer, and the unique_ptr takes ownership of it.
    std::unique_ptr<Wave> w(factory.create(c.kind));
    ASSERT_NE(w, nullptr) << c.typeName;
    EXPECT_EQ(w->getType(), c.kind);
    EXPECT_EQ(w->getTypeFlag().value(), c.flag);
    EXPECT_EQ(w->getMode(), Wave::W_WAVE);
    EXPECT_STREQ(w->getTypeName().c_str(), c.typeName);
    EXPECT_STREQ(w->getCharNameId(), c.typeName) << "named after its type by the factory";
    // A new wave is not attached to any surface.
    EXPECT_EQ(w->getWaveSurface(), nullptr);
    std::unique_ptr<Wave> plain(factory.createWave_W_WAVE(c.kind));
    EXPECT_STREQ(plain->getCharNameId(), "") << "createWave_W_WAVE leaves it unnamed";
  }
}

TEST(WaveKinds, Defaults) {
  SpectrumWave spectrum;
  EXPECT_EQ(spectrum.getAngle(), 0.0f);
  EXPECT_EQ(spectrum.getCosAngle(), 1.0f);
  EXPECT_EQ(spectrum.getSinAngle(), 0.0f);
  EXPECT_EQ(spectrum.getSpectrum().getN(), 10);
  EXPECT_EQ(spectrum.getSpectrum().getFmi(), 0.01f);
  EXPECT_EQ(spectrum.getSpectrum().getFma(), 1.0f);

  GerstnerWave gerstner;
  EXPECT_EQ(gerstner.getDirection(), 30.0f);
  EXPECT_EQ(gerstner.getAmplitude(), 0.1f);
  EXPECT_EQ(gerstner.getWavelength(), 2.0f);
  EXPECT_EQ(gerstner.getSpeed(), 1.0f);

  FractalWave fractal;
  EXPECT_EQ(fractal.getAmplitude(), 0.5);
  EXPECT_EQ(fractal.getAngle(), 0.0f);
  EXPECT_EQ(fractal.getCosAngle(), 1.0f);
  EXPECT_EQ(fractal.getSinAngle(), 0.0f);
  EXPECT_EQ(fractal.getRoughness(), 1.5);
  EXPECT_EQ(fractal.getLacunarity(), 2.0);
  EXPECT_EQ(fractal.getOctaves(), 4);
  EXPECT_EQ(fractal.getOffset(), vantor::Vector3<double>());
  EXPECT_EQ(fractal.getDetail(), 1.0);
  EXPECT_EQ(fractal.getSpeed(), 1.0);
  EXPECT_EQ(fractal.getScaleX(), 1.0);
  EXPECT_EQ(fractal.getScaleZ(), 1.0);
  EXPECT_EQ(fractal.getSeed(), 665);
  // Octave weights (2^i)^(−1.5): the spectral law of fractional Brownian motion.
  ASSERT_EQ(fractal.getWeights().size(), 5u);
  // The weights list is one longer than the octave count: 4 octaves give 5 weights, and i = 2
  // gives 2^−3 = 0.125.
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_NEAR(fractal.getWeights()[i], std::pow(2.0, -1.5 * i), 1e-15) << i;
}

// Refused counts leave the wave unchanged, and an accepted count of 1 gives 2 weights, so the list
// always has octaves + 1 entries.
TEST(WaveKinds, OctaveCountsOutsideTheRangeAreRefused) {
  FractalWave fractal;
  EXPECT_FALSE(fractal.setOctaves(-1));
  EXPECT_FALSE(fractal.setOctaves(FractalWave::kMaxOctaves + 1));
  EXPECT_EQ(fractal.getOctaves(), 4);
  EXPECT_EQ(fractal.getWeights().size(), 5u);
  ASSERT_TRUE(fractal.setOctaves(1));
  EXPECT_EQ(fractal.getWeights().size(), 2u);
}

// --- Pool bindings ------------------------------------------------------------------

TEST(WaveKinds, ParameterBlockBindsTheAnimatableFieldsUntilTheWaveGoes) {
  AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;
  auto spectrum = std::make_unique<SpectrumWave>();
  auto gerstner = std::make_unique<GerstnerWave>();
  auto fractal = std::make_unique<FractalWave>();
  // All three waves share one block, so the binding rows below can check that each variable points
  // back to it.
  spectrum->setUsrParamBlock(&block);
  gerstner->setUsrParamBlock(&block);
  fractal->setUsrParamBlock(&block);

  // The spectrum and the fractal both use 320 for their angle, so a variable is found by its field
  // address rather than by its id.
  struct Binding {
    const Wave* owner;
    const void* field;
    int paramId;
  } bindings[] = {
      {spectrum.get(), &spectrum->getSpectrum().getFmi(), 333},
      {spectrum.get(), &spectrum->getSpectrum().getFma(), 332},
      {spectrum.get(), &spectrum->getSpectrum().getYScale(), 336},
      {spectrum.get(), &spectrum->getAngle(), 320},
      {gerstner.get(), &gerstner->getDirection(), 40257},
      {gerstner.get(), &gerstner->getAmplitude(), 40261},
      {gerstner.get(), &gerstner->getWavelength(), 40262},
      {gerstner.get(), &gerstner->getSpeed(), 40304},
      {fractal.get(), &fractal->getAmplitude(), 321},
      {fractal.get(), &fractal->getAngle(), 320},
      {fractal.get(), &fractal->getDetail(), 327},
      {fractal.get(), &fractal->getSpeed(), 324},
      {fractal.get(), &fractal->getScaleX(), 322},
      {fractal.get(), &fractal->getScaleZ(), 323},
  };
  for (const Binding& b : bindings) {
    const vantor::ANIFloatBase* var = pool.findVariable(b.field);
    ASSERT_NE(var, nullptr) << b.paramId;
    EXPECT_EQ(var->getParamId(), b.paramId);
    EXPECT_EQ(var->getOwner(), b.owner);
    EXPECT_EQ(var->getBlock(), &block);
  }
  const std::size_t boundBefore = pool.size();
  spectrum.reset();
  gerstner.reset();
  fractal.reset();
  // 14 kind fields and 3 × (active, weight).
  EXPECT_EQ(pool.size(), boundBefore - 14 - 6);
}

TEST(WaveKinds, InitSpectrumKeepsBoundFieldsAlive) {
  // The pool writes animated values straight into the spectrum's fields, so
  // returning to the default spectrum must not move them.
  AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;
  SpectrumWave wave;
  wave.setUsrParamBlock(&block);
  // A non-default train count, so the reset to the default spectrum can be seen.
  wave.refSpectrum().setN(3);
  // A key of 2.5 at time 0 on the fma field, which is bound at that field's address.
  pool.findVariable(&wave.getSpectrum().getFma())->addKey(0.0, 2.5);
  wave.InitSpectrum();
  EXPECT_EQ(wave.getSpectrum().getN(), 10);
  EXPECT_EQ(wave.getSpectrum().getFma(), 1.0f);
  // The pool writes the key's value at the address it was bound to; reading 2.5 back shows
  // InitSpectrum reset the values in place and did not move the field.
  pool.applyAt(0.0, &wave);
  EXPECT_EQ(wave.getSpectrum().getFma(), 2.5f);
}

// --- Streams: round trips ---------------------------------------------------------------

TEST(WaveKindsStream, SpectrumRoundTripRestoresTrainsAndAnimation) {
  AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;
  SpectrumWave saved;
  saved.setNameId("Swell");
  saved.setUsrParamBlock(&block);
  saved.refSpectrum().setN(7);
  saved.refSpectrum().setTipo(2);
  saved.setAngle(15.0f);
  // The angle key must come back with the record, checked after each round trip.
  pool.findVariable(&saved.getAngle())->addKey(1.0, 45.0);

  // Both forms of swtest::roundTrip, each into a fresh wave bound to the same block.
  for (bool typed : {false, true}) {
    FileVersionGuard guard(kNewest);
    SpectrumWave loaded;
    loaded.setUsrParamBlock(&block);
    ASSERT_TRUE(swtest::roundTrip(saved, loaded, typed));
    EXPECT_STREQ(loaded.getCharNameId(), "Swell");
    EXPECT_EQ(loaded.getSpectrum().getN(), 7);
    EXPECT_EQ(loaded.getSpectrum().getTipo(), 2);
    // Equal arrays show the trains were restored from the record and not drawn again.
    EXPECT_EQ(arraysOf(loaded.getSpectrum()), arraysOf(saved.getSpectrum())) << "bit for bit, no redraw";
    const vantor::ANIFloatBase* angleVar = pool.findVariable(&loaded.getAngle());
    ASSERT_EQ(angleVar->getKeys().size(), 1u);
    EXPECT_EQ(angleVar->getKeys()[0], (vantor::AniKey{1.0, 45.0}));
  }
}

TEST(WaveKindsStream, GerstnerAndFractalRoundTrip) {
  vantor::ParamBlock block;
  GerstnerWave gerstner;
  gerstner.setUsrParamBlock(&block);
  gerstner.setDirection(123.0f);
  gerstner.setAmplitude(0.35f);
  gerstner.setWavelength(7.5f);
  gerstner.setSpeed(3.25f);
  GerstnerWave gerstnerLoaded;
  gerstnerLoaded.setUsrParamBlock(&block);
  ASSERT_TRUE(readInto(gerstnerLoaded, recordBytes(gerstner), kNewest));
  EXPECT_EQ(gerstnerLoaded.getDirection(), 123.0f);
  EXPECT_EQ(gerstnerLoaded.getAmplitude(), 0.35f);
  EXPECT_EQ(gerstnerLoaded.getWavelength(), 7.5f);
  EXPECT_EQ(gerstnerLoaded.getSpeed(), 3.25f);

  FractalWave fractal;
  fractal.setUsrParamBlock(&block);
  fractal.setAmplitude(0.8);
  fractal.setAngle(20.0f);
  fractal.setRoughness(0.9);
  fractal.setLacunarity(2.5);
  ASSERT_TRUE(fractal.setOctaves(6));
  fractal.setOffset({1.0, 2.0, 3.0});
  fractal.setDetail(0.4);
  fractal.setSpeed(0.25);
  fractal.setScaleX(2.0);
  fractal.setScaleZ(0.5);
  FractalWave fractalLoaded;
  fractalLoaded.setUsrParamBlock(&block);
  ASSERT_TRUE(readInto(fractalLoaded, recordBytes(fractal), kNewest));
  EXPECT_EQ(fractalLoaded.getAmplitude(), 0.8);
  EXPECT_EQ(fractalLoaded.getAngle(), 20.0f);
  // The stored cosine and sine come back equal to the source's.
  EXPECT_EQ(fractalLoaded.getCosAngle(), fractal.getCosAngle());
  EXPECT_EQ(fractalLoaded.getSinAngle(), fractal.getSinAngle());
  EXPECT_EQ(fractalLoaded.getRoughness(), 0.9);
  EXPECT_EQ(fractalLoaded.getLacunarity(), 2.5);
  EXPECT_EQ(fractalLoaded.getOctaves(), 6);
  EXPECT_EQ(fractalLoaded.getOffset(), (vantor::Vector3<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(fractalLoaded.getDetail(), 0.4);
  EXPECT_EQ(fractalLoaded.getSpeed(), 0.25);
  EXPECT_EQ(fractalLoaded.getScaleX(), 2.0);
  EXPECT_EQ(fractalLoaded.getScaleZ(), 0.5);
  // Six octaves give seven weights; the loop compares only the first six.
  ASSERT_EQ(fractalLoaded.getWeights().size(), 7u);
  for (std::uint32_t k = 0; k < 6; ++k) EXPECT_EQ(fractalLoaded.getWeights()[k], fractal.getWeights()[k]);
}

// --- Streams: version gates -------------------------------------------------------------

TEST(WaveKindsStream, GerstnerLayoutFollowsTheFileVersion) {
  const GerstnerWave blank;
  // Packs floats into a body that is appended straight after the envelope.
  const auto body = [](std::initializer_list<float> values) {
    std::vector<unsigned char> bytes;
    for (float v : values) appendBytes(bytes, v);
    return bytes;
  };
  struct Case {
    std::int32_t version;
    std::vector<unsigned char> body;
    float direction, amplitude, wavelength, speed;
    const char* why;
  } cases[] = {
      {2011, {}, 5.0f, 0.5f, 4.0f, 2.0f, "nothing stored: fields keep their values"},
      {2012, body({0.0f, -1.0f, 0.2f, 3.0f}), 270.0f, 0.2f, 3.0f, 1.0f, "vector (0, −1): −π/2 + 2π = 270°"},
      {2012, body({1.0f, 1.0f, 0.2f, 3.0f}), 45.0f, 0.2f, 3.0f, 1.0f, "vector (1, 1): 45°"},
      {2015, body({60.0f, 0.3f, 6.0f}), 60.0f, 0.3f, 6.0f, 1.0f, "degrees, speed fixed at 1"},
      {2019, body({60.0f, 0.3f, 6.0f, 2.5f}), 60.0f, 0.3f, 6.0f, 2.5f, "speed stored"},
      {2021, body({61.0f, 0.3f, 6.0f, 2.5f}), 61.0f, 0.3f, 6.0f, 2.5f, "speed stored, no animation"},
  };
  // Each case starts from preset values, so the 2011 row can show fields kept and the 2015 row can
  // show speed forced to 1.
  for (const Case& c : cases) {
    GerstnerWave wave;
    wave.setDirection(5.0f);
    wave.setAmplitude(0.5f);
    wave.setWavelength(4.0f);
    wave.setSpeed(2.0f);
    std::vector<unsigned char> bytes = envelopeBytes(blank, c.version);
    appendRaw(bytes, c.body);
    ASSERT_TRUE(readInto(wave, bytes, c.version)) << c.why;
    EXPECT_NEAR(wave.getDirection(), c.direction, 1e-4f) << c.why;  // degrees through float radians
    EXPECT_EQ(wave.getAmplitude(), c.amplitude) << c.why;
    EXPECT_EQ(wave.getWavelength(), c.wavelength) << c.why;
    EXPECT_EQ(wave.getSpeed(), c.speed) << c.why;
  }
}

TEST(WaveKindsStream, SpectrumBeforeAnimationSkipsThirtyTwoBytes) {
  const SpectrumWave blank;
  const Espectro stored(4, 0.2f, 0.9f);
  ScratchFile recordFile;
  FileStreamRaw recordStream(recordFile.get());
  ASSERT_TRUE(stored.writeTo(recordStream));
  const std::vector<unsigned char> record = recordFile.bytes();

  // In the 2021 layout the envelope is followed by 32 skipped bytes, a flag byte of 1 and the
  // spectrum record; the 0xEE filler shows those bytes are skipped, not parsed.
  std::vector<unsigned char> bytes = envelopeBytes(blank, 2021);
  bytes.insert(bytes.end(), 32, 0xEE);  // four 8-byte values nobody reads
  bytes.push_back(1);
  appendRaw(bytes, record);
  SpectrumWave wave;
  ASSERT_TRUE(readInto(wave, bytes, 2021));
  EXPECT_EQ(arraysOf(wave.getSpectrum()), arraysOf(stored));

  // Flag 0: no record, the spectrum stays.
  std::vector<unsigned char> none = envelopeBytes(blank, kNewest);
  none.push_back(0);
  const std::vector<float> before = arraysOf(wave.getSpectrum());
  ASSERT_TRUE(readInto(wave, none, kNewest));
  EXPECT_EQ(arraysOf(wave.getSpectrum()), before);
}

TEST(WaveKindsStream, SpectrumRecordOfAnUnknownVersionKeepsTheSpectrum) {
  const SpectrumWave blank;
  std::vector<unsigned char> bytes = envelopeBytes(blank, kNewest);
  bytes.push_back(1);
  appendBytes(bytes, std::int32_t{7});
  SpectrumWave wave;
  const std::vector<float> before = arraysOf(wave.getSpectrum());
  testing::internal::CaptureStdout();
  // An unknown spectrum version (7 here) prints the message and still counts as a successful read,
  // with the spectrum left as it was.
  EXPECT_TRUE(readInto(wave, bytes, kNewest));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorry obsolete version. Cannot load\n");
  EXPECT_EQ(arraysOf(wave.getSpectrum()), before);
}

// --- Streams: damaged records ----------------------------------------------------------

TEST(WaveKindsStream, DamagedSpectrumRecordLeavesTheWaveAsItWas) {
  SpectrumWave source;
  source.setNameId("Stored");
  const std::vector<unsigned char> valid = recordBytes(source);
  // The train count sits past the envelope, the flag byte and a further 260 bytes of the record.
  const std::size_t countAt = envelopeBytes(source, kNewest).size() + 1 + 4 + 256;
  const auto withCount = [&](std::int32_t n) {
    std::vector<unsigned char> bytes = valid;
    std::memcpy(bytes.data() + countAt, &n, 4);
    return bytes;
  };
  struct Case {
    std::vector<unsigned char> bytes;
    const char* why;
  } cases[] = {
      {withCount(-3), "negative train count"},
      {withCount(1 << 30), "absurd train count"},
      {withCount(11), "more trains than the record holds"},
      {std::vector<unsigned char>(valid.begin(), valid.end() - 3), "record cut short"},
  };
  // A fresh wave named "Kept" for each case: the envelope's name "Stored" must not be committed
  // when the kind's fields fail.
  for (const Case& c : cases) {
    SpectrumWave wave;
    wave.setNameId("Kept");
    const std::vector<float> before = arraysOf(wave.getSpectrum());
    EXPECT_FALSE(readInto(wave, c.bytes, kNewest)) << c.why;
    EXPECT_STREQ(wave.getCharNameId(), "Kept") << c.why;
    EXPECT_EQ(arraysOf(wave.getSpectrum()), before) << c.why;
  }
}

TEST(WaveKindsStream, DamagedFractalRecordLeavesTheWaveAsItWas) {
  FractalWave source;
  const std::vector<unsigned char> valid = recordBytes(source);
  // amplitude (8), angle and its pair (12), roughness and lacunarity (16)
  const std::size_t octavesAt = envelopeBytes(source, kNewest).size() + 8 + 12 + 16;
  const auto withOctaves = [&](std::int32_t n) {
    std::vector<unsigned char> bytes = valid;
    std::memcpy(bytes.data() + octavesAt, &n, 4);
    return bytes;
  };
  struct Case {
    std::vector<unsigned char> bytes;
    const char* why;
  } cases[] = {
      {withOctaves(-1), "negative octave count"},
      {withOctaves(FractalWave::kMaxOctaves + 1), "more octaves than any wave takes"},
      {withOctaves(0x7FFFFFFF), "a count that would allocate without bound"},
      {withOctaves(5), "one weight more than the record holds"},
      {std::vector<unsigned char>(valid.begin(), valid.begin() + octavesAt + 2), "cut inside the count"},
      {std::vector<unsigned char>(valid.begin(), valid.end() - 1), "cut inside the last weight"},
  };
  // The name, amplitude, octave count and weight count must all stay at their preset values.
  for (const Case& c : cases) {
    FractalWave wave;
    wave.setNameId("Kept");
    wave.setAmplitude(0.25);
    EXPECT_FALSE(readInto(wave, c.bytes, kNewest)) << c.why;
    EXPECT_STREQ(wave.getCharNameId(), "Kept") << c.why;
    EXPECT_EQ(wave.getAmplitude(), 0.25) << c.why;
    EXPECT_EQ(wave.getOctaves(), 4) << c.why;
    EXPECT_EQ(wave.getWeights().size(), 5u) << c.why;
  }
}

TEST(WaveKindsStream, FractalWithoutStoredWeightsDerivesThem) {
  // Old records may carry no weights; the octave count they store must
  // still find a weight for every octave.
  FractalWave source;
  ASSERT_TRUE(source.setOctaves(2));
  std::vector<unsigned char> bytes = recordBytes(source);
  // The weights flag is found by counting back from the end, and it is asserted to be 1 before it
  // is cleared and the bytes after it dropped.
  const std::size_t weightsFlagAt = bytes.size() - 2 * 8 - 1;
  ASSERT_EQ(bytes[weightsFlagAt], 1);
  bytes[weightsFlagAt] = 0;
  bytes.resize(weightsFlagAt + 1);
  FractalWave wave;
  // Nine octaves first, so the weights left over from before cannot pass for the derived ones.
  ASSERT_TRUE(wave.setOctaves(9));
  ASSERT_TRUE(readInto(wave, bytes, kNewest));
  EXPECT_EQ(wave.getOctaves(), 2);
  ASSERT_EQ(wave.getWeights().size(), 3u);
  // The third weight is (2^2)^−1.5 = 4^−1.5 = 0.125, the same law as the default weights.
  EXPECT_NEAR(wave.getWeights()[2], std::pow(4.0, -1.5), 1e-15);
}
