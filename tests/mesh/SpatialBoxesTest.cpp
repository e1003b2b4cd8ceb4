/*
 * Exercises SWMeshBox3BoxesInfo with float and with double cells. reset lays cubic cells over a
 * box under a cell limit, with an optional border of extra cells; rasterize then lists each vertex
 * in its cell, in vertex order; getNearestVertex and getNearestVertexByCells answer a query only
 * from the cells a window box covers. Every test follows that order (reset, rasterize, query) and
 * compares the answers with a brute-force search, with hand-traced cells, or with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "swcore/mesh/SWMeshBox3BoxesInfo.h"

// The uniform box grid that custom meshes search for their nearest vertex.

using vantor::Array;
using vantor::Box3;
using vantor::Vector3;
using vantor::sw::VertexSw;

namespace {

// Builds a box from its two corners, filling Box3 field by field.
template <typename T>
Box3<T> boxOf(T x0, T y0, T z0, T x1, T y1, T z1) {
  Box3<T> b;
  b.min = {x0, y0, z0};
  b.max = {x1, y1, z1};
  return b;
}

// Each vertex's index is its place in the returned array, so a found vertex's index can be
// compared with the order given here.
Array<VertexSw> verticesAt(std::initializer_list<Vector3<double>> points) {
  Array<VertexSw> out;
  for (const auto& p : points) {
    VertexSw v;
    v.position = p;
    v.index = out.size();
    out.append(v);
  }
  return out;
}

// An empty fixture, so each TYPED_TEST runs once per precision in Precisions.
template <typename T>
class SpatialBoxes : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpatialBoxes, Precisions);

// Unit cube, at most 1000 cells: the size search passes 0.001·1.1^49
// (10 cells per axis, still 1000) and then 1.01^5 further, 0.11216, where
// ⌊1/size⌋ + 1 = 9 cells per axis; cubic cells of 1/9 fill the cube exactly.
TYPED_TEST(SpatialBoxes, UnitCubeGetsNineCubicCellsPerAxis) {
  using T = TypeParam;
  SWMeshBox3BoxesInfo<T> grid;
  grid.reset(boxOf<T>(0, 0, 0, 1, 1, 1), 1000, true, 0);
  EXPECT_EQ(grid.getNx(), 9);
  EXPECT_EQ(grid.getNy(), 9);
  EXPECT_EQ(grid.getNz(), 9);
  EXPECT_EQ(grid.getCellCount(), 729);
  EXPECT_NEAR(grid.getCellSize().x, T(1) / T(9), 1e-6);
  EXPECT_EQ(grid.getCellSize().x, grid.getCellSize().z);
  // All three cell sizes are equal here, so the largest is any one of them.
  EXPECT_EQ(grid.getLargestCellSize(), grid.getCellSize().y);
  EXPECT_NEAR(grid.getBox().min.x, 0.0, 1e-6);
  EXPECT_NEAR(grid.getBox().max.z, 1.0, 1e-6);
}

TYPED_TEST(SpatialBoxes, LayoutStaysBelowTheCellLimitAndCoversTheBox) {
  using T = TypeParam;
  struct Case {
    Box3<T> box;
    unsigned int maxCells;
    const char* why;
  };
  const Case cases[] = {
      {boxOf<T>(-12, -0.5, -30, 12, 0.5, 30), 1000, "flat water surface"},
      {boxOf<T>(0, 0, 0, 100, 0, 1), 1000, "a long strip with no height"},
      {boxOf<T>(-1, -1, -1, 1, 1, 1), 8, "few cells"},
      {boxOf<T>(3, 4, 5, 3.001, 4.002, 5.003), 1000, "a tiny box far from the origin"},
  };
  for (const Case& c : cases) {
    SWMeshBox3BoxesInfo<T> grid;
    grid.reset(c.box, c.maxCells, true, 0);
    // The count must stay strictly below maxCells and equal the product of the per-axis counts.
    EXPECT_LT(grid.getCellCount(), static_cast<int>(c.maxCells)) << c.why;
    EXPECT_EQ(grid.getCellCount(), grid.getNx() * grid.getNy() * grid.getNz()) << c.why;
    const auto& b = grid.getBox();
    const T size = grid.getCellSize().x;
    // Cells stay cubic even for a flat box or a box with no height.
    EXPECT_EQ(grid.getCellSize().y, size) << c.why;
    // Cubic cells cover the box, re-centred on it.
    EXPECT_LE(b.min.x, c.box.min.x) << c.why;
    EXPECT_GE(b.max.z, c.box.max.z) << c.why;
    // The laid-out box keeps the input box's centre and spans Nx cells in x, within 1% of a cell.
    EXPECT_NEAR((b.min.x + b.max.x) / 2, (c.box.min.x + c.box.max.x) / 2, 1e-4) << c.why;
    EXPECT_NEAR(b.max.x - b.min.x, grid.getNx() * size, 1e-2 * size) << c.why;
  }
}

TYPED_TEST(SpatialBoxes, DegenerateLayouts) {
  using T = TypeParam;
  SWMeshBox3BoxesInfo<T> grid;
  // Asking for one cell, or giving a box with no extent, collapses the layout to a single cell.
  grid.reset(boxOf<T>(0, 0, 0, 5, 5, 5), 1, true, 0);
  EXPECT_EQ(grid.getCellCount(), 1) << "fewer than two cells asked for";
  grid.reset(boxOf<T>(2, 2, 2, 2, 2, 2), 1000, true, 0);
  EXPECT_EQ(grid.getCellCount(), 1) << "a box without extent";
  grid.reset(boxOf<T>(0, 0, 0, 1, 1, 1), 1000, false, 2);
  // Two border cells on each side of the unit cube's nine give 9 + 2·2 = 13, and the box starts
  // two cells below 0.
  EXPECT_EQ(grid.getNx(), 13) << "two border cells on each side";
  EXPECT_NEAR(grid.getBox().min.y, -2 * grid.getCellSize().y, 1e-5);
  grid.reset(boxOf<T>(0, 0, 0, 1, 1, 1), 1000, false, 0xFFFFFFFFu);
  EXPECT_GT(grid.getCellCount(), 0) << "an absurd border is cut down, the count stays positive";
  grid.reset(boxOf<T>(0, std::numeric_limits<T>::quiet_NaN(), 0, 1, 1, 1), 1000, true, 0);
  EXPECT_EQ(grid.getCellCount(), 1) << "a box with NaN gets one cell";
}

TYPED_TEST(SpatialBoxes, RasterizeListsVerticesInTheirCellsInVertexOrder) {
  using T = TypeParam;
  SWMeshBox3BoxesInfo<T> grid;
  grid.reset(boxOf<T>(0, 0, 0, 1, 1, 1), 1000, true, 0);  // 9 × 9 × 9 cells of 1/9
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With cells of 1/9 ≈ 0.111, vertices 0 and 2 fall in cell (0, 0, 0) and vertex 1 in cell
  // ⌊0.5·9⌋ = 4 on each axis; vertex 4 at (5, −5, 0.5) lies outside and is clamped to cell (8, 0,
  // 4).
  Array<VertexSw> v = verticesAt({{0.05, 0.05, 0.05}, {0.5, 0.5, 0.5}, {0.06, 0.02, 0.1}, {nan, 0, 0}, {5, -5, 0.5}});
  grid.rasterize(v, 5);
  EXPECT_EQ(grid.getCellVertexCount(0, 0, 0), 2u);
  EXPECT_EQ(grid.getCellVertex(0, 0, 0, 0), 0u);
  EXPECT_EQ(grid.getCellVertex(0, 0, 0, 1), 2u);
  EXPECT_EQ(grid.getCellVertexCount(4, 4, 4), 1u);
  EXPECT_EQ(grid.getCellVertexCount(8, 0, 4), 1u) << "outside the box: the nearest cell";
  std::uint32_t listed = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k) listed += grid.getCellVertexCount(i, j, k);
  // Four of the five vertices are listed; the NaN one is dropped rather than clamped.
  EXPECT_EQ(listed, 4u) << "the NaN vertex is in no cell";
  grid.rasterize(v, 2);
  // With a count of 2 only vertices 0 and 1 are listed, and the cells are emptied first, so cell
  // (0, 0, 0) holds vertex 0 alone.
  EXPECT_EQ(grid.getCellVertexCount(0, 0, 0), 1u) << "a second pass starts from empty cells; only `count` vertices";
  grid.rasterize(v, 99);
  // A count of 99 is cut to the array's five vertices, which restores two vertices in cell (0, 0,
  // 0).
  EXPECT_EQ(grid.getCellVertexCount(0, 0, 0), 2u) << "a count beyond the array stops at its end";
}

TYPED_TEST(SpatialBoxes, NearestVertexMatchesABruteForceSearchOverTheWholeBox) {
  using T = TypeParam;
  // A fixed seed makes the 500 vertices and the 200 queries the same on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  Array<VertexSw> v;
  for (int n = 0; n < 500; ++n) {
    VertexSw vertex;
    // Heights are scaled to ±0.4, so every vertex lies inside the layout box.
    vertex.position = {coordinate(random), coordinate(random) * 0.1, coordinate(random)};
    v.append(vertex);
  }
  SWMeshBox3BoxesInfo<T> grid;
  grid.reset(boxOf<T>(-4, -0.4, -4, 4, 0.4, 4), 1000, true, 0);
  grid.rasterize(v, 500);
  // This window covers every cell, so the answer must be the nearest vertex overall.
  const Box3<T> everything = boxOf<T>(-100, -100, -100, 100, 100, 100);
  for (int trial = 0; trial < 200; ++trial) {
    const Vector3<T> p{static_cast<T>(coordinate(random)), static_cast<T>(0), static_cast<T>(coordinate(random))};
    std::uint32_t expected = 0;
    T expectedDist2 = std::numeric_limits<T>::max();
    for (std::uint32_t n = 0; n < v.size(); ++n) {
      const Vector3<T> q(v[n].position);
      // The squared distance is computed in T from positions converted the same way as below, so
      // the two values can be compared exactly.
      const T d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
      if (d2 < expectedDist2) {
        expectedDist2 = d2;
        expected = n;
      }
    }
    const VertexSw* found = grid.getNearestVertex(p, everything);
    ASSERT_NE(found, nullptr);
    // Equal distances may resolve to another vertex; the distance must be the least.
    const Vector3<T> f(found->position);
    const T d2 = (f.x - p.x) * (f.x - p.x) + (f.y - p.y) * (f.y - p.y) + (f.z - p.z) * (f.z - p.z);
    EXPECT_EQ(d2, expectedDist2) << "trial " << trial << " expected vertex " << expected;
  }
}

TYPED_TEST(SpatialBoxes, WindowRulesAndTies) {
  using T = TypeParam;
  SWMeshBox3BoxesInfo<T> grid;
  // Before any reset there are no cells, so every query returns nullptr.
  EXPECT_EQ(grid.getNearestVertex({0, 0, 0}, boxOf<T>(-1, -1, -1, 1, 1, 1)), nullptr) << "never laid out";
  grid.reset(boxOf<T>(0, 0, 0, 1, 1, 1), 1000, true, 0);
  // Vertices 1 and 2 lie at the same distance from the query, in one cell: the first listed wins.
  Array<VertexSw> v = verticesAt({{0.9, 0.9, 0.9}, {0.5, 0.5, 0.46875}, {0.5, 0.5, 0.53125}});
  grid.rasterize(v, 3);
  const VertexSw* tie = grid.getNearestVertex({0.5, 0.5, 0.5}, boxOf<T>(0.3, 0.3, 0.3, 0.7, 0.7, 0.7));
  ASSERT_NE(tie, nullptr);
  EXPECT_EQ(tie->index, 1u);
  EXPECT_EQ(grid.getNearestVertex({0.5, 0.5, 0.5}, boxOf<T>(2, 2, 2, 3, 3, 3)), nullptr) << "window beyond the box";
  EXPECT_EQ(grid.getNearestVertex({0.5, 0.5, 0.5}, boxOf<T>(0.6, 0.6, 0.6, 0.61, 0.61, 0.61)), nullptr)
      << "a window narrower than its 0.01 margins covers no cell";
  // Only the cells the window covers are searched: vertex 0 is nearer to
  // the query but lies outside them.
  const VertexSw* inWindow = grid.getNearestVertex({0.85, 0.85, 0.85}, boxOf<T>(0.4, 0.4, 0.4, 0.6, 0.6, 0.6));
  ASSERT_NE(inWindow, nullptr);
  EXPECT_NE(inWindow->index, 0u);
  // A vertex array that shrank after rasterising is never read past its end.
  v.resize(1);
  // The cell lists still name vertices 1 and 2, which now lie past the end of the array, so no
  // vertex can be returned.
  EXPECT_EQ(grid.getNearestVertex({0.5, 0.5, 0.5}, boxOf<T>(0.3, 0.3, 0.3, 0.7, 0.7, 0.7)), nullptr);
}

}  // namespace

namespace {

// The column search answers exactly as the walk over every covered cell:
// the same vertex (not only the same distance) for points inside, at and
// beyond the box, with windows of every size, over layouts with many exact
// ties (lattices), heights, stacked vertices and vertices outside the box.
TYPED_TEST(SpatialBoxes, ColumnSearchAnswersAsTheCellWalk) {
  using T = TypeParam;
  // Each layout sets a lattice size and spacing, random jitter and height ranges, and the cell
  // limit and border for reset.
  struct Layout {
    const char* why;
    int columns, rows;
    double spacing, jitter, height;
    unsigned maxCells, border;
  } layouts[] = {
      {"square lattice, exact ties", 60, 50, 0.1, 0.0, 0.0, 1000, 0},
      {"lattice with heights", 45, 45, 0.07, 0.0, 0.3, 1000, 0},
      {"jittered points", 70, 40, 0.05, 0.02, 0.05, 1000, 1},
      {"coarse cells", 30, 30, 0.2, 0.05, 0.0, 8, 0},
      {"one row", 200, 1, 0.01, 0.0, 0.0, 1000, 0},
  };
  std::mt19937 random(11);
  for (const Layout& l : layouts) {
    Array<VertexSw> vertices;
    std::uniform_real_distribution<double> jitter(-l.jitter, l.jitter);
    std::uniform_real_distribution<double> height(-l.height, l.height);
    for (int r = 0; r < l.rows; ++r)
      for (int c = 0; c < l.columns; ++c) {
        VertexSw v;
        // With zero jitter the points sit exactly on the lattice, so many queries are equally far
        // from several vertices.
        v.position = {c * l.spacing + jitter(random), height(random), r * l.spacing + jitter(random)};
        v.index = vertices.size();
        vertices.append(v);
      }
    // A stacked pair (the same position twice) and two vertices beyond the box.
    for (const Vector3<double>& p : {vertices[7].position, Vector3<double>{-3.0, 0.0, 0.5}, Vector3<double>{1.0, 0.0, 99.0}}) {
      VertexSw v;
      v.position = p;
      v.index = vertices.size();
      vertices.append(v);
    }
    const double width = (l.columns - 1) * l.spacing, depth = (l.rows - 1) * l.spacing;
    SWMeshBox3BoxesInfo<T> boxes;
    // The box pads the lattice by 0.1 in x and z; the vertices at x = −3 and z = 99 lie outside it
    // and go to the nearest cells.
    boxes.reset(boxOf<T>(T(-0.1), T(-0.5), T(-0.1), static_cast<T>(width + 0.1), T(0.5), static_cast<T>(depth + 0.1)),
                l.maxCells, true, l.border);
    boxes.rasterize(vertices, static_cast<int>(vertices.size()));
    // Queries reach 0.5 past the lattice on each side, which is beyond the padded box.
    std::uniform_real_distribution<double> across(-0.5, width + 0.5), along(-0.5, depth + 0.5), up(-0.4, 0.4);
    std::uniform_real_distribution<double> reach(0.01, 1.5);
    int found = 0;
    for (int q = 0; q < 3000; ++q) {
      Vector3<T> p;
      // One query in five is special: a multiple of 10 lands on vertex a (t = 0), and the others
      // land on the midpoint of a and b (t = 0.5).
      if (q % 5 == 0) {
        // Exactly on a vertex, or halfway between two (ties).
        const VertexSw& a = vertices[static_cast<std::uint32_t>(random() % vertices.size())];
        const VertexSw& b = vertices[static_cast<std::uint32_t>(random() % vertices.size())];
        const double t = q % 10 == 0 ? 0.0 : 0.5;
        p = Vector3<T>(a.position + (b.position - a.position) * t);
      } else {
        p = {static_cast<T>(across(random)), static_cast<T>(up(random)), static_cast<T>(along(random))};
      }
      const T h = static_cast<T>(reach(random));
      // The window spans ±h in x and z but ±1 in y, more than the box's height of ±0.5, so only
      // its horizontal reach limits the search.
      Box3<T> window = boxOf<T>(p.x - h, p.y - T(1), p.z - h, p.x + h, p.y + T(1), p.z + h);
      const VertexSw* fast = boxes.getNearestVertex(p, window);
      const VertexSw* walk = boxes.getNearestVertexByCells(p, window);
      // Pointers are compared, so both searches must break ties the same way, not only find the
      // same distance.
      ASSERT_EQ(fast, walk) << l.why << ", query " << q << " at " << p.x << ", " << p.y << ", " << p.z << " ±" << h;
      if (walk != nullptr) ++found;
    }
    // More than 1000 of the 3000 queries must find a vertex, so the test can't pass mostly on
    // pairs of nullptrs.
    EXPECT_GT(found, 1000) << l.why;
  }
}

}  // namespace
