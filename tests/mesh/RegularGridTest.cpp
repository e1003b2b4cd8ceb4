/*
 * Builds hexagonal-offset surface grids in SWMalla and checks them against closed formulas: vertex
 * and face counts from the requested size and side, centring on the origin, the half-side shift of
 * odd rows, face winding and area, and the lookup from half-side columns back to vertex indices.
 * Grids come from meshtest::buildGrid, or from Init followed by resetToHexaMesh or resetSize.
 * Other tests check which invalidation flags a build leaves set, how the composite masks are made,
 * and that bad sizes, other mesh types and a held mutex leave the mesh usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MeshTestSupport.h"

using meshtest::kPitch;

namespace {

// Grid coordinates are sums and products of a few doubles.
constexpr double kCoordTolerance = 1e-12;

// One sizing case: the width, depth and side to build with, the column and row counts expected
// back, and a note SCOPED_TRACE shows when the case fails.
struct GridCase {
  double dimX, dimZ, side;
  int columns, rows;
  const char* why;
};

// Columns follow dimX/side and rows dimZ/(side·kPitch), rounded half away from zero; an even row
// count is raised by one and neither count falls below 3, as each note traces.
const GridCase kGridCases[] = {
    {3.0, 3.0, 0.1, 30, 35, "default surface: 34.64 rows round to 35, already odd"},
    {0.05, 0.05, 0.1, 3, 3, "smaller than three sides: clamped to 3 × 3"},
    {4.0, 4 * kPitch, 1.0, 4, 5, "4 rows computed: even, raised to 5"},
    {3.5, 5.4 * kPitch, 1.0, 4, 5, "3.5 columns round half away to 4; 5.4 rows to 5"},
    {4.49, 6.6 * kPitch, 1.0, 4, 7, "4.49 columns round down; 6.6 rows to 7"},
    {7.0, 7.6 * kPitch, 1.0, 7, 9, "7.6 rows round to 8, raised to 9"},
    {30.0, 30.0, 0.03, 1000, 1155, "the million-vertex benchmark grid"},
};

TEST(RegularGrid, CountsFollowTheClosedFormulas) {
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.why);
    SWMalla mesh;
    mesh.Init(nullptr);
    mesh.resetToHexaMesh(c.dimX, c.dimZ, c.side);
    EXPECT_EQ(mesh.numVrtxX, c.columns);
    EXPECT_EQ(mesh.numVrtxZ, c.rows);
    // Even rows hold n vertices, odd rows n + 1; each strip between two rows 2n − 1 triangles.
    const int expectedVertices = c.rows * c.columns + (c.rows - 1) / 2;
    const int expectedFaces = (2 * c.columns - 1) * (c.rows - 1);
    // Worked for the default case of 30 columns by 35 rows: 35·30 + 34/2 = 1067 vertices and (2·30
    // − 1)·34 = 2006 faces, the totals the next test reaches through resetSize.
    EXPECT_EQ(mesh.numVrtx, expectedVertices);
    // The counters and the stored arrays are both checked, so they must agree after every rebuild.
    EXPECT_EQ(mesh.vertices.size(), static_cast<std::uint32_t>(expectedVertices));
    EXPECT_EQ(mesh.numFaces, expectedFaces);
    EXPECT_EQ(mesh.faces.size(), static_cast<std::uint32_t>(expectedFaces));
  }
}

TEST(RegularGrid, DefaultSurfaceHas1067VerticesAnd2006Faces) {
  SWMalla mesh;
  mesh.Init(nullptr);
  // resetSize uses the side Init set, 0.1, which gives the same grid as the first kGridCases row.
  mesh.resetSize(3.0, 3.0);
  EXPECT_EQ(mesh.getMeshType(), SWMalla::MESH_GRID);
  EXPECT_EQ(mesh.numVrtx, 1067);
  EXPECT_EQ(mesh.numFaces, 2006);
}

TEST(RegularGrid, IsCentredWithRestPositionsEqualToPositions) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 5, 7, 0.25);
  // Five columns span 4 sides and seven rows span 6 row pitches; with side 0.25 the half-width is
  // 4·0.25/2 = 0.5.
  const double halfX = 4 * 0.25 / 2.0;
  const double halfZ = 6 * 0.25 * kPitch / 2.0;
  EXPECT_NEAR(mesh.bbox.min.x, -halfX, kCoordTolerance);
  EXPECT_NEAR(mesh.bbox.max.x, halfX, kCoordTolerance);
  EXPECT_NEAR(mesh.bbox.min.z, -halfZ, kCoordTolerance);
  EXPECT_NEAR(mesh.bbox.max.z, halfZ, kCoordTolerance);
  // The surface is flat at y = 0, so both bounds are compared exactly.
  EXPECT_EQ(mesh.bbox.min.y, 0.0);
  EXPECT_EQ(mesh.bbox.max.y, 0.0);
  // A freshly built grid has rest positions equal to positions, and each index equals the vertex's
  // place in the array.
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    EXPECT_EQ(mesh.vertices[i].initPos, mesh.vertices[i].position);
    EXPECT_EQ(mesh.vertices[i].index, i);
  }
}

TEST(RegularGrid, OddRowsAreShiftedAndClosedOnBothEdges) {
  SWMalla mesh;
  const double side = 0.5;
  meshtest::buildGrid(mesh, 4, 5, side);
  const double left = mesh.bbox.min.x;
  auto x = [&](int idx) { return mesh.vertices[idx].position.x - left; };
  // Row 1 starts at index 4 and holds 5 vertices: 0, s/2, 3s/2, 5s/2, 3s.
  const double expected[] = {0.0, 0.5 * side, 1.5 * side, 2.5 * side, 3.0 * side};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(x(4 + k), expected[k], kCoordTolerance) << "column " << k;
  // Even rows sit on whole sides; row 2 starts at index 9.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(x(9 + k), k * side, kCoordTolerance);
  // Rows lie side·kPitch apart in z; vertex 4 opens row 1 and vertex 9 opens row 2.
  EXPECT_NEAR(mesh.vertices[9].position.z - mesh.vertices[4].position.z, side * kPitch, kCoordTolerance);
}

TEST(RegularGrid, FacesTileTheRectangleAndFaceUp) {
  for (const auto& [columns, rows] : {std::pair{3, 3}, std::pair{4, 5}, std::pair{9, 7}}) {
    SWMalla mesh;
    meshtest::buildGrid(mesh, columns, rows, 0.3);
    ASSERT_TRUE(mesh.areMeshFacesValid());
    // The triangles cover the grid's rectangle exactly once: their areas add up to it.
    double area = 0.0;
    for (const FaceMeshSw& f : mesh.faces) {
      // This cross product has a positive y only for faces wound to point up, and half its length
      // is the triangle's area.
      const auto n = (f.vrtx[2]->position - f.vrtx[0]->position).cross(f.vrtx[1]->position - f.vrtx[0]->position);
      EXPECT_GT(n.y, 0.0) << "face " << f.faceIndex << " is wound downwards";
      area += n.length() / 2.0;
      EXPECT_EQ(f.faceNormal, (vantor::Vector3<double>{0.0, 1.0, 0.0}));
    }
    const double rectangle = (mesh.bbox.max.x - mesh.bbox.min.x) * (mesh.bbox.max.z - mesh.bbox.min.z);
    // The tolerance is relative to the rectangle's area, so it scales with the grid size.
    EXPECT_NEAR(area, rectangle, 1e-12 * rectangle);
    for (int k = 0; k < mesh.numFaces; ++k) EXPECT_EQ(mesh.faces[k].faceIndex, k);
  }
}

TEST(RegularGrid, VertexIndexFromHalfSideColumn) {
  SWMalla mesh;
  const double side = 1.0;
  meshtest::buildGrid(mesh, 4, 5, side);
  const double left = mesh.bbox.min.x;
  const double bottom = mesh.bbox.min.z;
  // Every half-side column of every row names a vertex of that row at most
  // half a side to its left.
  for (int row = 0; row < mesh.numVrtxZ; ++row) {
    // A row of n columns has 2n − 1 half-side columns, 0 through 2n − 2; for 4 columns that is 0
    // to 6.
    for (int i = 0; i <= 2 * mesh.numVrtxX - 2; ++i) {
      const int idx = mesh.getVrtxIdxFromRectInHexaMesh(i, row);
      ASSERT_GE(idx, 0);
      ASSERT_LT(idx, mesh.numVrtx);
      const auto& p = mesh.vertices[idx].position;
      EXPECT_NEAR(p.z - bottom, row * side * kPitch, kCoordTolerance);
      const double columnX = i * side / 2.0;
      EXPECT_LE(p.x - left, columnX + kCoordTolerance) << "i " << i << " row " << row;
      EXPECT_GE(p.x - left, columnX - side / 2.0 - kCoordTolerance) << "i " << i << " row " << row;
    }
  }
  // Row 1 holds vertices 4 to 8 at x = 0, s/2, 3s/2, 5s/2, 3s; half-column 6 is x = 3s, vertex 8,
  // and half-column 5 is x = 5s/2, vertex 7.
  EXPECT_EQ(mesh.getVrtxIdxFromRectInHexaMesh(6, 1), 8) << "an odd row's last half-column is its closing vertex";
  EXPECT_EQ(mesh.getVrtxIdxFromRectInHexaMesh(5, 1), 7);

  struct Outside {
    int i, row;
    const char* why;
  };
  // Each entry lies one step past a valid range: half-column 7 = 2·4 − 1, row 5 of rows 0 to 4, or
  // a negative coordinate.
  const Outside outside[] = {
      {2 * 4 - 1, 0, "one half-column past the right edge"},
      {0, 5, "row past the last"},
      {-1, 0, "negative column"},
      {0, -1, "negative row"},
  };
  for (const Outside& o : outside) EXPECT_EQ(mesh.getVrtxIdxFromRectInHexaMesh(o.i, o.row), -1) << o.why;
}

TEST(RegularGrid, RecalculateBringsEveryCacheUpToDate) {
  SWMalla mesh;
  // A default-constructed mesh starts with every flag set and no mesh type.
  EXPECT_EQ(mesh.getFlags().value(), SWMalla::ALL_INVALID);
  EXPECT_EQ(mesh.getMeshType(), SWMalla::MESH_NONE);
  meshtest::buildGrid(mesh, 4, 5);
  // Left set: what only the sum, the bodies or the host consume.
  constexpr unsigned int kUnconsumed = SWMalla::SUM_PENDING | SWMalla::SUM_PENDING_2 | SWMalla::HOST_BIT_13 |
                                       SWMalla::STATIC_POINTS_INVALID | SWMalla::HOST_BIT_16 | SWMalla::HOST_BIT_17 |
                                       SWMalla::HOST_BIT_18 | SWMalla::HOST_BIT_19 | SWMalla::HOST_BIT_20;
  // After a build, every flag outside kUnconsumed is cleared and every flag in it is still set.
  EXPECT_EQ(mesh.getFlags().value(), kUnconsumed);
}

TEST(RegularGrid, MasksAreTheOrOfTheirBits) {
  using M = SWMalla;
  // Each composite must equal the OR of its parts, so clearing a composite clears every bit it
  // names; MESH_RESET contains MESH_BUILT, which contains PLACEMENT_CHANGED, which contains
  // SUM_DONE.
  EXPECT_EQ(M::NORMALS_INVALID, M::FACE_NORMALS_INVALID | M::VERTEX_NORMALS_INVALID | M::UP_DIRS_INVALID);
  EXPECT_EQ(M::SUM_DONE, M::NORMALS_INVALID | M::VOXELS_INVALID | M::BBOX_INVALID | M::STATIC_POINTS_INVALID |
                             M::HOST_BIT_17 | M::HOST_BIT_18);
  EXPECT_EQ(M::PLACEMENT_CHANGED, M::SUM_DONE | M::SUM_PENDING | M::SUM_PENDING_2);
  EXPECT_EQ(M::REST_GEOMETRY_CHANGED, M::INIT_BBOX_INVALID | M::UV_INVALID | M::HOST_BIT_13 | M::HOST_BIT_19);
  EXPECT_EQ(M::MESH_BUILT, M::PLACEMENT_CHANGED | M::REST_GEOMETRY_CHANGED | M::CONNECTIVITY_INVALID |
                               M::FOAM_INVALID | M::HOST_BIT_16);
  EXPECT_EQ(M::MESH_RESET, M::MESH_BUILT | M::GRID_INVALID | M::GRID_SIDE_INVALID);
  EXPECT_EQ(M::ALL_INVALID, 0x1FFFFFu);
}

TEST(RegularGrid, InitRestoresDefaultsAndBuildsNothing) {
  SWMalla mesh;
  // Non-default values are written first, so the checks below show that Init overwrites them.
  mesh.poligonSide = 7.0;
  mesh.dimX = 1.0;
  mesh.scale = {2.0, 2.0, 2.0};
  mesh.Init(nullptr);
  EXPECT_EQ(mesh.poligonSide, 0.1);
  EXPECT_EQ(mesh.dimX, 3.0);
  EXPECT_EQ(mesh.dimZ, 3.0);
  EXPECT_EQ(mesh.scale, (vantor::Vector3<double>{1.0, 1.0, 1.0}));
  EXPECT_EQ(mesh.textureResolution, 64);
  EXPECT_FLOAT_EQ(mesh.foamDissipation, 0.01f);
  EXPECT_FLOAT_EQ(mesh.foamDiffusion, 0.85f);
  // Init sets parameters only: no vertices, and the type stays MESH_NONE.
  EXPECT_EQ(mesh.numVrtx, 0);
  EXPECT_EQ(mesh.getMeshType(), SWMalla::MESH_NONE);
}

TEST(RegularGrid, ResizingAndResidingRebuild) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 4, 5);
  // A new side keeps dimX and dimZ and recomputes both counts from them.
  ASSERT_TRUE(mesh.resetMeshHexaPoligonSide(0.5));
  EXPECT_EQ(mesh.numVrtxX, 8);
  EXPECT_EQ(mesh.numVrtxZ, 11);  // 4.33 / 0.433 = 10 rows, raised to 11
  // The side stays 0.5, so a width of 2.0 gives 2.0 / 0.5 = 4 columns.
  ASSERT_TRUE(mesh.resetSize(2.0, 2.0));
  EXPECT_EQ(mesh.numVrtxX, 4);
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::GRID_INVALID | SWMalla::CONNECTIVITY_INVALID));
  // Vertex 5 is the second vertex of row 1 and has rows above and below it, so the rebuilt table
  // must give it six neighbours.
  EXPECT_EQ(mesh.vertices[5].numNeighbors, 6) << "neighbour table rebuilt with the grid";
}

// Arguments that cannot make a grid are refused and leave the mesh as it was.
TEST(RegularGrid, RefusesSizesThatCannotMakeAGrid) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  SWMalla mesh;
  meshtest::buildGrid(mesh, 4, 5);
  // The grid's count and parameters are recorded so that each refused call below can be shown to
  // change nothing.
  const int vertices = mesh.numVrtx;
  const double side = mesh.poligonSide;
  const double dimX = mesh.dimX;

  struct Size {
    double x, z;
    const char* why;
  };
  const Size sizes[] = {{0.0, 1.0, "zero width"}, {1.0, -1.0, "negative depth"}, {kNaN, 1.0, "not a number"},
                        {kInf, 1.0, "infinite"},   {1e12, 1e12, "counts past 32 bits"}};
  for (const Size& s : sizes) {
    EXPECT_FALSE(mesh.resetSize(s.x, s.z)) << s.why;
    // The same bad size goes straight to resetToHexaMesh; its result isn't checked, only the
    // unchanged mesh.
    mesh.resetToHexaMesh(s.x, s.z, side);
  }
  // On the 3.0 surface, a side of 1e-9 would need 3.0 / 1e-9 = 3e9 columns, more than a 32-bit int
  // holds.
  const double sides[] = {0.0, -0.1, kNaN, 1e-9};
  for (double s : sides) {
    EXPECT_FALSE(mesh.resetMeshHexaPoligonSide(s)) << s;
    mesh.resetToHexaMesh(3.0, 3.0, s);
  }
  EXPECT_EQ(mesh.numVrtx, vertices);
  EXPECT_EQ(mesh.poligonSide, side);
  EXPECT_EQ(mesh.dimX, dimX);
  EXPECT_TRUE(mesh.areMeshFacesValid());
}

TEST(RegularGrid, GridOperationsRefuseOtherMeshes) {
  SWMalla mesh;
  mesh.Init(nullptr);
  // After Init the type is MESH_NONE, so both grid operations return false, and resetMesh leaves
  // no vertices.
  EXPECT_FALSE(mesh.resetHexaMesh(3.0, 3.0, 0.1)) << "no mesh type chosen yet";
  EXPECT_FALSE(mesh.resetMeshHexaPoligonSide(0.2));
  mesh.resetMesh();
  EXPECT_EQ(mesh.numVrtx, 0);
  // refMeshType gives write access to the type; with MESH_CUSTOM, resetHexaMesh still refuses and
  // builds nothing.
  mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  EXPECT_FALSE(mesh.resetHexaMesh(3.0, 3.0, 0.1));
  EXPECT_EQ(mesh.numVrtx, 0);
}

TEST(RegularGrid, TextureResolutionIsKeptWhileAFoamRebuildIsPending) {
  SWMalla mesh;
  mesh.Init(nullptr);
  ASSERT_TRUE(mesh.getFlags().test(SWMalla::FOAM_INVALID));
  mesh.resetTextureResolution(128);
  EXPECT_EQ(mesh.textureResolution, 128);
  // A positive resolution is stored and clears FOAM_INVALID; zero and negative values below are
  // ignored and leave 128.
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::FOAM_INVALID));
  mesh.resetTextureResolution(0);
  mesh.resetTextureResolution(-5);
  EXPECT_EQ(mesh.textureResolution, 128);
}

}  // namespace

namespace {

// A host that holds the mesh (as the platform's re-entrant mutex allows) and
// changes its size on the same thread must not lock itself out. A fault here
// shows as a hang.
TEST(RegularGrid, RebuildWhileTheHostHoldsTheMeshMutex) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3, 0.1);
  mesh.lockMeshMutex();
  EXPECT_TRUE(mesh.resetSize(1.0, 1.0));
  mesh.unlockMeshMutex();
  // After unlocking, the grid has 1.0 / 0.1 = 10 columns, so resetSize did rebuild while the lock
  // was held.
  EXPECT_EQ(mesh.numVrtxX, 10);
}

}  // namespace
