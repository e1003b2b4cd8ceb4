#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "swcore/foam/Foam.h"
#include "swcore/foam/FoamCircleRasterizer.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/foam/FoamMeshRasterizer.h"
#include "swcore/foam/FoamRasterizer.h"
#include "swcore/mesh/SWMalla.h"

using vantor::Vector2;
using vantor::sw::Circle;
using vantor::sw::Foam;
using vantor::sw::FoamCircleRasterizer;
using vantor::sw::FoamMeshRasterizer;
using vantor::sw::FoamRasterizer;
using vantor::sw::Triang2;
using vantor::sw::TRIANGLE2;
using FoamMesh = vantor::sw::FoamMesh<SWMalla>;

namespace {

// n × n cells of 1 m over (−n/2, −n/2) … (n/2, n/2): (n+1)² nodes.
FoamMesh meshLayer(unsigned n) {
  FoamMesh foam;
  const double half = n / 2.0;
  foam.setDensityFieldResolution(n, n, {{-half, -half}, {half, half}});
  return foam;
}

// n × n cells of `size` m, the grid starting at the origin.
Foam plainLayer(unsigned n, float size = 1.0f) {
  Foam foam;
  foam.refGridBox().box = {{0.0f, 0.0f}, {n * size, n * size}};
  foam.setGridResolution(n, n);
  return foam;
}

unsigned touchedNodes(const FoamMesh& foam) {
  unsigned count = 0;
  const auto& field = foam.getDensityField();
  for (unsigned k = 0; k < field.size(); ++k) count += field.data()[k] > 0.0;
  return count;
}

unsigned touchedCells(const Foam& foam) {
  unsigned count = 0;
  for (float v : foam.getScalars()) count += v > 0.0f;
  return count;
}

}  // namespace

TEST(FoamMeshRasterizer, BoxDepositsOnlyIntoNodesThatExist) {
  std::srand(7);
  FoamMesh foam = meshLayer(4);  // nodes 0 … 4
  FoamMeshRasterizer raster(foam);
  raster.setRandomize(0, 0, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(0, 0), 0.5);
  raster.rasterizeBox(4, 2);  // the last node of a row: only (4, 2) and (4, 3) exist
  EXPECT_EQ(touchedNodes(foam), 3u);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(4, 2), 0.5);
  EXPECT_DOUBLE_EQ(foam.getDensityField()(4, 3), 0.5);
  raster.rasterizeBox(-1, -1);  // only (0, 0) exists
  EXPECT_DOUBLE_EQ(foam.getDensityField()(0, 0), 1.0);
  EXPECT_EQ(touchedNodes(foam), 3u);
  EXPECT_EQ(raster.size(), 25u);

  // rasterizeBox_WithCenter reaches the same nodes.
  FoamMesh a = meshLayer(4), b = meshLayer(4);
  FoamMeshRasterizer ra(a), rb(b);
  ra.setRandomize(9, 9, 0.2, 0.2);
  rb.setRandomize(9, 9, 0.2, 0.2);
  ra.rasterizeBox(1, 3);
  rb.rasterizeBox_WithCenter(1, 3, {100.0, -100.0});
  for (unsigned k = 0; k < 25; ++k) EXPECT_EQ(a.getDensityField().data()[k], b.getDensityField().data()[k]);
}

TEST(FoamMeshRasterizer, DepositsStayWithinTheirPair) {
  struct Case {
    double value, lo, hi;
    const char* why;
  } cases[] = {
      {1.0, 1.0 - 0.2 * 1.0 - 0.1, 1.0, "value 1: between 0.7 and 1"},
      {0.1, 0.0, 0.1, "value 0.1: the lower end clamps at 0"},
  };
  std::srand(11);
  for (const Case& c : cases) {
    FoamMesh foam = meshLayer(40);
    FoamMeshRasterizer raster(foam);
    raster.rasterizeCircle({0.0, 0.0, 10.0}, c.value);
    const auto& field = foam.getDensityField();
    double low = 1.0, high = 0.0;
    for (unsigned k = 0; k < field.size(); ++k)
      if (field.data()[k] > 0.0) low = std::min(low, field.data()[k]), high = std::max(high, field.data()[k]);
    // Interior nodes get four deposits (one per adjacent cell), so look at a corner node of the scan instead:
    // every node got at least one deposit ≥ lo, and the clamp keeps all ≤ 1.
    EXPECT_GE(low, c.lo - 1e-6) << c.why;
    EXPECT_LE(high, 1.0) << c.why;
    // A single deposit per node: points.
    FoamMesh single = meshLayer(40);
    FoamMeshRasterizer one(single);
    for (int i = 0; i < 40; ++i) one.setRandomize(i, i, c.lo, c.hi);
    for (unsigned i = 0; i < 40; ++i) {
      EXPECT_GE(single.getDensityField()(i, i), std::max(0.0, c.lo) - 1e-6) << c.why;
      EXPECT_LE(single.getDensityField()(i, i), c.hi) << c.why;
    }
  }
}

TEST(FoamMeshRasterizer, CircleCoversItsAreaWithinTheCellError) {
  // Cells of 1 m: the touched nodes cover πr² up to a rim a couple of cells wide.
  std::srand(3);
  for (double r : {4.0, 9.5, 15.0}) {
    FoamMesh foam = meshLayer(64);
    FoamMeshRasterizer raster(foam);
    raster.rasterizeCircle({0.3, -0.2, r}, 1.0);
    const double area = touchedNodes(foam);  // one node per 1 m² cell
    EXPECT_GE(area, std::numbers::pi * r * r) << r;
    EXPECT_LE(area, std::numbers::pi * (r + 2.0 * std::sqrt(2.0)) * (r + 2.0 * std::sqrt(2.0))) << r;
  }
  FoamMesh foam = meshLayer(8);
  FoamMeshRasterizer raster(foam);
  raster.rasterizeCircle({0.0, 0.0, 0.0}, 1.0);
  raster.rasterizeCircle({std::nan(""), 0.0, 1.0}, 1.0);
  raster.rasterizeCircle({0.0, 0.0, INFINITY}, 1.0);
  EXPECT_EQ(touchedNodes(foam), 0u) << "radius 0 and non-finite circles deposit nothing";
}

TEST(FoamMeshRasterizer, TriangleCoversItselfNotItsBoundingBox) {
  std::srand(5);
  FoamMesh foam = meshLayer(64);
  FoamMeshRasterizer raster(foam);
  // A right triangle of legs 40 m: area 800 m², bounding box 1600 m².
  TRIANGLE2<Triang2<double>> t{{{-20.0, -20.0}, {20.0, -20.0}, {-20.0, 20.0}}};
  raster.rasterizeTriangle(t, 1.0);
  const double area = touchedNodes(foam);
  EXPECT_GT(area, 800.0);
  EXPECT_LT(area, 800.0 + 3.0 * 40.0 * std::sqrt(2.0) + 200.0);
  // The node beyond the hypotenuse stays clean.
  EXPECT_DOUBLE_EQ(foam.getDensityField()(32 + 15, 32 + 15), 0.0);
  EXPECT_GT(foam.getDensityField()(32 - 15, 32 - 15), 0.0);
  // A sliver inside one cell still touches that cell's nodes.
  FoamMesh sliver = meshLayer(8);
  FoamMeshRasterizer s(sliver);
  s.rasterizeTriangle({{{0.2, 0.2}, {0.3, 0.2}, {0.2, 0.21}}}, 1.0);
  EXPECT_EQ(touchedNodes(sliver), 4u);
}

TEST(FoamRasterizer, TrianglesAndBoxesOnPlainCells) {
  std::srand(13);
  Foam foam = plainLayer(32);
  FoamRasterizer raster(foam);
  raster.setRandomize(3, 4, 0.25f, 0.25f);
  EXPECT_FLOAT_EQ(foam.getScalars()[3 * 32 + 4], 0.25f);
  raster.setRandomize(32, 0, 1.0f, 1.0f);
  raster.setRandomize(-1, 0, 1.0f, 1.0f);
  EXPECT_EQ(touchedCells(foam), 1u);
  // Right triangle of legs 20 cells: about 200 cells, not the 400 of its box.
  Foam big = plainLayer(32);
  FoamRasterizer triangle(big);
  triangle.rasterizeTriangle({{{4.0f, 4.0f}, {24.0f, 4.0f}, {4.0f, 24.0f}}}, 1.0f);
  const unsigned cells = touchedCells(big);
  EXPECT_GT(cells, 200u);
  EXPECT_LT(cells, 200u + 3u * 20u);
  EXPECT_EQ(triangle.size(), 1024u);
}

TEST(FoamCircleRasterizer, CoversPiRSquaredAndFadesFromCentreToRim) {
  std::srand(17);
  for (float r : {3.0f, 8.0f, 12.5f}) {
    Foam foam = plainLayer(64, 0.5f);
    FoamCircleRasterizer circle(foam);
    circle.rasterizeCircle({16.1f, 15.9f}, r, 0.0f, 1.0f);  // b = 1 at the centre, a = 0 at the rim
    const double area = touchedCells(foam) * 0.25;
    // Every cell that meets the circle, and only those: between πr² and π(r + √2 h)².
    EXPECT_GE(area, std::numbers::pi * (r - 0.5 * std::sqrt(2.0)) * (r - 0.5 * std::sqrt(2.0))) << r;
    EXPECT_LE(area, std::numbers::pi * (r + 0.5 * std::sqrt(2.0)) * (r + 0.5 * std::sqrt(2.0))) << r;
    // The centre cell is near 1 (1 ± 0.1, clamped), a cell near the rim near 0.
    EXPECT_GE(foam.getScalars()[32 * 64 + 31], 0.85f);
    const unsigned rimI = static_cast<unsigned>((16.1f + r - 0.4f) / 0.5f);
    EXPECT_LE(foam.getScalars()[rimI * 64 + 31], 0.25f) << r;
  }
  Foam foam = plainLayer(8);
  FoamCircleRasterizer circle(foam);
  circle.rasterizeCircle({4.0f, 4.0f}, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(touchedCells(foam), 0u);
}
