#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "swcore/foam/Foam.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/host/VT_Image.h"
#include "swcore/mesh/SWMalla.h"

using vantor::Box2;
using vantor::VT_Image;
using vantor::sw::Foam;
using FoamMesh = vantor::sw::FoamMesh<SWMalla>;

namespace {

// Sums of many doubles in [0, 1]: the explicit step only reorders additions.
constexpr double kSumRoundOff = 1e-9;

// An n × n-cell foam layer over a 2n × 2n box: nodes 2 m apart.
FoamMesh layer(unsigned cells) {
  FoamMesh foam;
  const double half = cells;
  foam.setDensityFieldResolution(cells, cells, {{-half, -half}, {half, half}});
  return foam;
}

double total(const FoamMesh& foam) {
  const auto& field = foam.getDensityField();
  return std::accumulate(field.data(), field.data() + field.size(), 0.0);
}

}  // namespace

TEST(FoamMesh, ConstructorSetsUpTheUnitTextureGridByItsRule) {
  FoamMesh foam;
  // √(1/100) = 0.1 per cell, ⌊1/0.1⌋ + 1 = 11 cells per side: the rule gives 121 cells, not at most 100.
  EXPECT_EQ(foam.getTextureResolution().x, 11u);
  EXPECT_EQ(foam.getTextureResolution().y, 11u);
  EXPECT_FLOAT_EQ(foam.getTexture().cellSize.x, 0.1f);
  EXPECT_TRUE(foam.getDensityField().empty());
  EXPECT_EQ(foam.refImgTexture().width(), 0u);
  EXPECT_TRUE(foam.getFlags().test(FoamMesh::IMAGE_INVALID));
}

TEST(FoamMesh, NodeGridIsCentredWithOneNodeMoreThanCells) {
  FoamMesh foam;
  foam.setDensityFieldResolution(4, 2, {{10.0, 20.0}, {18.0, 21.0}});
  const auto& field = foam.getDensityField();
  EXPECT_EQ(field.nx(), 5u);
  EXPECT_EQ(field.nz(), 3u);
  EXPECT_DOUBLE_EQ(field.spacing().x, 2.0);
  EXPECT_DOUBLE_EQ(field.spacing().y, 0.5);
  // The box's position is not used: the field sits on the origin.
  EXPECT_DOUBLE_EQ(field.box().min.x, -4.0);
  EXPECT_DOUBLE_EQ(field.box().max.y, 0.5);
  // A new box divides by the node count, not the cell count.
  foam.addDensity(1, 1, 0.5);
  foam.setDensityFieldBox({{0.0, 0.0}, {10.0, 6.0}});
  EXPECT_DOUBLE_EQ(field.spacing().x, 2.0);
  EXPECT_DOUBLE_EQ(field.spacing().y, 2.0);
  EXPECT_DOUBLE_EQ(field(1, 1), 0.5);
}

TEST(FoamMesh, OutOfRangeSizesAndNodesChangeNothing) {
  FoamMesh foam = layer(4);
  foam.addDensity(2, 2, 0.3);
  foam.setDensityFieldResolution(0, 4, {{0, 0}, {1, 1}});
  foam.setDensityFieldResolution(VT_Image::kMaxSide + 1, 1, {{0, 0}, {1, 1}});
  foam.setDensityFieldResolution(VT_Image::kMaxSide, VT_Image::kMaxSide, {{0, 0}, {1, 1}});
  EXPECT_EQ(foam.getDensityField().nx(), 5u);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(2, 2), 0.3);
  foam.addDensity(5, 0, 1.0);
  foam.addDensity(0, 5, 1.0);
  EXPECT_DOUBLE_EQ(total(foam), 0.3);
  foam.setTextureResolution(64, 64);
  foam.setTextureResolution(0, 64);
  foam.setTextureResolution(VT_Image::kMaxSide, VT_Image::kMaxSide);
  EXPECT_EQ(foam.getTextureResolution().x, 64u);
}

TEST(FoamMesh, AddDensityClamps) {
  FoamMesh foam = layer(2);
  foam.addDensity(1, 1, 2.0);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(1, 1), 1.0);
  foam.addDensity(1, 1, -5.0);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(1, 1), 0.0);
  foam.addDensity(1, 1, std::nan(""));
  EXPECT_DOUBLE_EQ(foam.getDensityField()(1, 1), 0.0);
}

TEST(FoamDiffusion, SingleNodeOnThreeByThreeOvershootsAndClamps) {
  // dt · diffusion = 0.85 lies beyond the stability limit 1/4: the centre
  // would go to 1 − 4 · 0.85 and is clamped to 0.
  FoamMesh foam = layer(2);
  foam.addDensity(1, 1, 1.0);
  foam.diffuseAndDisippate(1.0, 0.85f, 0.0f);
  const auto& field = foam.getDensityField();
  EXPECT_DOUBLE_EQ(field(1, 1), 0.0);
  for (auto [i, j] : {std::pair{0u, 1u}, {2u, 1u}, {1u, 0u}, {1u, 2u}})
    EXPECT_DOUBLE_EQ(field(i, j), double(0.85f)) << i << "," << j;
  for (auto [i, j] : {std::pair{0u, 0u}, {2u, 2u}, {0u, 2u}, {2u, 0u}}) EXPECT_DOUBLE_EQ(field(i, j), 0.0);
}

TEST(FoamDiffusion, KeepsTheTotalAwayFromTheBorderWithinTheStabilityLimit) {
  struct Case {
    double dt;
    float diffusion;
    const char* why;
  } cases[] = {
      {1.0, 0.25f, "at the limit dt·D = 1/4"},
      {0.04, 0.85f, "the default rate at 25 steps per second (0.034)"},
      {0.1, 1.0f, "well inside"},
  };
  for (const Case& c : cases) {
    // 30 steps carry foam at most 30 nodes: from the blob at 38 … 42 it never reaches the border.
    FoamMesh foam = layer(80);
    for (unsigned i = 38; i <= 42; ++i)
      for (unsigned j = 39; j <= 41; ++j) foam.addDensity(i, j, 1.0);
    const double before = total(foam);
    for (int step = 0; step < 30; ++step) foam.diffuseAndDisippate(c.dt, c.diffusion, 0.0f);
    EXPECT_NEAR(total(foam), before, kSumRoundOff) << c.why;
    // The foam spread: the centre fell and a node two away gained.
    EXPECT_LT(foam.getDensityField()(40, 40), 1.0) << c.why;
    EXPECT_GT(foam.getDensityField()(40, 43), 0.0) << c.why;
  }
  // Beyond the limit the clamp destroys foam.
  FoamMesh unstable = layer(40);
  unstable.addDensity(20, 20, 1.0);
  unstable.diffuseAndDisippate(1.0, 0.85f, 0.0f);
  unstable.diffuseAndDisippate(1.0, 0.85f, 0.0f);
  EXPECT_GT(std::fabs(total(unstable) - 1.0), 0.1);
}

TEST(FoamDiffusion, DissipationRemovesItsRatePerStepUntilZero) {
  FoamMesh foam = layer(3);
  foam.addDensity(0, 0, 0.035);
  foam.addDensity(2, 3, 1.0);
  const double fade = 1.0 * double(0.01f);
  for (int step = 1; step <= 5; ++step) {
    foam.diffuseAndDisippate(1.0, 0.0f, 0.01f);
    EXPECT_NEAR(foam.getDensityField()(2, 3), 1.0 - step * fade, 1e-12) << step;
    EXPECT_NEAR(foam.getDensityField()(0, 0), std::max(0.0, 0.035 - step * fade), 1e-12) << step;
    EXPECT_DOUBLE_EQ(foam.getDensityField()(1, 1), 0.0) << "an empty node stays at 0";
  }
}

TEST(FoamDiffusion, RowsSplitAmongWorkersGiveTheSameBits) {
  FoamMesh serial = layer(63);
  for (unsigned i = 0; i < 64; ++i)
    for (unsigned j = 0; j < 64; ++j) serial.addDensity(i, j, ((i * 37 + j * 11) % 17) / 17.0);
  FoamMesh split = serial;
  for (int step = 0; step < 4; ++step) {
    serial.diffuseAndDisippate(0.04, 0.85f, 0.01f);
    split.beginDiffusion();
    std::thread first([&] { split.diffuseRows(0.04, 0.85f, 0.01f, 0, 21); });
    std::thread second([&] { split.diffuseRows(0.04, 0.85f, 0.01f, 21, 64); });
    first.join();
    second.join();
    split.finishDiffusion();
  }
  const auto& a = serial.getDensityField();
  const auto& b = split.getDensityField();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0);
}

TEST(PlainFoam, InitializeAndTheSameStepOnFloats) {
  Foam foam;
  foam.initialize();
  EXPECT_EQ(foam.size(), 4096u);
  EXPECT_FLOAT_EQ(foam.getGridBox().box.min.x, -32.0f);
  EXPECT_FLOAT_EQ(foam.getGridBox().cellSize.x, 1.0f);
  foam.setGridResolution(3, 3);
  ASSERT_EQ(foam.size(), 9u);
  EXPECT_FLOAT_EQ(foam.getGridBox().cellSize.y, 64.0f / 3.0f);
  foam.refScalars()[1 * 3 + 1] = 1.0f;
  foam.diffuseAndDisippate(1.0, 0.85f, 0.0f);
  EXPECT_FLOAT_EQ(foam.getScalars()[4], 0.0f);
  EXPECT_FLOAT_EQ(foam.getScalars()[1], 0.85f);
  EXPECT_FLOAT_EQ(foam.getScalars()[3], 0.85f);
  EXPECT_FLOAT_EQ(foam.getScalars()[0], 0.0f);
  // Refused sizes keep the grid.
  foam.setGridResolution(0, 5);
  foam.setGridResolution(1u << 14, 1u << 14);
  EXPECT_EQ(foam.size(), 9u);
  // A new box keeps counts and values.
  foam.setGridBox({{0.0f, 0.0f}, {3.0f, 6.0f}});
  EXPECT_FLOAT_EQ(foam.getGridBox().cellSize.y, 2.0f);
  EXPECT_FLOAT_EQ(foam.getScalars()[1], 0.85f);
}

TEST(FoamImage, GreyPixelsFollowTheDensityWithVZeroAtTheBottom) {
  // 3 × 3 nodes over a 2 × 2 m box, texture 3 × 3: each pixel lands on a node.
  FoamMesh foam;
  foam.setDensityFieldResolution(2, 2, {{-1.0, -1.0}, {1.0, 1.0}});
  foam.setTextureResolution(3, 3);
  foam.addDensity(2, 0, 1.0);   // x max, z min
  foam.addDensity(0, 2, 0.5);   // x min, z max
  const VT_Image& image = foam.getImgTexture();
  ASSERT_EQ(image.width(), 3u);
  ASSERT_EQ(image.height(), 3u);
  EXPECT_FALSE(foam.getFlags().test(FoamMesh::IMAGE_INVALID));
  // z min (v = 0) is the bottom row after the flip.
  EXPECT_EQ(image.pixel(2, 2)[0], 255);
  EXPECT_EQ(image.pixel(2, 2)[2], 255);
  EXPECT_EQ(image.pixel(0, 0)[1], 127);  // trunc(0.5 · 255)
  EXPECT_EQ(image.pixel(1, 1)[0], 0);
  // Between nodes the image interpolates: a 5-pixel texture puts pixel 3 halfway between nodes 1 and 2.
  foam.setTextureResolution(5, 3);
  const VT_Image& wide = foam.getImgTexture();
  EXPECT_EQ(wide.pixel(3, 2)[0], 127);
}

TEST(FoamImage, InitializeReadsTheImageAgainstX) {
  FoamMesh foam;
  foam.setDensityFieldResolution(4, 4, {{-2.0, -2.0}, {2.0, 2.0}});
  VT_Image picture(4, 4, 8, 24);
  picture.pixel(0, 1)[0] = 255;  // first column: the far x edge
  ASSERT_TRUE(foam.initialize(picture));
  EXPECT_DOUBLE_EQ(foam.getDensityField()(4, 1), 1.0);
  EXPECT_DOUBLE_EQ(total(foam), 1.0);
  // A zero-width image leaves the density zeroed.
  EXPECT_TRUE(foam.initialize(VT_Image()));
  EXPECT_DOUBLE_EQ(total(foam), 0.0);
  // An image on a layer without nodes writes nothing.
  FoamMesh empty;
  EXPECT_TRUE(empty.initialize(picture));
}
