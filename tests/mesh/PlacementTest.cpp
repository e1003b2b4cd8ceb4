/*
 * Checks how SWMalla turns position, angles and scale into its placement matrix under the
 * workspace's axis setting. `placed` builds a fresh mesh with the axis set only for that call,
 * runs the setters, then updateXformLocal, and returns the matrix. Table cases check where one
 * rest point lands for each axis and angle order. Further tests cover the pure-translation case,
 * scale-then-rotate-then-translate order, orthonormality, flag bits, setters that only store, the
 * node transform, and placement during a grid rebuild.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeshTestSupport.h"

using vantor::Matrix4;
using vantor::Vector3;

namespace {

// cos(π/2) is 6e-17, not 0, and a few matrix products add rounding to it.
constexpr double kRotationTolerance = 1e-14;

// Component-wise comparison within kRotationTolerance, with `why` printed on failure.
void expectNear(const Vector3<double>& actual, const Vector3<double>& expected, const char* why) {
  EXPECT_NEAR(actual.x, expected.x, kRotationTolerance) << why;
  EXPECT_NEAR(actual.y, expected.y, kRotationTolerance) << why;
  EXPECT_NEAR(actual.z, expected.z, kRotationTolerance) << why;
}

Matrix4<double> placed(int axis, Vector3<double> angles, Vector3<double> scale = {1, 1, 1},
                       Vector3<double> pos = {}) {
  // The axis is restored when `placed` returns, so no case leaks its setting into later tests.
  meshtest::ScopedAxis scoped(axis);
  SWMalla mesh;
  mesh.Init(nullptr);
  mesh.setpos(pos);
  mesh.setAngles(angles);
  mesh.setScale(scale);
  // Required: the setters alone leave the matrix at identity, as SettersStoreOnly shows.
  mesh.updateXformLocal();
  return mesh.getXform();
}

struct MapCase {
  int axis;
  Vector3<double> angles;
  Vector3<double> restPoint;
  Vector3<double> placedPoint;
  const char* why;
};

// Each pair of angles below tells the order apart: applying the two
// rotations the other way round sends the point elsewhere.
const MapCase kMaps[] = {
    {2, {0, 90, 0}, {1, 0, 0}, {0, 0, 1}, "axis 2 turns by −ay about y"},
    {1, {0, 90, 0}, {1, 0, 0}, {0, 0, -1}, "axis 1 turns by +ay about y"},
    {3, {0, 90, 0}, {1, 0, 0}, {0, 0, 1}, "axis 3 turns by −ay about y"},
    {2, {90, 90, 0}, {0, 1, 0}, {1, 0, 0}, "axis 2: x turn first, then y"},
    {3, {90, 90, 0}, {0, 1, 0}, {0, 0, -1}, "axis 3: y turn first, then x"},
    {1, {90, 90, 0}, {0, 1, 0}, {0, 0, 1}, "axis 1: y turn first, then x"},
    {2, {0, 90, 90}, {0, 1, 0}, {0, 0, 1}, "axis 2: z turn first, then y"},
    {3, {90, 0, 90}, {1, 0, 0}, {0, 0, 1}, "axis 3: z turn before x"},
    {1, {0, 0, 90}, {1, 0, 0}, {0, 1, 0}, "axis 1 turns by +az about z"},
    {7, {30, 60, 90}, {1, 2, 3}, {1, 2, 3}, "unknown axis setting: no rotation"},
};

TEST(Placement, RotationsFollowTheAxisSetting) {
  // Each case maps restPoint through the matrix and expects placedPoint.
  for (const MapCase& c : kMaps) {
    const Matrix4<double> m = placed(c.axis, c.angles);
    expectNear(m.transformPoint(c.restPoint), c.placedPoint, c.why);
  }
}

TEST(Placement, NoRotationAndUnitScaleIsAPureTranslation) {
  const Vector3<double> pos{1.5, -2.0, 3.25};
  // Axis 0 is included: with zero angles even a setting outside 1 to 3 must give a plain
  // translation.
  for (int axis : {1, 2, 3, 0}) {
    const Matrix4<double> m = placed(axis, {0, 0, 0}, {1, 1, 1}, pos);
    EXPECT_EQ(m, Matrix4<double>::translation(pos)) << "axis " << axis;
  }
}

TEST(Placement, ScaleComesBeforeRotationAndTranslationLast) {
  // Scale (2, 1, 1) doubles rest x first; then axis 2's −90° about y sends x to z; then the position.
  const Matrix4<double> m = placed(2, {0, 90, 0}, {2, 1, 1}, {10, 0, 0});
  // Trace: (1,0,0) scales to (2,0,0), turns to (0,0,2), then moves to (10,0,2).
  expectNear(m.transformPoint({1, 0, 0}), {10, 0, 2}, "scaled, turned, moved");
  // Trace: (0,0,1) is not scaled, turns to (−1,0,0), then moves to (9,0,0).
  expectNear(m.transformPoint({0, 0, 1}), {9, 0, 0}, "z is not scaled");
}

TEST(Placement, RotationsPreserveLengthsAndAngles) {
  // Any angles: the upper 3×3 is orthonormal with determinant +1.
  for (int axis : {1, 2, 3}) {
    const Matrix4<double> m = placed(axis, {17, -42, 123});
    EXPECT_NEAR(m.determinant(), 1.0, kRotationTolerance);
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        double dot = 0.0;
        // Dot product of rows r and s of the upper 3 × 3: 1 on the diagonal and 0 elsewhere means
        // the rows are orthonormal.
        for (int k = 0; k < 3; ++k) dot += m.m[r][k] * m.m[s][k];
        EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, kRotationTolerance);
      }
  }
}

TEST(Placement, UpdateClearsItsBitAndMarksPlacementChanged) {
  SWMalla mesh;
  // Only the invalid bit is set, so any other bit found afterwards was set by the update itself.
  mesh.refFlags().assign(SWMalla::XFORM_INVALID);
  mesh.updateXformLocal();
  EXPECT_EQ(mesh.getFlags().value(), SWMalla::PLACEMENT_CHANGED);
}

TEST(Placement, SettersStoreOnly) {
  SWMalla mesh;
  mesh.refFlags().assign(0);
  mesh.setpos({1, 2, 3});
  mesh.setAngles({4, 5, 6});
  mesh.setScale({7, 8, 9});
  EXPECT_EQ(mesh.getFlags().value(), 0u);
  EXPECT_EQ(mesh.getXform(), Matrix4<double>::identity());
  EXPECT_EQ(mesh.getpos(), (Vector3<double>{1, 2, 3}));
  EXPECT_EQ(mesh.getAngles(), (Vector3<double>{4, 5, 6}));
  EXPECT_EQ(mesh.getScale(), (Vector3<double>{7, 8, 9}));
}

TEST(Placement, NodeTransformGivesIdentity) {
  Matrix4<double> node = Matrix4<double>::translation({4, 5, 6});
  node.m[0][1] = 0.5;
  // Neither the translation nor the off-diagonal 0.5 reaches the result.
  EXPECT_EQ(SWMalla::getXformLocalFromNodoXform(node), Matrix4<double>::identity());
}

TEST(Placement, RecalculatePlacesBeforeEverythingElse) {
  meshtest::ScopedAxis scoped(1);
  SWMalla mesh;
  mesh.Init(nullptr);
  mesh.setpos({0, 5, 0});
  mesh.resetToHexaMesh(1.0, 1.0, 0.25);
  // The y offset appears at m[3][1], so the rebuild applied the position set before it.
  EXPECT_EQ(mesh.getXform().m[3][1], 5.0);
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::XFORM_INVALID));
  // Normals and up directions were computed after the placement: a pure
  // translation leaves the local up equal to the normal.
  EXPECT_EQ(mesh.vertices[0].upDir, mesh.vertices[0].normal);
}

}  // namespace
