/*
 * Tests SWMalla's derived geometry: face and vertex normals, up directions, bounding boxes and
 * extents, centring, the smoothing Filter, local displacement ranges and face validity. Each step
 * recomputes only while its invalid bit is set; it then clears that bit and sets the bits of the
 * steps after it. The tests therefore set the bits they need before calling recalculateHexaMesh or
 * a single step. Meshes come from buildGrid, or from host buffers through buildCustom.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MeshTestSupport.h"

using meshtest::HostMesh;
using vantor::Matrix4;
using vantor::Vector3;

namespace {

// Normals are a cross product and a normalisation of coordinates of order 1.
constexpr double kNormalTolerance = 1e-12;

void expectNear(const Vector3<double>& actual, const Vector3<double>& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Moves every vertex to its rest position through the placement, as a sum
// without waves does, and marks the derived geometry stale.
void placeAtRest(SWMalla& mesh) {
  // initPos is the rest position in the mesh frame; transformPoint places it in the world.
  for (auto& v : mesh.vertices) v.position = mesh.getXform().transformPoint(v.initPos);
  mesh.refFlags().set(SWMalla::SUM_DONE);
}

TEST(MeshGeometry, FlatGridNormalsPointUp) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 6, 7, 0.2);
  for (const auto& v : mesh.vertices) {
    EXPECT_EQ(v.normal, (Vector3<double>{0, 1, 0}));
    EXPECT_EQ(v.upDir, (Vector3<double>{0, 1, 0}));
  }
}

TEST(MeshGeometry, InclinedPlaneHasTheNormalOfItsSlope) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 6, 7, 0.2);
  // 30 degrees in radians.
  const double slope = 30.0 * 0.017453292519943295;
  // Each vertex's height becomes x·tan α, so every face lies in one plane.
  for (auto& v : mesh.vertices) v.position.y = v.position.x * std::tan(slope);
  mesh.refFlags().set(SWMalla::SUM_DONE);
  mesh.recalculateHexaMesh();
  // The plane y = x·tan α has the upward normal (−sin α, cos α, 0).
  const Vector3<double> expected{-std::sin(slope), std::cos(slope), 0.0};
  for (const auto& f : mesh.faces) expectNear(f.faceNormal, expected, kNormalTolerance);
  // Averaging the normals of coplanar faces gives the face normal again.
  for (const auto& v : mesh.vertices) expectNear(v.normal, expected, kNormalTolerance);
}

TEST(MeshGeometry, UpDirectionIsTheNormalBackInTheMeshFrame) {
  meshtest::ScopedAxis axis(2);
  SWMalla mesh;
  meshtest::buildGrid(mesh, 5, 5, 0.5);
  mesh.setAngles({20.0, 0.0, 35.0});
  mesh.setpos({3.0, -1.0, 2.0});
  // The placement changed, so the transform has to be rebuilt before positions are placed through
  // it.
  mesh.refFlags().set(SWMalla::XFORM_INVALID);
  // The first pass rebuilds the transform from the new angles and position.
  mesh.recalculateHexaMesh();
  placeAtRest(mesh);
  // The second pass derives normals from the placed positions.
  mesh.recalculateHexaMesh();
  // The turned plane's normal is the local up turned the same way, and
  // turned back it is the local up again.
  const Vector3<double> turnedUp = mesh.getXform().transformVector({0.0, 1.0, 0.0});
  for (const auto& v : mesh.vertices) {
    expectNear(v.normal, turnedUp, kNormalTolerance);
    expectNear(v.upDir, {0.0, 1.0, 0.0}, kNormalTolerance);
  }
}

TEST(MeshGeometry, DegenerateFaceGetsAFixedNormal) {
  SWMalla grid;
  meshtest::buildGrid(grid, 3, 3);
  FaceMeshSw& f = grid.faces[0];
  // Offsets of 1e-20 leave a face whose cross product has no usable length.
  f.vrtx[1]->position = f.vrtx[0]->position + Vector3<double>{1e-20, 0, 0};
  f.vrtx[2]->position = f.vrtx[0]->position + Vector3<double>{2e-20, 0, 0};
  grid.refFlags().set(SWMalla::FACE_NORMALS_INVALID);
  grid.calculateFaceNormals();
  // On the grid such a face gets (1, 0, 0), while the collinear custom face below gets (-1, 0, 0).
  EXPECT_EQ(grid.faces[0].faceNormal, (Vector3<double>{1, 0, 0}));

  HostMesh collinear({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {2.f, 0.f, 0.f}}, {{0, 1, 2}});
  SWMalla custom;
  ASSERT_TRUE(meshtest::buildCustom(custom, collinear));
  custom.calculateFaceNormals();
  EXPECT_EQ(custom.faces[0].faceNormal, (Vector3<double>{-1, 0, 0}));
}

TEST(MeshGeometry, VertexOutsideEveryFaceGetsAFiniteNormal) {
  HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {5.f, 5.f, 5.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  // Vertex 3 belongs to no face, so no face normal is summed into it, yet it must come out as (0,
  // 1, 0).
  EXPECT_EQ(mesh.vertices[3].normal, (Vector3<double>{0, 1, 0}));
}

TEST(MeshGeometry, NormalStepsRunOnlyWhenStaleAndChainTheirBits) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3);
  // Lifting the centre vertex would tilt the faces around it if the normals were recomputed.
  mesh.vertices[4].position.y = 1.0;
  mesh.calculateFaceNormals();  // bit clear: nothing happens
  // Face 0 still has the flat normal, so nothing was recomputed.
  EXPECT_EQ(mesh.faces[0].faceNormal, (Vector3<double>{0, 1, 0}));

  mesh.refFlags().set(SWMalla::FACE_NORMALS_INVALID);
  mesh.calculateFaceNormals(-5, 1000000);  // a range past the faces is cut to them
  // Clearing FACE_NORMALS_INVALID sets both later bits, so vertex normals and up directions must
  // follow.
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::FACE_NORMALS_INVALID));
  EXPECT_TRUE(mesh.getFlags().test(SWMalla::VERTEX_NORMALS_INVALID));
  EXPECT_TRUE(mesh.getFlags().test(SWMalla::UP_DIRS_INVALID));
  mesh.calculateVertexNormals();
  // Vertex normals leave the up-direction bit set; only calculateVertexUpDir clears it.
  EXPECT_TRUE(mesh.getFlags().test(SWMalla::UP_DIRS_INVALID));
  EXPECT_NEAR(mesh.vertices[4].normal.length(), 1.0, kNormalTolerance);
  mesh.calculateVertexUpDir();
  EXPECT_EQ(mesh.getFlags().value() & SWMalla::NORMALS_INVALID, 0u);
}

TEST(MeshGeometry, BoundingBoxes) {
  SWMalla empty;
  empty.CalculateBBox();
  EXPECT_EQ(empty.bbox.min, (Vector3<double>{}));
  EXPECT_EQ(empty.bbox.max, (Vector3<double>{}));
  double dx = 0.0, dz = 0.0;
  empty.CalculateDimXDimZ(dx, dz);
  EXPECT_EQ(dx, -2e9);
  EXPECT_EQ(dz, -2e9);

  HostMesh host({{-1.f, 2.f, 0.5f}, {3.f, -4.f, 1.5f}, {0.f, 0.f, 7.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  // Per-axis minimum and maximum over the three points: x from -1 to 3, y from -4 to 2, z from 0.5
  // to 7.
  EXPECT_EQ(mesh.bbox.min, (Vector3<double>{-1, -4, 0.5}));
  EXPECT_EQ(mesh.bbox.max, (Vector3<double>{3, 2, 7}));
  EXPECT_EQ(mesh.initLocBBox.min, mesh.bbox.min);

  mesh.vertices[0].position.x = -10.0;
  mesh.vertices[0].initPos.x = -10.0;
  mesh.CalculateBBox();              // bit clear: the box stays
  mesh.CalculateInitLocBBox(false);  // likewise
  EXPECT_EQ(mesh.bbox.min.x, -1.0);
  EXPECT_EQ(mesh.initLocBBox.min.x, -1.0);
  // true forces the rebuild that the clear bit skipped.
  mesh.CalculateInitLocBBox(true);
  EXPECT_EQ(mesh.initLocBBox.min.x, -10.0);
  mesh.CalculateDimXDimZInit(dx, dz);
  // From the rest-position box: dx = 3 - (-10) = 13 and dz = 7 - 0.5 = 6.5.
  EXPECT_EQ(dx, 13.0);
  EXPECT_EQ(dz, 6.5);
}

TEST(MeshGeometry, CentraShiftsByHalfTheExtent) {
  HostMesh host({{0.f, 0.f, 0.f}, {2.f, 1.f, 0.f}, {0.f, 0.f, 4.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  // x spans 0 to 2 and z spans 0 to 4, so Centra shifts x by -1 and z by -2 and leaves y alone.
  mesh.Centra();
  EXPECT_EQ(mesh.vertices[1].position, (Vector3<double>{1, 1, -2}));
  EXPECT_EQ(mesh.vertices[2].position, (Vector3<double>{-1, 0, 2}));
  EXPECT_EQ(mesh.vertices[1].initPos, (Vector3<double>{2, 1, 0})) << "rest positions untouched";
  mesh.CalculateBBox();
  EXPECT_EQ(mesh.bbox.min, (Vector3<double>{-1, 0, -2})) << "the box follows the moved vertices";
}

class GridFilter : public ::testing::Test {
 protected:
  void SetUp() override { meshtest::buildGrid(mesh, 5, 7, 1.0); }
  SWMalla mesh;
};

TEST_F(GridFilter, SpreadsASpikeOverItsNeighboursFromTheOldHeights) {
  const int spike = 13;  // row 2 starts at 11: its third vertex is interior, with six neighbours
  ASSERT_EQ(mesh.vertices[spike].numNeighbors, 6);
  mesh.vertices[spike].position.y = 7.0;
  mesh.Filter();
  // The spike becomes the mean of itself and six neighbours at zero: 7 / 7 = 1.
  EXPECT_EQ(mesh.vertices[spike].position.y, 1.0);
  double total = 0.0;
  for (const auto& v : mesh.vertices) total += v.position.y;
  for (std::uint16_t j = 0; j < 6; ++j) {
    const auto* n = mesh.vertices[spike].neighbors[j];
    // Each neighbour averages its own neighbours with the spike still at 7, not the filtered 1.
    EXPECT_EQ(n->position.y, 7.0 / (n->numNeighbors + 1)) << "neighbour " << j << " saw the unfiltered spike";
  }
  EXPECT_DOUBLE_EQ(total, 7.0) << "six interior neighbours and the spike each keep a seventh";
  // Moving vertices leaves the face normals and the box stale.
  EXPECT_TRUE(mesh.getFlags().test(SWMalla::FACE_NORMALS_INVALID | SWMalla::BBOX_INVALID));
}

TEST_F(GridFilter, LeavesAConstantHeightAlone) {
  for (auto& v : mesh.vertices) v.position.y = 0.5;
  mesh.Filter();
  // A constant height already equals the mean of its neighbours, so nothing moves.
  for (const auto& v : mesh.vertices) EXPECT_EQ(v.position.y, 0.5);
}

TEST(CustomFilter, AveragesDisplacementMagnitudesAlongTheNormal) {
  HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 1.f}}, {{0, 1, 2}, {1, 3, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  ASSERT_EQ(mesh.vertices[0].normal, (Vector3<double>{0, 1, 0}));
  // Pushed down by 3: only the magnitude counts, laid along the upward normal.
  mesh.vertices[0].position.y = -3.0;
  mesh.Filter();
  EXPECT_EQ(mesh.vertices[0].position, (Vector3<double>{0, 1, 0}));       // (3 + 0 + 0) / 3
  EXPECT_EQ(mesh.vertices[1].position, (Vector3<double>{1, 0.75, 0}));    // (3 + 0 + 0 + 0) / 4
  EXPECT_EQ(mesh.vertices[3].position, (Vector3<double>{1, 0, 1}));       // not linked to vertex 0
}

TEST(MeshGeometry, MinMaxValuesAreLocalDisplacements) {
  SWMalla empty;
  Vector3<double> min, max;
  empty.computeMinMaxValues(min, max);
  // On an empty mesh the outputs keep their starting values, so min is above max.
  EXPECT_EQ(min, (Vector3<double>{1e9, 1e9, 1e9}));
  EXPECT_EQ(max, (Vector3<double>{-1e9, -1e9, -1e9}));

  meshtest::ScopedAxis axis(2);
  SWMalla mesh;
  meshtest::buildGrid(mesh, 4, 5, 0.5);
  // Turned 90 degrees about y and stretched twice along x, so world offsets differ from local
  // ones.
  mesh.setAngles({0.0, 90.0, 0.0});
  mesh.setScale({2.0, 1.0, 1.0});
  mesh.setpos({10.0, 1.0, 0.0});
  mesh.refFlags().set(SWMalla::XFORM_INVALID);
  mesh.recalculateHexaMesh();
  // A wave lifts one vertex and pushes another along local x; the placement
  // turns and scales both, and the local displacement comes back out.
  for (auto& v : mesh.vertices) {
    Vector3<double> local = v.initPos;
    if (v.index == 3) local += {0.0, 0.3, 0.0};
    if (v.index == 7) local += {-0.2, 0.0, 0.0};
    // Every vertex except 3 and 7 stays at rest, with zero local displacement.
    v.position = mesh.getXform().transformPoint(local);
  }
  mesh.computeMinMaxValues(min, max);
  constexpr double kRoundTrip = 1e-12;  // through the placement and its inverse
  // The only negative component is vertex 7's -0.2 in x and the only positive one is vertex 3's
  // 0.3 in y; the zeros of the resting vertices fill the rest.
  expectNear(min, {-0.2, 0.0, 0.0}, kRoundTrip);
  expectNear(max, {0.0, 0.3, 0.0}, kRoundTrip);
}

TEST(MeshGeometry, FaceValidity) {
  SWMalla empty;
  // With no faces there is nothing to fail.
  EXPECT_TRUE(empty.areMeshFacesValid());
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3);
  EXPECT_TRUE(mesh.areMeshFacesValid());
  // One NaN in one face normal makes the whole mesh invalid.
  mesh.faces[4].faceNormal.y = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(mesh.areMeshFacesValid());
  mesh.faces[4].faceNormal.y = 1.0;
  // The normal is restored, so only the null corner is being tested.
  mesh.faces[9].vrtx[2] = nullptr;
  EXPECT_FALSE(mesh.areMeshFacesValid());
}

}  // namespace
