/*
 * Tests how WaveSurface is set up. sw_Init stores the rate, the worker count in the shared
 * workspace, and the mesh defaults. Size and polygon setters rebuild the grid and refuse
 * non-positive values, and polygon size is also refused on a custom mesh. The matrix setter
 * normalises rows, keeps the translation, and updates the mesh flags. The custom-mesh setters
 * check indices, sw_Reset rewinds the clock, and copies share waves but not their type arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"

using vantor::Matrix4;
using vantor::Vector2;
using vantor::Vector3;
using vantor::WaveSurface;

namespace {

// A surface with a built 3 m × 3 m grid of 0.1 m triangles (1067 vertices).
class SurfaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // 25 steps per second and one worker. The worker count is kept in the shared workspace, so a
    // test that changes it must put 1 back.
    surface.sw_Init(25, 1);
    ASSERT_TRUE(surface.setSurface_IDC_SW_SIZE(Vector2<double>{3.0, 3.0}));
  }
  void TearDown() override { surface.sw_Destroy(); }
  WaveSurface surface;
};

// Euclidean length of the first three entries of row r, the part that the matrix setter
// normalises.
double rowLength(const Matrix4<double>& m, int r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

}  // namespace

TEST_F(SurfaceFixture, InitSetsRateThreadsAndMeshDefaults) {
  surface.sw_Init(25, 4);
  EXPECT_EQ(vantor::lookupWorkspace().get_sw_NThreads(), 4);
  // invRate is 1/25 as a float. invRateD is that float widened, not the double 0.04.
  EXPECT_EQ(surface.invRate, 0.04f);
  EXPECT_EQ(surface.invRateD, static_cast<double>(0.04f));
  EXPECT_EQ(surface.mesh.poligonSide, 0.1);
  EXPECT_EQ(surface.mesh.dimX, 3.0);
  EXPECT_EQ(surface.mesh.textureResolution, 64);
  vantor::lookupWorkspace().sw_SetNThreads(1);
}

TEST_F(SurfaceFixture, PolygonSizeRefusalsChangeNothing) {
  const int before = surface.mesh.numVrtx;
  EXPECT_FALSE(surface.setPoligonSize(0.0));
  EXPECT_FALSE(surface.setPoligonSize(-1.0));
  EXPECT_EQ(surface.mesh.numVrtx, before);
  // Doubling the side to 0.2 gives the same 3 × 3 area fewer vertices.
  EXPECT_TRUE(surface.setPoligonSize(0.2));
  EXPECT_LT(surface.mesh.numVrtx, before);
  surface.mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  EXPECT_FALSE(surface.setPoligonSize(0.1));
}

TEST_F(SurfaceFixture, SizeRefusesNonPositive) {
  EXPECT_FALSE(surface.setSurface_IDC_SW_SIZE(Vector2<double>{0.0, 3.0}));
  EXPECT_FALSE(surface.setSurface_IDC_SW_SIZE(Vector2<double>{3.0, -1.0}));
  // 1067 is the count of the grid built in SetUp, so both refusals left it untouched.
  EXPECT_EQ(surface.mesh.numVrtx, 1067);
}

TEST_F(SurfaceFixture, MatrixRowsAreNormalisedTranslationKept) {
  Matrix4<double> m;
  m.m[0][0] = 2.0;
  // Row 0 has length 2, row 1 (1.8, 2.4) has length 3, and row 2 has length 4. After normalising,
  // row 1 becomes (0.6, 0.8).
  m.m[1][0] = 3.0 * 0.6; m.m[1][1] = 3.0 * 0.8;
  m.m[2][0] = 0.0; m.m[2][1] = 0.0; m.m[2][2] = 4.0;
  m.m[0][3] = 7.0;  // fourth column kept
  m.m[3][0] = 1.0; m.m[3][1] = 2.0; m.m[3][2] = 3.0;
  // Only XFORM_INVALID is set beforehand, so the test can see the setter clear it and raise
  // SUM_PENDING.
  surface.mesh.flags.assign(SWMalla::XFORM_INVALID);
  surface.setSurface_IDC_SW_MATRIX(m);
  const Matrix4<double>& stored = surface.mesh.xform;
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(rowLength(stored, r), 1.0, 1e-15) << "row " << r;
  EXPECT_DOUBLE_EQ(stored.m[1][0], 0.6);
  EXPECT_EQ(stored.m[0][3], 7.0);
  EXPECT_EQ(stored.m[3][0], 1.0);
  EXPECT_EQ(stored.m[3][2], 3.0);
  EXPECT_FALSE(surface.mesh.flags.test(SWMalla::XFORM_INVALID));
  EXPECT_TRUE(surface.mesh.flags.test(SWMalla::SUM_PENDING));

  Matrix4<double> zeroRow;
  zeroRow.m[1][1] = 0.0;
  surface.setSurface_IDC_SW_MATRIX(zeroRow);
  // An exact 0.0 also rules out a NaN from dividing by the zero length.
  EXPECT_EQ(rowLength(surface.mesh.xform, 1), 0.0);  // no direction to normalise
}

TEST_F(SurfaceFixture, PositionSetterPlacesTheMesh) {
  surface.setSurface_IDC_SW_POSITION(Vector3<double>{1.0, 2.0, 3.0});
  // The position lands in row 3, where the matrix keeps its translation.
  EXPECT_EQ(surface.mesh.xform.m[3][1], 2.0);
  EXPECT_FALSE(surface.mesh.flags.test(SWMalla::XFORM_INVALID));
  EXPECT_TRUE(surface.mesh.flags.test(SWMalla::PLACEMENT_CHANGED));
}

TEST_F(SurfaceFixture, CustomMeshSettersCheckIndices) {
  // Face 0 of the grid exists; give it host corners {4, 7, 9}.
  int corners[3] = {4, 7, 9};
  // Corners {4, 7, 9} are stored with the last two swapped, as the checks below show.
  ASSERT_TRUE(surface.sw_CustomMeshSetFace(corners, 0));
  const FaceMeshSw& face = surface.mesh.faces[0];
  EXPECT_EQ(face.vrtx[0], &surface.mesh.vertices[4]);
  EXPECT_EQ(face.vrtx[1], &surface.mesh.vertices[9]);
  EXPECT_EQ(face.vrtx[2], &surface.mesh.vertices[7]);

  struct Case {
    int corners[3];
    int face;
    const char* why;
  } refused[] = {
      {{0, 1, 2}, -1, "negative face"},
      {{0, 1, 2}, 2006, "face past the end"},
      {{0, 1, 1067}, 0, "corner past the end"},
      {{-1, 1, 2}, 0, "negative corner"},
  };
  for (auto& c : refused) {
    EXPECT_FALSE(surface.sw_CustomMeshSetFace(c.corners, c.face)) << c.why;
    // Each refusal must leave face 0 as it was set above.
    EXPECT_EQ(face.vrtx[1], &surface.mesh.vertices[9]) << c.why;
  }
  EXPECT_FALSE(surface.sw_CustomMeshSetFace(nullptr, 0));

  // The float overload widens to the double initPos and stamps the vertex with its slot index.
  EXPECT_TRUE(surface.sw_CustomMeshSetVertex(Vector3<float>{1.0f, 2.0f, 3.0f}, 5));
  EXPECT_EQ(surface.mesh.vertices[5].initPos, (Vector3<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(surface.mesh.vertices[5].index, 5u);
  // 1067 is one past the last vertex of the grid.
  EXPECT_FALSE(surface.sw_CustomMeshSetVertex(Vector3<double>{9.0, 9.0, 9.0}, 1067));
  EXPECT_FALSE(surface.sw_CustomMeshSetVertex(Vector3<double>{9.0, 9.0, 9.0}, -1));
}

TEST_F(SurfaceFixture, ResetRewindsClockAndVelocities) {
  surface.mesh.vertices[3].velocity = Vector3<double>{1.0, 1.0, 1.0};
  surface.transportClock = 4.0;
  // With true, velocities are zeroed too. Time becomes 2.5, dt and the transport clock go to zero,
  // and SUM_PENDING is raised.
  surface.sw_Reset(true, 2.5);
  EXPECT_EQ(surface.time, 2.5);
  EXPECT_EQ(surface.dt, 0.0);
  EXPECT_EQ(surface.transportClock, 0.0);
  EXPECT_EQ(surface.mesh.vertices[3].velocity, (Vector3<double>{}));
  EXPECT_TRUE(surface.mesh.flags.test(SWMalla::SUM_PENDING));
}

TEST(WaveSurfaceCopy, CopiesShareWavesButOwnTheirTypeIndex) {
  // Copies of a surface and their destruction in any order must not free
  // anything twice (ASan checks); the copy sees the same wave objects.
  auto original = std::make_unique<WaveSurface>();
  original->setSurface_IDC_SW_SIZE(Vector2<double>{1.0, 1.0});
  const std::pair<int, unsigned int> type{1, 7};
  // The array is created the first time its type is referenced.
  original->refWavesByType(type);  // allocates the type's array
  WaveSurface copy(*original);
  WaveSurface assigned;
  assigned = *original;
  // Different addresses: each copy owns its own type array, so each frees only its own.
  EXPECT_NE(&copy.refWavesByType(type), &original->refWavesByType(type));
  EXPECT_EQ(copy.mesh.numVrtx, original->mesh.numVrtx);
  // The original dies first, and both copies must still read their arrays, which are empty.
  original.reset();
  EXPECT_EQ(copy.refWavesByType(type).size(), 0u);
  EXPECT_EQ(assigned.refWavesByType(type).size(), 0u);
}
