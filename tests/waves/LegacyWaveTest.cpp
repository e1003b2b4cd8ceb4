// Legacy wave records: the flat record of the oldest scene files at each
// version gate, every conversion into a current kind, and records or
// conversions whose counts do not fit, each refused with nothing changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/LegacyWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/ScriptedWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"

using swtest::appendBytes;
using swtest::FileVersionGuard;
using swtest::ScratchFile;
using vantor::LegacyWave;
using vantor::Vector3;

namespace {

// The values a test record carries (distinct, so a field read from the
// wrong place shows).
struct Stored {
  std::string name = "Old wave";
  // Control points as (vertex, value) pairs. Vertices 3 and 7 lie inside the fixture mesh, which
  // has more than 8 vertices.
  std::vector<std::pair<std::int32_t, double>> points = {{3, 0.5}, {7, -1.25}};
  std::int32_t declaredPoints = -1;  // -1: the number of `points`
  double cpFrequency = 0.75, maxAmp = 0.125, cpStart = 1.5;
  std::int32_t cpCycles = 7;
  double pertVelocity = 2.5, springK = 40.0, damping = 0.3, depth = 0.8;
  double frAmplitude = 0.6;
  float frAngle = 30.0f, frCos = 0.8660254f, frSin = 0.5000001f;
  double frRoughness = 1.2, frLacunarity = 2.1;
  std::int32_t frOctaves = 3;
  Vector3<double> frOffset{0.1, 0.2, 0.3};
  double frDetail = 0.9, frSpeed = 1.1, frScaleX = 1.3, frScaleZ = 1.4;
  std::vector<double> weights = {1.0, 0.41, 0.17};  // empty: none stored
  int spectrumTrains = 3;                           // -1: no spectrum; -2: a record of an obsolete version
  std::int32_t storedTrains = 0;                    // non-zero: the count written in the spectrum record instead
  float weight = 0.7f;
  bool active = false;
};

// Per-vertex test values. Current y is 0.01·i and initial y is 0.5 + i, which differ at every
// index, so reading one block in place of the other shows.
double nowY(int i) { return 0.01 * i; }
double nowVy(int i) { return -0.02 * i; }
double initY(int i) { return 0.5 + i; }
double initVy(int i) { return 0.25 * i; }

// Produces the bytes of a real Espectro record with the given number of trains, written by
// Espectro itself. The legacy record can then embed exactly what the spectrum reader expects.
std::vector<unsigned char> spectrumRecordBytes(int trains) {
  Espectro spectrum(trains, 0.2f, 0.9f);
  // Type 2 is what ReadsEveryVersionGate and the spectrum conversion later check.
  spectrum.setTipo(2);
  ScratchFile file;
  vantor::FileStreamRaw stream(file.get());
  EXPECT_TRUE(spectrum.writeTo(stream));
  return file.bytes();
}

// One per-vertex entry: a presence byte, then y and vy only when present, then one further byte
// that the reader must step over.
void appendPunto(std::vector<unsigned char>& out, bool present, double y, double vy) {
  out.push_back(present ? 1 : 0);
  if (present) {
    appendBytes(out, y);
    appendBytes(out, vy);
  }
  out.push_back(0xAB);  // the old writer's own byte
}

// Lays the flat record out field by field in reading order. vertices must equal the mesh's vertex
// count, and version decides which trailing blocks appear.
std::vector<unsigned char> legacyRecord(const Stored& r, int vertices, std::int32_t version) {
  std::vector<unsigned char> b;
  // The leading bytes and the −5 are not asserted by any test. They only have to be consumed so
  // that the name lands in the right place.
  b.push_back(0x11);
  appendBytes(b, std::int32_t{-5});
  b.push_back(0x22);
  b.push_back(0x33);
  // The name is a fixed 256-byte, zero-padded field. strncpy into a zeroed buffer one short of its
  // size keeps the last byte zero.
  char name[256] = {};
  std::strncpy(name, r.name.c_str(), sizeof name - 1);
  b.insert(b.end(), name, name + sizeof name);
  // −1 writes the true count. Any other value, including other negatives such as −3, is written as
  // given, so damaged counts can be tested.
  appendBytes(b, r.declaredPoints >= 0 || r.declaredPoints < -1 ? r.declaredPoints
                                                                 : static_cast<std::int32_t>(r.points.size()));
  appendBytes(b, r.cpFrequency);
  appendBytes(b, r.maxAmp);
  appendBytes(b, r.cpStart);
  appendBytes(b, r.cpCycles);
  // These bytes are also never asserted. They keep the fields after them at their offsets.
  b.push_back(0x44);
  b.push_back(1);
  appendBytes(b, std::int32_t{99});
  for (double d : {r.pertVelocity, r.springK, r.damping, r.depth, r.frAmplitude}) appendBytes(b, d);
  for (float f : {r.frAngle, r.frCos, r.frSin}) appendBytes(b, f);
  appendBytes(b, r.frRoughness);
  appendBytes(b, r.frLacunarity);
  appendBytes(b, r.frOctaves);
  appendBytes(b, r.frOffset);
  for (double d : {r.frDetail, r.frSpeed, r.frScaleX, r.frScaleZ}) appendBytes(b, d);
  // A flag byte says whether weights follow. In every record built here their number equals
  // frOctaves, for example 3 weights for 3 octaves.
  b.push_back(r.weights.empty() ? 0 : 1);
  for (double w : r.weights) appendBytes(b, w);
  // Vertex 2 stores no values (present byte 0): it reads as zero.
  for (int i = 0; i < vertices; ++i) appendPunto(b, i != 2, nowY(i), nowVy(i));
  // From 2000 a second per-vertex block holds the initial states, and before 2006 one byte per
  // vertex follows it. So 2005 carries both, and 2006 carries only the initial block.
  if (version >= 2000) {
    for (int i = 0; i < vertices; ++i) appendPunto(b, true, initY(i), initVy(i));
    if (version < 2006) b.insert(b.end(), static_cast<std::size_t>(vertices), 0xCD);
  }
  // The spectrum flag is 0 only for −1. The obsolete case −2 also sets it, so the reader meets
  // that record's version.
  b.push_back(r.spectrumTrains == -1 ? 0 : 1);
  if (r.spectrumTrains >= 0) {
    std::vector<unsigned char> spectrum = spectrumRecordBytes(r.spectrumTrains);
    if (r.storedTrains != 0) std::memcpy(&spectrum[4 + 256], &r.storedTrains, 4);  // after version and name
    b.insert(b.end(), spectrum.begin(), spectrum.end());
  } else if (r.spectrumTrains == -2) {
    appendBytes(b, std::int32_t{2});  // the obsolete reader stops after the version
  }
  // The control points come after the spectrum, so a reader that lost its place in the spectrum
  // would misread them.
  for (const auto& [vertex, value] : r.points) {
    appendBytes(b, vertex);
    appendBytes(b, value);
  }
  // The weight and active flag appear only after 2000. At 2000 itself they are absent, and the
  // tests expect 1.0 and true in their place.
  if (version > 2000) {
    appendBytes(b, r.weight);
    b.push_back(r.active ? 1 : 0);
  }
  return b;
}

// A script that does nothing, for the base conversion.
class IdleScript final : public vantor::ScriptedWave {
 public:
  // Both overrides do nothing, so the conversion into a scripted wave is the only behaviour under
  // test.
  void updateWave() override {}
  void executeScript() override {}
};

class LegacyWaveTest : public ::testing::Test {
 protected:
  // Meshes a 1 by 1 surface with polygon size 0.25. Every record in these tests is written for
  // that vertex count.
  void SetUp() override {
    surface.sw_Init(25, 1);
    ASSERT_TRUE(surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{1.0, 1.0}));
    ASSERT_TRUE(surface.setPoligonSize(0.25));
    // numVrtx is read after recalculateHexaMesh. The assertion below and size() rely on it.
    surface.mesh.recalculateHexaMesh();
    // Control point 7 and the per-vertex checks at index 5 need more than 8 vertices.
    ASSERT_GT(surface.mesh.numVrtx, 8);
  }
  int size() const { return surface.mesh.numVrtx; }

  // Reads `bytes` at `version`; whether it was taken, and whether every byte was consumed.
  bool read(LegacyWave& legacy, const std::vector<unsigned char>& bytes, std::int32_t version, bool* atEnd = nullptr) {
    // The guard sets the file version that the reader consults for the duration of this read.
    FileVersionGuard guard(version);
    ScratchFile file(bytes);
    vantor::FileStreamRaw stream(file.get());
    const bool ok = legacy.readFrom(stream, surface.mesh);
    // A read of EOF straight after readFrom shows that the record was consumed to its last byte
    // and no further.
    if (atEnd != nullptr) *atEnd = std::fgetc(file.get()) == EOF;
    return ok;
  }

  vantor::WaveSurface surface;
};

// Every field of the record against what was stored; the same legacy record
// read at each version gate, each read to its last byte.
TEST_F(LegacyWaveTest, ReadsEveryVersionGateToTheLastByte) {
  struct Case {
    std::int32_t version;
    bool initial, flagBytes, weightActive;
    const char* why;
  };
  const Case cases[] = {
      {1999, false, false, false, "current records only"},
      {2000, true, true, false, "initial records, a byte per vertex after them"},
      {2001, true, true, true, "weight and active flag at the end"},
      {2005, true, true, true, "last version with the per-vertex bytes"},
      {2006, true, false, true, "the per-vertex bytes gone"},
      {2025, true, false, true, "newest"},
  };
  const Stored stored;
  for (const Case& c : cases) {
    LegacyWave legacy;
    bool atEnd = false;
    ASSERT_TRUE(read(legacy, legacyRecord(stored, size(), c.version), c.version, &atEnd)) << c.why;
    EXPECT_TRUE(atEnd) << c.why;
    // Each case reads the same stored values at a different version, so every field below must
    // come out equal whatever the version.
    EXPECT_EQ(legacy.version, c.version);
    EXPECT_STREQ(legacy.name, "Old wave");
    EXPECT_EQ(legacy.numPoints, 2);
    EXPECT_EQ(legacy.cpFrequency, 0.75);
    EXPECT_EQ(legacy.maxAmp, 0.125);
    EXPECT_EQ(legacy.cpStart, 1.5);
    EXPECT_EQ(legacy.cpCycles, 7);
    EXPECT_EQ(legacy.pertVelocity, 2.5);
    EXPECT_EQ(legacy.springK, 40.0);
    EXPECT_EQ(legacy.damping, 0.3);
    EXPECT_EQ(legacy.depth, 0.8);
    EXPECT_EQ(legacy.frAmplitude, 0.6);
    EXPECT_EQ(legacy.frSin, 0.5000001f);
    EXPECT_EQ(legacy.frOctaves, 3);
    EXPECT_EQ(legacy.frOffset, (Vector3<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(legacy.frScaleZ, 1.4);
    EXPECT_EQ(legacy.weightsIn, stored.weights);
    ASSERT_EQ(legacy.stateNow.size(), static_cast<std::size_t>(size()));
    EXPECT_EQ(legacy.stateNow[5].y, nowY(5));
    EXPECT_EQ(legacy.stateNow[5].vy, nowVy(5));
    EXPECT_EQ(legacy.stateNow[2].y, 0.0) << "an item without values reads as zero";
    EXPECT_EQ(legacy.stateInit.size(), c.initial ? static_cast<std::size_t>(size()) : 0u) << c.why;
    if (c.initial) {
      EXPECT_EQ(legacy.stateInit[4].y, initY(4));
    }
    EXPECT_TRUE(legacy.hasSpectrum);
    EXPECT_EQ(legacy.spectrumIn.N, 3);
    // Eighteen floats are six arrays of N = 3.
    EXPECT_EQ(legacy.spectrumIn.arrays.size(), 18u);
    EXPECT_EQ(legacy.spectrumIn.Tipo, 2);
    ASSERT_EQ(legacy.points.size(), 2u);
    EXPECT_EQ(legacy.points[1].vertex, 7);
    EXPECT_EQ(legacy.points[1].value, -1.25);
    // Before 2001 the weight and active flag are not stored, and the defaults of 1.0 and true
    // remain.
    EXPECT_EQ(legacy.weight, c.weightActive ? 0.7f : 1.0f) << c.why;
    EXPECT_EQ(legacy.active, !c.weightActive) << c.why;
  }
}

TEST_F(LegacyWaveTest, ObsoleteSpectrumIsSkippedAndTheRestRead) {
  Stored stored;
  stored.spectrumTrains = -2;
  LegacyWave legacy;
  bool atEnd = false;
  // The obsolete-version message goes to stdout and is captured to compare it exactly.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(read(legacy, legacyRecord(stored, size(), 2010), 2010, &atEnd));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorry obsolete version. Cannot load\n");
  // The obsolete spectrum stops after its version. The points and trailer that follow must still
  // be read to the end.
  EXPECT_TRUE(atEnd);
  EXPECT_FALSE(legacy.hasSpectrum);
  EXPECT_EQ(legacy.points.size(), 2u);
}

// Damaged records in a table: each refused, the stream marked failed and the
// object holding the record it held before.
TEST_F(LegacyWaveTest, RefusesCountsThatDoNotFitWithNothingChanged) {
  struct Case {
    const char* why;
    void (*damage)(Stored&);
  };
  const Case cases[] = {
      {"negative point count", [](Stored& r) { r.declaredPoints = -3; }},
      {"more points declared than stored", [](Stored& r) { r.declaredPoints = 1000000; }},
      {"a point beyond the mesh", [](Stored& r) { r.points[1].first = 100000; }},
      {"a negative point vertex", [](Stored& r) { r.points[0].first = -1; }},
      {"stored weights for too many octaves", [](Stored& r) {
         r.frOctaves = 65;
         r.weights.assign(65, 0.5);
       }},
      {"stored weights for negative octaves", [](Stored& r) { r.frOctaves = -1; }},
      {"spectrum with too many trains", [](Stored& r) { r.storedTrains = Espectro::kMaxTrains + 1; }},
      {"spectrum with negative trains", [](Stored& r) { r.storedTrains = -1; }},
  };
  // A good record is read first, so each refused read can be checked against what it left behind.
  LegacyWave legacy;
  ASSERT_TRUE(read(legacy, legacyRecord(Stored{}, size(), 2010), 2010));
  for (const Case& c : cases) {
    Stored damaged;
    damaged.name = "Damaged";
    c.damage(damaged);
    const std::vector<unsigned char> bytes = legacyRecord(damaged, size(), 2010);
    FileVersionGuard guard(2010);
    ScratchFile file(bytes);
    vantor::FileStreamRaw stream(file.get());
    // The failure must show both in the return value and on the stream, and the name and points
    // must still be the good record's.
    EXPECT_FALSE(legacy.readFrom(stream, surface.mesh)) << c.why;
    EXPECT_TRUE(stream.failed()) << c.why;
    EXPECT_STREQ(legacy.name, "Old wave") << c.why;
    EXPECT_EQ(legacy.points.size(), 2u) << c.why;
  }
  // Every truncation of a good record, at an old and a new version.
  for (std::int32_t version : {1999, 2003, 2010}) {
    Stored other;
    other.name = "Truncated";
    const std::vector<unsigned char> whole = legacyRecord(other, size(), version);
    // Every prefix shorter than the whole record must fail, down to the empty stream.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const std::vector<unsigned char> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      ASSERT_FALSE(read(legacy, part, version)) << version << " cut at " << length;
    }
    // After all these failures the good record survives unchanged.
    EXPECT_STREQ(legacy.name, "Old wave");
  }
}

// Fields that every conversion must copy: the name, the depth, and the current states as
// vertical-only vectors, with vertex 2 at zero. Initial states are added from 2000, and the weight
// and active flag from 2001.
void expectBase(const vantor::Wave& w, int n, std::int32_t version) {
  EXPECT_STREQ(w.getNameId().c_str(), "Old wave");
  EXPECT_EQ(w.getDepth_Pert_Spring(), 0.8);
  for (int i = 0; i < n; ++i) {
    const auto& now = w.getCurDeform()[static_cast<std::uint32_t>(i)];
    ASSERT_EQ(now.displacement, (Vector3<double>{0.0, i == 2 ? 0.0 : nowY(i), 0.0})) << i;
    ASSERT_EQ(now.velocity, (Vector3<double>{0.0, i == 2 ? 0.0 : nowVy(i), 0.0})) << i;
    const auto& init = w.getInitDeform()[static_cast<std::uint32_t>(i)];
    if (version >= 2000) {
      ASSERT_EQ(init.displacement, (Vector3<double>{0.0, initY(i), 0.0})) << i;
      ASSERT_EQ(init.velocity, (Vector3<double>{0.0, initVy(i), 0.0})) << i;
    }
  }
  EXPECT_EQ(w.getWeight(), version > 2000 ? 0.7f : 1.0f);
  EXPECT_EQ(w.isActive(), version <= 2000);
}

// Each conversion, through the dispatch on the kind number, against the record.
TEST_F(LegacyWaveTest, ConvertsIntoEveryKind) {
  // 1999 lacks the initial states and the trailer, while 2010 has both, so each conversion is
  // checked with and without them.
  for (std::int32_t version : {1999, 2010}) {
    LegacyWave legacy;
    ASSERT_TRUE(read(legacy, legacyRecord(Stored{}, size(), version), version));

    vantor::SpringsWave springs;
    vantor::PerturbationWave perturbation;
    // PerturbationWave is converted through a SpringsWave pointer and must yield the same fields.
    for (vantor::SpringsWave* s : {&springs, static_cast<vantor::SpringsWave*>(&perturbation)}) {
      s->setWaveSurface(&surface);
      ASSERT_TRUE(legacy.set_Wave_FromLegacy(*s)) << s->getType();
      expectBase(*s, size(), version);
      EXPECT_EQ(s->getMdl_Spring_MaxAmp(), 0.125);
      EXPECT_EQ(s->getMdl_Pert_Velocity(), 2.5);
      EXPECT_EQ(s->getSpringK(), 40.0) << "the stored constant, not one derived from the velocity";
      EXPECT_EQ(s->getMdl_Spring_K_Damping(), 0.3);
    }

    vantor::CntrlPntsWave cp;
    cp.setWaveSurface(&surface);
    ASSERT_TRUE(legacy.set_Wave_FromLegacy(cp));
    expectBase(cp, size(), version);
    EXPECT_EQ(cp.getSpringK(), 40.0);
    EXPECT_EQ(cp.getFrequency(), 0.75);
    EXPECT_EQ(cp.getAmplitude(), 0.125);
    EXPECT_EQ(cp.getStartTime(), 1.5);
    EXPECT_EQ(cp.getCycles(), 7);
    ASSERT_EQ(cp.getNumPoints(), 2);
    EXPECT_EQ(cp.getPoints()->vertex, 3);
    EXPECT_EQ(cp.getPoints()->next->vertex, 7);
    EXPECT_EQ(cp.getPoints()->next->value, -1.25);
    // UpdateCP must not move a control point off its vertex.
    cp.UpdateCP();
    EXPECT_EQ(cp.getPoints()->next->vertex, 7) << "the point stands on its vertex and stays there";

    vantor::SpectrumWave spectrum;
    spectrum.setWaveSurface(&surface);
    ASSERT_TRUE(legacy.set_Wave_FromLegacy(spectrum));
    expectBase(spectrum, size(), version);
    const Espectro& sp = spectrum.getSpectrum();
    EXPECT_EQ(sp.getN(), 3);
    EXPECT_EQ(sp.getFmi(), 0.2f);
    EXPECT_EQ(sp.getFma(), 0.9f);
    EXPECT_EQ(sp.getTipo(), 2);
    EXPECT_EQ(sp.getAngle(), 0.0f);
    ASSERT_NE(sp.getPhases(), nullptr);
    // The amplitude pointer is compared over all 18 floats, since the six arrays are stored one
    // after another.
    EXPECT_EQ(std::memcmp(sp.getAmplitudes(), legacy.spectrumIn.arrays.data(), 18 * sizeof(float)), 0)
        << "the six arrays as stored, not drawn again";

    vantor::FractalWave fractal;
    fractal.setWaveSurface(&surface);
    ASSERT_TRUE(legacy.set_Wave_FromLegacy(fractal));
    expectBase(fractal, size(), version);
    EXPECT_EQ(fractal.getAmplitude(), 0.6);
    EXPECT_EQ(fractal.getAngle(), 30.0f);
    EXPECT_EQ(fractal.getOctaves(), 3);
    EXPECT_EQ(fractal.getRoughness(), 1.2);
    EXPECT_EQ(fractal.getLacunarity(), 2.1);
    EXPECT_EQ(fractal.getOffset(), (Vector3<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(fractal.getDetail(), 0.9);
    EXPECT_EQ(fractal.getSpeed(), 1.1);
    EXPECT_EQ(fractal.getScaleX(), 1.3);
    ASSERT_EQ(fractal.getWeights().size(), 4u) << "octaves + 1 weights";
    EXPECT_EQ(fractal.getWeights()[1], 0.41) << "the stored weights";
    // An octave beyond the stored weights gets lacunarity^(−k·roughness). For k = 3 that is
    // (2.1³)^(−1.2).
    EXPECT_DOUBLE_EQ(fractal.getWeights()[3], std::pow(2.1 * 2.1 * 2.1, -1.2));

    IdleScript script;
    script.setWaveSurface(&surface);
    ASSERT_TRUE(legacy.set_Wave_FromLegacy(script));
    expectBase(script, size(), version);

    // Kinds the record has nothing for.
    vantor::GerstnerWave gerstner;
    gerstner.setWaveSurface(&surface);
    // The record has no Gerstner mapping, so the conversion is refused and the wave keeps its own
    // name.
    EXPECT_FALSE(legacy.set_Wave_FromLegacy(gerstner));
    EXPECT_STRNE(gerstner.getNameId().c_str(), "Old wave");
  }
}

TEST_F(LegacyWaveTest, FractalWithoutStoredWeightsDerivesThem) {
  Stored stored;
  stored.weights.clear();
  stored.frOctaves = 6;
  LegacyWave legacy;
  ASSERT_TRUE(read(legacy, legacyRecord(stored, size(), 2010), 2010));
  vantor::FractalWave fractal;
  fractal.setWaveSurface(&surface);
  // With no weights stored, all octaves + 1 = 7 weights are derived. The frequency is multiplied
  // by the lacunarity 2.1 each octave, so weight 0 is 1 and weight 1 is 2.1^(−1.2).
  ASSERT_TRUE(legacy.set_FractalWave_FromLegacy(fractal));
  ASSERT_EQ(fractal.getWeights().size(), 7u);
  double frequency = 1.0;
  for (int k = 0; k <= 6; ++k, frequency *= 2.1)
    EXPECT_EQ(fractal.getWeights()[static_cast<std::uint32_t>(k)], std::pow(frequency, -1.2)) << k;
}

// Conversions that do not fit the wave leave it exactly as it was.
TEST_F(LegacyWaveTest, RefusedConversionsLeaveTheWaveAsItWas) {
  LegacyWave legacy;
  ASSERT_TRUE(read(legacy, legacyRecord(Stored{}, size(), 2010), 2010));

  vantor::SpringsWave unbound;
  // Without a surface there is no vertex count to check against, so the conversion is refused and
  // the name stays.
  EXPECT_FALSE(legacy.set_SpringsWave_FromLegacy(unbound)) << "no surface, no vertex count to check";
  EXPECT_STRNE(unbound.getNameId().c_str(), "Old wave");

  vantor::WaveSurface other;
  other.sw_Init(25, 1);
  // A 2 by 1 surface meshes to a different vertex count than the one the record was written for.
  ASSERT_TRUE(other.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{2.0, 1.0}));
  ASSERT_TRUE(other.setPoligonSize(0.25));
  other.mesh.recalculateHexaMesh();
  ASSERT_NE(other.mesh.numVrtx, size());
  vantor::CntrlPntsWave cp;
  cp.setWaveSurface(&other);
  // The damping is recorded first, to show that a refused conversion writes nothing, not even
  // fields unrelated to the mismatch.
  const double damping = cp.getMdl_Spring_K_Damping();
  EXPECT_FALSE(legacy.set_Wave_FromLegacy(cp)) << "per-vertex arrays of another mesh";
  EXPECT_EQ(cp.getNumPoints(), 0);
  EXPECT_EQ(cp.getMdl_Spring_K_Damping(), damping);

  // Octaves the fractal wave cannot take (no weights stored, so the read took them).
  Stored stored;
  stored.weights.clear();
  // With no weights stored the reader accepts any octave count. The fractal conversion must refuse
  // 1000 and keep its default of 4 octaves.
  stored.frOctaves = 1000;
  ASSERT_TRUE(read(legacy, legacyRecord(stored, size(), 2010), 2010));
  vantor::FractalWave fractal;
  fractal.setWaveSurface(&surface);
  EXPECT_FALSE(legacy.set_Wave_FromLegacy(fractal));
  EXPECT_EQ(fractal.getOctaves(), 4);
  EXPECT_STRNE(fractal.getNameId().c_str(), "Old wave");
}

}  // namespace
