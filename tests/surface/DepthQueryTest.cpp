#include <gtest/gtest.h>

#include "mesh/MeshTestSupport.h"
#include "swcore/surface/WaveSurface.h"

// The surface's depth query and the box grid the step keeps current.

using vantor::Vector3;
using vantor::WaveSurface;

namespace {

// A point 0.4 m under a flat surface lies 0.4 m deep on a grid and on a
// custom mesh whose faces point up, whatever the order a custom mesh keeps
// its corners in.
TEST(DepthQuery, DepthBeneathTheSurfaceOnBothMeshKinds) {
  meshtest::HostMesh host = meshtest::squareLattice(6, 6, 0.4f, -1.f, -1.f);
  for (bool custom : {false, true}) {
    WaveSurface s;
    s.sw_Init(25, 1);
    if (custom) {
      ASSERT_TRUE(meshtest::buildCustom(s.mesh, host));
    } else {
      ASSERT_TRUE(s.setSurface_IDC_SW_SIZE({2.0, 2.0}));
      ASSERT_TRUE(s.setPoligonSize(0.25));
    }
    s.mesh.recalculateHexaMesh();
    const char* kind = custom ? "custom" : "grid";
    ASSERT_EQ(s.mesh.faces[0].faceNormal.y, 1.0) << kind;
    const Vector3<double> under{0.13, -0.4, 0.21};
    double depth = 0.0;
    int index = -2;
    s.sw_CalculateDepthAndIndex(under, depth, index);
    EXPECT_NEAR(depth, 0.4, 1e-12) << kind;
    EXPECT_EQ(index, s.mesh.GetNearestPoint(under)) << kind;
    EXPECT_GE(index, 0) << kind;
    EXPECT_TRUE(s.mesh.isPointBelowSurface(under)) << kind;
    const Vector3<double> over{0.13, 0.4, 0.21};
    s.CalculateDepthAndIndex(over, depth, index);
    EXPECT_NEAR(depth, -0.4, 1e-12) << kind;
    EXPECT_FALSE(s.mesh.isPointBelowSurface(over)) << kind;
    s.sw_CalculateDepthAndIndex({30.0, -1.0, 0.0}, depth, index);
    EXPECT_EQ(depth, 0.0) << kind;
    EXPECT_EQ(index, -1) << kind;
  }
}

TEST(DepthQuery, EmptySurfaceWritesNothing) {
  WaveSurface s;
  double depth = 3.0;
  int index = 3;
  s.sw_CalculateDepthAndIndex({0.0, -1.0, 0.0}, depth, index);
  EXPECT_EQ(depth, 3.0);
  EXPECT_EQ(index, 3);
}

// The step rebuilds the box grid after the sum, so a custom mesh's lookups
// between steps search the positions the step left.
TEST(DepthQuery, TheStepRebuildsTheBoxGrid) {
  meshtest::HostMesh host = meshtest::squareLattice(4, 4, 0.5f);
  WaveSurface s;
  s.sw_Init(25, 1);
  ASSERT_TRUE(meshtest::buildCustom(s.mesh, host));
  s.sw_Reset(false, 0.0);
  EXPECT_EQ(s.mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 0.0}), -1) << "no box grid yet";
  s.setSurface_IDC_SW_POSITION({5.0, 0.0, 0.0});
  s.sw_SurfaceGo(1, 0.04);
  EXPECT_FALSE(s.mesh.flags.test(SWMalla::VOXELS_INVALID));
  EXPECT_EQ(s.mesh.GetNearestPoint(Vector3<double>{5.0, 0.0, 0.0}), 0);
  EXPECT_EQ(s.mesh.GetNearestPoint(Vector3<double>{6.4, 0.0, 1.6}), 15);
}

}  // namespace
