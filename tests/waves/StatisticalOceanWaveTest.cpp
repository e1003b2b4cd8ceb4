// The statistical ocean wave: its tile sampled onto a surface, reset, the
// factory row, pool bindings and the stream record with its version gates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "StreamTestUtil.h"
#include "WaveKindsTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/WaveFactory.h"

using vantor::DVStatisticalOceanWave;
using vantor::FileStreamRaw;
using vantor::Vector3;
using vantor::Wave;
using vantor::sw::VertexDeformation;
using swtest::appendBytes;
using swtest::appendRaw;
using swtest::envelopeBytes;
using swtest::FileVersionGuard;
using swtest::recordBytes;
using swtest::ScratchFile;

namespace {

// The newest file version the reader knows, the one whose record ends with the seed.
constexpr std::int32_t kNewest = 2026;
// The interpolation runs in float on values of a few metres.
constexpr double kFloatInterpolation = 1e-5;

// Sets the file version for the length of the read, writes the bytes to a scratch file and reads
// them back through a raw stream; it returns readFrom's result, so a refused record reads as
// false.
bool readInto(DVStatisticalOceanWave& wave, const std::vector<unsigned char>& bytes, std::int32_t version) {
  FileVersionGuard guard(version);
  ScratchFile file(bytes);
  FileStreamRaw stream(file.get());
  return wave.readFrom(stream);
}

// A grid of a few thousand vertices and a small, quick ocean bound to it.
class StatisticalOcean : public ::testing::Test {
 protected:
  // A 12 × 8 m grid with 0.25 m triangles gives more than a thousand vertices. A power of 5 makes
  // a 32 × 32 tile over a 40 m patch, which is quick to build. init builds the tile from these
  // settings before the wave is bound to the surface.
  void SetUp() override {
    surface.sw_Init(25, 1);
    ASSERT_TRUE(surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{12.0, 8.0}));
    ASSERT_TRUE(surface.setPoligonSize(0.25));
    surface.mesh.recalculateHexaMesh();
    ASSERT_GT(surface.mesh.numVrtx, 1000);
    wave = std::make_unique<DVStatisticalOceanWave>();
    ASSERT_TRUE(wave->setResolutionPower(5));
    ASSERT_TRUE(wave->setPatchSize(40.0f));
    wave->setHeightScale(1.0f);
    wave->init();
    wave->setWaveSurface(&surface);
  }

  int size() const { return surface.mesh.numVrtx; }
  const Vector3<double>& rest(int v) const { return surface.mesh.vertices[std::uint32_t(v)].initPos; }
  const Vector3<double>& displacement(int v) const { return wave->getCurDeform()[std::uint32_t(v)].displacement; }
  // Copies the displacements only, so two samplings can be compared byte for byte with sameBytes.
  std::vector<Vector3<double>> displacements() const {
    std::vector<Vector3<double>> out;
    for (const VertexDeformation& d : wave->getCurDeform()) out.push_back(d.displacement);
    return out;
  }

  // The tile sampled at (u, w) in cells, in double: the reference the
  // vertices are held to.
  Vector3<double> sampleTile(double u, double w) const {
    const auto& tile = *wave->getOceanTile();
    // Bilinear interpolation over the four cells around (u, w): for u = 2.25 and w = 0.5 the
    // weights are 0.375 at cells (2, 0) and (2, 1) and 0.125 at (3, 0) and (3, 1), summing to 1.
    const int i0 = int(std::floor(u)), j0 = int(std::floor(w));
    const double fu = u - i0, fw = w - j0;
    Vector3<double> sum;
    for (int di = 0; di < 2; ++di)
      for (int dj = 0; dj < 2; ++dj) {
        Vector3<float> d;
        tile.disp_ij(i0 + di, j0 + dj, d);
        const double weight = (di ? fu : 1 - fu) * (dj ? fw : 1 - fw);
        sum += Vector3<double>(d) * weight;
      }
    return sum;
  }

  vantor::WaveSurface surface;
  std::unique_ptr<DVStatisticalOceanWave> wave;
};

// Compares raw bytes, so results that differ only in the sign of a zero or in the last bit count
// as different.
bool sameBytes(const std::vector<Vector3<double>>& a, const std::vector<Vector3<double>>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

}  // namespace

// Covers the factory row for TYPE_OCEAN and the constructor's defaults; with no name assigned, the
// name ID is the type name.
TEST(StatisticalOceanWave, DefaultsAndFactoryRow) {
  vantor::WaveFactory factory;
  std::unique_ptr<Wave> made(factory.create(Wave::TYPE_OCEAN));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), 8u);
  EXPECT_EQ(made->getTypeFlag().value(), 0x400u);
  EXPECT_EQ(made->getMode(), Wave::W_WAVE);
  EXPECT_STREQ(made->getTypeName().c_str(), "OceanStatisticalSpectrum");
  EXPECT_STREQ(made->getCharNameId(), "OceanStatisticalSpectrum");

  const auto& wave = static_cast<const DVStatisticalOceanWave&>(*made);
  EXPECT_EQ(wave.getResolutionPower(), 8);
  EXPECT_EQ(wave.getHeightScale(), 0.006f);
  EXPECT_EQ(wave.getPatchSize(), 500.0f);
  EXPECT_EQ(wave.getDepth(), 200.0f);
  EXPECT_EQ(wave.getWindSpeed(), 30.0f);
  EXPECT_EQ(wave.getWindDirection(), 45.0f);
  EXPECT_EQ(wave.getChoppyFactor(), 0.8f);
  EXPECT_EQ(wave.getSeed(), 4217);
  EXPECT_EQ(wave.getSpectrumAmplitude(), 0.00001f);
  EXPECT_EQ(wave.getOppositeFactor(), 0.5f);
  EXPECT_EQ(wave.getDirectionalExponent(), 2.0f);
  EXPECT_EQ(wave.getSmallWaveLength(), 0.1f);
  EXPECT_TRUE(wave.isChoppy());
  const auto* tile = wave.getOceanTile();
  ASSERT_NE(tile, nullptr);
  // A resolution power of 8 gives 2⁸ = 256 cells along each side.
  EXPECT_EQ(tile->getM(), 256);
  EXPECT_EQ(tile->getN(), 256);
  EXPECT_TRUE(tile->isChoppy());
  EXPECT_EQ(tile->getChoppyFactor(), 0.8f);
  EXPECT_EQ(tile->getSizeX(), 500.0f);
  // The 45 degree wind direction in radians, π/4.
  EXPECT_NEAR(tile->getSpectrum().getWindAngle(), 0.7853982f, 1e-7);
}

TEST(StatisticalOceanWave, ResolutionPowerSizesTheTile) {
  DVStatisticalOceanWave wave;
  // The cases run in order on one wave, so a refused power leaves the 8-cell tile of the case
  // before it.
  struct Case {
    std::int32_t power;
    bool accepted;
    int cells;
    const char* why;
  } cases[] = {
      {0, true, 1, "one cell: k = 0 only, a flat ocean"},
      {3, true, 8, ""},
      {-1, false, 8, "negative: refused, tile kept"},
      {13, false, 8, "beyond memory: refused, tile kept"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, wave.setResolutionPower(c.power)) << c.why;
    // init rebuilds the tile from the power the wave holds, so the cell count shows whether the
    // setter took the value.
    wave.init();
    EXPECT_EQ(wave.getOceanTile()->getM(), c.cells) << c.why;
  }
  EXPECT_FALSE(wave.setPatchSize(0.0f));
  EXPECT_FALSE(wave.setPatchSize(-5.0f));
  EXPECT_FALSE(wave.setPatchSize(std::numeric_limits<float>::infinity()));
  // Each refused patch size leaves the default of 500 m.
  EXPECT_EQ(wave.getPatchSize(), 500.0f);
  wave.setResolutionPower(0);
  wave.init();
  // A single cell holds only the zero wave number, so the displacement there is zero at any time.
  wave.preIntegra(3.0);
  Vector3<float> d{1, 1, 1};
  wave.getOceanTile()->disp_ij(0, 0, d);
  EXPECT_EQ(d, Vector3<float>()) << "flat";
}

TEST_F(StatisticalOcean, VerticesSampleTheTileBilinearlyOverTheRestBox) {
  surface.time = 3.0;
  wave->preIntegra(surface.time);
  wave->Integra(0.0, 0, size());
  const auto& box = surface.mesh.initLocBBox;
  const int M = wave->getOceanTile()->getM();
  double largest = 0;
  for (int v = 0; v < size(); ++v) {
    // Each rest position, normalised over the rest box and scaled by M, gives the vertex's cell
    // coordinates: the box's minimum maps to 0 and its maximum to M.
    const double u = (rest(v).x - box.min.x) / (box.max.x - box.min.x) * M;
    const double w = (rest(v).z - box.min.z) / (box.max.z - box.min.z) * M;
    const Vector3<double> expected = sampleTile(u, w);
    // The vertices are held to the double reference within kFloatInterpolation, since the wave
    // interpolates in float.
    EXPECT_NEAR(displacement(v).x, expected.x, kFloatInterpolation) << v;
    EXPECT_NEAR(displacement(v).y, expected.y, kFloatInterpolation) << v;
    EXPECT_NEAR(displacement(v).z, expected.z, kFloatInterpolation) << v;
    largest = std::max(largest, std::fabs(displacement(v).x));
  }
  // A nonzero horizontal displacement shows that the default tile is choppy.
  EXPECT_GT(largest, 0.0) << "choppy by default";
}

TEST_F(StatisticalOcean, FarEdgeOfTheBoxWrapsToTheFirstRow) {
  // Two vertices of one grid row: let the box run exactly from the first to
  // the second, so one maps to u = 0 and the other to u = M.
  int a = 0, b = -1;
  // b ends as the last vertex in a's row that lies more than a metre to its right.
  for (int v = 1; v < size(); ++v)
    if (rest(v).z == rest(a).z && rest(v).x > rest(a).x + 1.0) b = v;
  ASSERT_GE(b, 0);
  auto& box = surface.mesh.initLocBBox;
  box.min.x = rest(a).x;
  box.max.x = rest(b).x;
  wave->preIntegra(1.0);
  wave->Integra(0.0, 0, size());
  // A vertex at u = M samples the same values as one at u = 0, so the tile repeats across the box.
  EXPECT_EQ(displacement(a), displacement(b));
}

TEST_F(StatisticalOcean, ChoppyOffMovesVerticesOnlyVertically) {
  // init follows so that the rebuilt tile carries the new setting.
  wave->setChoppy(false);
  wave->init();
  wave->preIntegra(2.0);
  wave->Integra(0.0, 0, size());
  double largest = 0;
  for (int v = 0; v < size(); ++v) {
    EXPECT_EQ(displacement(v).x, 0.0);
    EXPECT_EQ(displacement(v).z, 0.0);
    EXPECT_EQ(wave->getCurDeform()[std::uint32_t(v)].velocity, Vector3<double>()) << "velocity is not written";
    largest = std::max(largest, std::fabs(displacement(v).y));
  }
  EXPECT_GT(largest, 0.0);
}

TEST_F(StatisticalOcean, FlatRestBoxSamplesTheFirstRowOrColumn) {
  wave->preIntegra(1.5);
  auto& box = surface.mesh.initLocBBox;
  const auto full = box;
  const int M = wave->getOceanTile()->getM();
  struct Case {
    bool flatX, flatZ;
    const char* why;
  } cases[] = {
      {true, false, "flat in x: the profile of row 0 along z"},
      {false, true, "flat in z: the profile of column 0 along x"},
      {true, true, "a point: cell (0, 0)"},
  };
  for (const Case& c : cases) {
    box = full;
    // A box of zero extent along an axis puts every vertex at coordinate 0 on that axis, so they
    // all sample row or column 0 there.
    if (c.flatX) box.max.x = box.min.x;
    if (c.flatZ) box.max.z = box.min.z;
    wave->Integra(0.0, 0, size());
    for (int v = 0; v < size(); v += 37) {
      const double u = c.flatX ? 0.0 : (rest(v).x - full.min.x) / (full.max.x - full.min.x) * M;
      const double w = c.flatZ ? 0.0 : (rest(v).z - full.min.z) / (full.max.z - full.min.z) * M;
      const Vector3<double> expected = sampleTile(u, w);
      EXPECT_NEAR(displacement(v).y, expected.y, kFloatInterpolation) << c.why;
      EXPECT_NEAR(displacement(v).x, expected.x, kFloatInterpolation) << c.why;
    }
  }
  box = full;
  // The full box is restored first, so only these two vertices fall outside it.
  surface.mesh.vertices[5].initPos.x = std::numeric_limits<double>::quiet_NaN();
  surface.mesh.vertices[6].initPos.z = 1e300;
  wave->Integra(0.0, 0, size());
  EXPECT_EQ(displacement(5), Vector3<double>()) << "no cell for a NaN position: no displacement";
  EXPECT_EQ(displacement(6), Vector3<double>()) << "nor for one far off the box";
}

TEST_F(StatisticalOcean, SameBytesWhateverTheWorkerCount) {
  // The reference sampling uses one worker and all vertices in one range.
  wave->preIntegra(4.0);
  wave->Integra(0.0, 0, size());
  const auto whole = displacements();

  // The tile's own passes on two workers, the vertices in two ranges on two threads.
  vantor::lookupWorkspace().nThreads = 2;
  wave->preIntegra(4.0);
  vantor::lookupWorkspace().nThreads = 1;
  // Zeroing the records first makes sure the compared values come from the threaded Integra calls
  // and not from the reference run.
  for (VertexDeformation& d : wave->refCurDeform()) d.setZero();
  std::thread first([&] { wave->Integra(0.0, 0, size() / 2); });
  std::thread second([&] { wave->Integra(0.0, size() / 2, size()); });
  first.join();
  second.join();
  EXPECT_TRUE(sameBytes(whole, displacements()));
}

TEST_F(StatisticalOcean, ResetSamplesTheSurfaceTime) {
  // The wave samples at 6 s and then at 0 s, so the records differ from the 6 s values before
  // reset.
  surface.time = 6.0;
  wave->preIntegra(6.0);
  wave->Integra(0.0, 0, size());
  const auto expected = displacements();
  wave->preIntegra(0.0);
  wave->Integra(0.0, 0, size());
  // reset samples the surface time, 6 s, so it brings back the first sampling byte for byte.
  wave->reset(false, 99.0);  // its time argument is not used
  EXPECT_TRUE(sameBytes(expected, displacements()));
}

TEST_F(StatisticalOcean, RangesOutsideTheMeshAreClipped) {
  wave->preIntegra(1.0);
  // A start below zero is raised to 0, so vertices 0 to 9 are written; vertex 3 shows this.
  wave->Integra(0.0, -50, 10);
  // An end past the mesh stops at its last vertex.
  wave->Integra(0.0, size() - 5, size() + 100);
  // A start after the end is an empty range and writes nothing.
  wave->Integra(0.0, 20, 10);
  EXPECT_NE(displacement(3), Vector3<double>());
}

TEST(StatisticalOceanWave, ParameterBlockBindsSixFieldsUntilTheWaveGoes) {
  // The pool may hold entries from other waves, so the test checks only the change in its size.
  vantor::AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;
  auto wave = std::make_unique<DVStatisticalOceanWave>();
  // Setting the parameter block binds six animatable fields to pool variables, each with its
  // parameter ID and with the wave as owner.
  wave->setUsrParamBlock(&block);
  struct Binding {
    const void* field;
    int paramId;
  } bindings[] = {
      {&wave->getHeightScale(), 40233},   {&wave->getDepth(), 40228},          {&wave->getWindSpeed(), 40230},
      {&wave->getWindDirection(), 40231}, {&wave->getOppositeFactor(), 40263}, {&wave->getChoppyFactor(), 40232},
  };
  for (const Binding& b : bindings) {
    const vantor::ANIFloatBase* var = pool.findVariable(b.field);
    ASSERT_NE(var, nullptr) << b.paramId;
    EXPECT_EQ(var->getParamId(), b.paramId);
    EXPECT_EQ(var->getOwner(), wave.get());
  }
  const std::size_t boundBefore = pool.size();
  // Destroying the wave removes its six bindings and two further pool entries.
  wave.reset();
  EXPECT_EQ(pool.size(), boundBefore - 6 - 2);
}

// --- Stream ------------------------------------------------------------------------------

TEST(StatisticalOceanWaveStream, RoundTripRestoresFieldsAndAnimation) {
  vantor::ParamBlock block;
  DVStatisticalOceanWave saved;
  saved.setUsrParamBlock(&block);
  ASSERT_TRUE(saved.setResolutionPower(4));
  saved.setDepth(12.0f);
  saved.setWindSpeed(11.0f);
  saved.setWindDirection(130.0f);
  saved.setChoppyFactor(1.25f);
  saved.setChoppy(false);
  saved.setHeightScale(0.5f);
  saved.setPatchSize(64.0f);
  saved.setSmallWaveLength(0.3f);
  saved.setOppositeFactor(0.2f);
  saved.setSeed(99);
  saved.init();
  // One key on the wind speed, value 14 at time 2, is the animation the record must carry.
  vantor::lookupAniVarPool().findVariable(&saved.getWindSpeed())->addKey(2.0, 14.0);

  // The round trip runs once for each value of roundTrip's byte-order flag, each time into a fresh
  // wave.
  for (bool endian : {false, true}) {
    DVStatisticalOceanWave loaded;
    loaded.setUsrParamBlock(&block);
    {
      FileVersionGuard guard(kNewest);
      ASSERT_TRUE(swtest::roundTrip(saved, loaded, endian));
    }
    EXPECT_EQ(loaded.getResolutionPower(), 4);
    EXPECT_EQ(loaded.getDepth(), 12.0f);
    EXPECT_EQ(loaded.getWindSpeed(), 11.0f);
    EXPECT_EQ(loaded.getWindDirection(), 130.0f);
    EXPECT_EQ(loaded.getChoppyFactor(), 1.25f);
    EXPECT_FALSE(loaded.isChoppy());
    EXPECT_EQ(loaded.getHeightScale(), 0.5f);
    EXPECT_EQ(loaded.getPatchSize(), 64.0f);
    EXPECT_EQ(loaded.getSmallWaveLength(), 0.3f);
    EXPECT_EQ(loaded.getOppositeFactor(), 0.2f);
    EXPECT_EQ(loaded.getSeed(), 99);
    // The tile was rebuilt from the loaded fields, but with the seed held
    // before reading; the loaded seed acts at the next init.
    const auto* tile = loaded.getOceanTile();
    EXPECT_EQ(tile->getM(), 16);
    EXPECT_EQ(tile->getDepth(), 12.0f);
    EXPECT_FALSE(tile->isChoppy());
    EXPECT_EQ(tile->getSeed(), 4217);
    loaded.init();
    EXPECT_EQ(loaded.getOceanTile()->getSeed(), 99);
    const auto& keys = vantor::lookupAniVarPool().findVariable(&loaded.getWindSpeed())->getKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (vantor::AniKey{2.0, 14.0}));
  }
}

TEST(StatisticalOceanWaveStream, LayoutFollowsTheFileVersion) {
  const DVStatisticalOceanWave blank;
  // Builds the tile fields in record order: power 3, four floats, the choppy byte and the height
  // scale, then, from version 2014, the patch size, small-wave length and opposite factor.
  const auto tileFields = [](bool withPatch) {
    std::vector<unsigned char> bytes;
    appendBytes(bytes, std::int32_t{3});
    for (float v : {20.0f, 9.0f, 10.0f, 0.6f}) appendBytes(bytes, v);  // depth, wind, direction, choppy factor
    bytes.push_back(1);
    appendBytes(bytes, 0.25f);  // height scale
    if (withPatch)
      for (float v : {80.0f, 0.2f, 0.7f}) appendBytes(bytes, v);  // patch, small wave, opposite factor
    return bytes;
  };
  // Each case gives the fields present in a record of its version, and the patch size, small-wave
  // length and opposite factor the wave holds after reading.
  struct Case {
    std::int32_t version;
    bool tile;
    bool patch;
    bool seed;
    float patchSize, smallWave, opposite;
    const char* why;
  } cases[] = {
      {2013, true, false, false, 300.0f, 0.05f, 0.5f, "no patch fields: opposite factor reset to 0.5, the others kept"},
      {2014, true, true, false, 80.0f, 0.2f, 0.7f, "patch fields stored"},
      {2025, true, true, false, 80.0f, 0.2f, 0.7f, "animation, no seed"},
      {2026, true, true, true, 80.0f, 0.2f, 0.7f, "seed stored last"},
      {2026, false, false, true, 300.0f, 0.05f, 0.9f, "no tile byte: only the seed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each wave starts from 300 m, 0.05 and 0.9, values no record carries, so the expectations can
    // tell stored fields from kept ones.
    DVStatisticalOceanWave wave;
    wave.setPatchSize(300.0f);
    wave.setSmallWaveLength(0.05f);
    wave.setOppositeFactor(0.9f);
    const auto* tileBefore = wave.getOceanTile();
    std::vector<unsigned char> bytes = envelopeBytes(blank, c.version);
    // A byte before the tile fields says whether they follow; a zero skips straight to the seed.
    bytes.push_back(c.tile ? 1 : 0);
    if (c.tile) appendRaw(bytes, tileFields(c.patch));
    if (c.seed) appendBytes(bytes, std::int32_t{77});
    ASSERT_TRUE(readInto(wave, bytes, c.version));
    EXPECT_EQ(wave.getPatchSize(), c.patchSize);
    EXPECT_EQ(wave.getSmallWaveLength(), c.smallWave);
    EXPECT_EQ(wave.getOppositeFactor(), c.opposite);
    // Without a stored seed, the default 4217 remains.
    EXPECT_EQ(wave.getSeed(), c.seed ? 77 : 4217);
    if (c.tile) {
      EXPECT_EQ(wave.getResolutionPower(), 3);
      // Power 3 gives 2³ = 8 cells.
      EXPECT_EQ(wave.getOceanTile()->getM(), 8) << "rebuilt";
      EXPECT_EQ(wave.getDepth(), 20.0f);
      EXPECT_EQ(wave.getHeightScale(), 0.25f);
      EXPECT_TRUE(wave.isChoppy());
    } else {
      EXPECT_EQ(wave.getOceanTile(), tileBefore) << "no tile fields: no rebuild";
      EXPECT_EQ(wave.getResolutionPower(), 8);
    }
  }
}

// A stored power sizes the tile; one that would make no tile or an absurd
// one refuses the record, and the wave keeps its tile.
TEST(StatisticalOceanWaveStream, DamagedRecordLeavesWaveAndTileAsTheyWere) {
  DVStatisticalOceanWave source;
  const std::vector<unsigned char> valid = recordBytes(source);
  // Offsets into the record: a presence byte follows the envelope, then come the int32 power, four
  // floats from depth to choppy factor, the choppy byte and the height scale, after which patchAt
  // lands on the patch size.
  const std::size_t powerAt = envelopeBytes(source, kNewest).size() + 1;
  const std::size_t depthAt = powerAt + 4;
  const std::size_t patchAt = powerAt + 4 + 16 + 1 + 4;
  // Both helpers copy the valid record and overwrite four bytes at the offset in the host's byte
  // order.
  const auto withInt = [&](std::size_t at, std::int32_t n) {
    std::vector<unsigned char> bytes = valid;
    std::memcpy(bytes.data() + at, &n, 4);
    return bytes;
  };
  const auto withFloat = [&](std::size_t at, float f) {
    std::vector<unsigned char> bytes = valid;
    std::memcpy(bytes.data() + at, &f, 4);
    return bytes;
  };
  // Each case damages one field or cuts the record short. depthAt + 4, + 8 and + 12 are the wind
  // speed, direction and choppy factor; patchAt − 4 is the height scale; patchAt + 4 and + 8 are
  // the small-wave length and opposite factor.
  struct Case {
    std::vector<unsigned char> bytes;
    const char* why;
  } cases[] = {
      {withInt(powerAt, -1), "negative power: a tile of no cells"},
      {withInt(powerAt, 13), "8192² cells: beyond memory"},
      {withInt(powerAt, 1 << 30), "absurd power"},
      {withFloat(patchAt, 0.0f), "tile of no size"},
      {withFloat(patchAt, std::numeric_limits<float>::quiet_NaN()), "tile of NaN size"},
      // Values the tile takes to square roots, divisions and integer phases
      // (a NaN depth was accepted once, found by fuzzing).
      {withFloat(depthAt, std::numeric_limits<float>::quiet_NaN()), "NaN depth"},
      {withFloat(depthAt, -200.0f), "negative depth"},
      {withFloat(depthAt, 0.0f), "no water"},
      {withFloat(depthAt, std::numeric_limits<float>::infinity()), "infinite depth"},
      {withFloat(depthAt + 4, -1.0f), "negative wind speed"},
      {withFloat(depthAt + 4, std::numeric_limits<float>::infinity()), "infinite wind speed"},
      {withFloat(depthAt + 8, std::numeric_limits<float>::quiet_NaN()), "NaN wind direction"},
      {withFloat(depthAt + 12, std::numeric_limits<float>::infinity()), "infinite choppy factor"},
      {withFloat(patchAt - 4, std::numeric_limits<float>::quiet_NaN()), "NaN height scale"},
      {withFloat(patchAt + 4, -0.1f), "negative small-wave length"},
      {withFloat(patchAt + 8, std::numeric_limits<float>::quiet_NaN()), "NaN opposite factor"},
      {std::vector<unsigned char>(valid.begin(), valid.end() - 2), "cut inside the seed"},
      {std::vector<unsigned char>(valid.begin(), valid.begin() + powerAt + 6), "cut inside the tile fields"},
  };
  for (const Case& c : cases) {
    // A power of 2 gives a 4-cell tile, unlike the default 256, so any rebuild or partial read
    // would show.
    DVStatisticalOceanWave wave;
    wave.setNameId("Kept");
    ASSERT_TRUE(wave.setResolutionPower(2));
    wave.init();
    const auto* tile = wave.getOceanTile();
    EXPECT_FALSE(readInto(wave, c.bytes, kNewest)) << c.why;
    EXPECT_STREQ(wave.getCharNameId(), "Kept") << c.why;
    EXPECT_EQ(wave.getResolutionPower(), 2) << c.why;
    // The tile object is the same one: a refused record neither rebuilds nor replaces it.
    EXPECT_EQ(wave.getOceanTile(), tile) << c.why;
    EXPECT_EQ(wave.getOceanTile()->getM(), 4) << c.why;
    EXPECT_EQ(wave.getPatchSize(), 500.0f) << c.why;
    EXPECT_EQ(wave.getDepth(), 200.0f) << c.why;
  }
}

// The host's ceiling bounds the tile before anything is allocated: the
// constructor's default, the setter, init and a stored record all stop at it.
TEST(StatisticalOceanWaveStream, HostCeilingBoundsTheTile) {
  // The ceiling is static, shared by every wave, so the guard restores it when the test ends,
  // whether it passes or fails.
  struct CeilingGuard {
    std::int32_t previous = DVStatisticalOceanWave::getResolutionCeiling();
    ~CeilingGuard() { DVStatisticalOceanWave::setResolutionCeiling(previous); }
  } guard;
  EXPECT_EQ(DVStatisticalOceanWave::getResolutionCeiling(), DVStatisticalOceanWave::kMaxResolutionPower);

  DVStatisticalOceanWave four;
  ASSERT_TRUE(four.setResolutionPower(4));
  four.init();
  DVStatisticalOceanWave three;
  ASSERT_TRUE(three.setResolutionPower(3));
  three.init();
  // Records of powers 4 and 3 are taken before the ceiling is lowered.
  const std::vector<unsigned char> fourBytes = recordBytes(four), threeBytes = recordBytes(three);

  // With the ceiling at 3, a power-3 tile has 8 cells and a power-4 tile would have 16.
  DVStatisticalOceanWave::setResolutionCeiling(3);
  DVStatisticalOceanWave wave;
  EXPECT_EQ(wave.getResolutionPower(), 3) << "the default 8 stops at the ceiling";
  EXPECT_EQ(wave.getOceanTile()->getM(), 8);
  EXPECT_FALSE(wave.setResolutionPower(4));
  const auto* tile = wave.getOceanTile();
  // The power-4 record is refused and the tile stays; the power-3 record reads.
  EXPECT_FALSE(readInto(wave, fourBytes, kNewest));
  EXPECT_EQ(wave.getOceanTile(), tile);
  EXPECT_EQ(wave.getResolutionPower(), 3);
  EXPECT_TRUE(readInto(wave, threeBytes, kNewest));
  EXPECT_EQ(wave.getOceanTile()->getM(), 8);

  // Above the ceiling, init keeps the tile it has.
  ASSERT_TRUE(four.getOceanTile() != nullptr);
  // four still holds power 4, above the ceiling, and init keeps its 16-cell tile instead of
  // building a new one.
  four.init();
  EXPECT_EQ(four.getOceanTile()->getM(), 16);

  // The ceiling is clamped to 0 at the low end and to kMaxResolutionPower at the high end.
  DVStatisticalOceanWave::setResolutionCeiling(-4);
  EXPECT_EQ(DVStatisticalOceanWave::getResolutionCeiling(), 0);
  DVStatisticalOceanWave::setResolutionCeiling(40);
  EXPECT_EQ(DVStatisticalOceanWave::getResolutionCeiling(), DVStatisticalOceanWave::kMaxResolutionPower);
}
