/*
 * Checks how CalculateSunkenFaces splits a body's faces against flat water at height 0, where a
 * vertex's depth is its distance below the surface. The fixture's sink helper raises
 * FLAG_SUNKEN_PENDING before every call, because a call without that flag measures nothing. The
 * cases cover a body wholly above or below the water with each filter, one face with a single
 * corner under water, a sliver too small to clip, clip buffers that must grow, and a custom
 * surface mesh. Each pass that runs clears the pending flag and raises FLAG_FLOATLINE_PENDING for
 * the next stage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bodies/BodyTestSupport.h"

using bodytest::HostBody;
using bodytest::makeBox;
using vantor::Vector3;

namespace {

class SunkenFaces : public ::testing::Test {
 protected:
  void SetUp() override { bodytest::makeFlatWater(water, 8.0, 0.1); }

  // The flag is set on every call, since the first pass clears it and a later call would otherwise
  // return without work.
  void sink(HostBody& b, SunkenFilter filter = SF_CUT) {
    b.body->refFlags().set(SwBody::FLAG_SUNKEN_PENDING);
    b.body->CalculateSunkenFaces(filter);
  }

  vantor::WaveSurface water;
};

}  // namespace

TEST_F(SunkenFaces, WholeBodyAboveOrBelowWater) {
  struct Case {
    const char* why;
    float y;
    SunkenFilter filter;
    bool depthPositive;
    bool copies;
  };
  // Only SF_SUBMERGED copies faces; any other filter value, including the out-of-range 7, acts
  // like SF_CUT and clips only faces that cross the surface.
  const Case cases[] = {
      {"above water: dry faces, no clip", 2.0f, SF_CUT, false, false},
      {"below, SF_CUT: nothing is cut", -2.0f, SF_CUT, true, false},
      {"below, SF_SUBMERGED: every face copied", -2.0f, SF_SUBMERGED, true, true},
      {"any filter value but 1 clips", -2.0f, static_cast<SunkenFilter>(7), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HostBody b(&water, makeBox({0, c.y, 0}, {1, 1, 1}));
    ASSERT_TRUE(b.body->swInit());
    sink(b, c.filter);
    // A copied body has one clip face per face, indexed alike; a body that no face crosses gets no
    // clip face at all.
    EXPECT_EQ(b.body->numClipFaces, c.copies ? b.body->numFaces : 0);
    for (int f = 0; f < b.body->numFaces; ++f) {
      const auto& face = b.faces()[f];
      EXPECT_EQ(face.whole, c.copies ? 0 : 1);
      EXPECT_EQ(face.depth > 0, c.depthPositive);
      if (!c.copies) continue;
      // The copy is (B, C, A) of its face.
      const auto& copy = b.body->clipFaces[f];
      for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
          EXPECT_EQ(copy.vrtx[k]->position[axis], face.vrtx[(k + 1) % 3]->position[axis]);
    }
    EXPECT_FALSE(b.body->getFlags().test(SwBody::FLAG_SUNKEN_PENDING));
    EXPECT_TRUE(b.body->getFlags().test(SwBody::FLAG_FLOATLINE_PENDING));
  }
}

TEST_F(SunkenFaces, OneSubmergedCornerIsClippedAtTheEdgeMidpoints) {
  bodytest::TriangleMesh tri;
  // Only A is under water (depth 1); B and C are 1 m above, so edges AB and AC each cross y = 0.
  tri.addTriangle({0, -1, 0}, {1, 1, 0}, {0, 1, 1});  // depths 1, −1, −1
  HostBody b(&water, tri, /*hostWinding=*/false);  // corners kept in this order
  ASSERT_TRUE(b.body->swInit());
  sink(b);
  EXPECT_EQ(b.faces()[0].whole, 0);
  ASSERT_EQ(b.body->numClipFaces, 1);
  ASSERT_EQ(b.body->numClipVertices, 3);
  const auto* v = b.body->clipVertices;
  // With depths 1 and −1 each crossing is halfway: on AB (0, −1, 0) + 0.5 · (1, 2, 0) = (0.5, 0,
  // 0). Clip vertices come in the order AB cut, AC cut, submerged corner.
  const float c1[3] = {0.5f, 0.0f, 0.0f}, c2[3] = {0.0f, 0.0f, 0.5f}, s[3] = {0, -1, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(v[0].position[k], c1[k]);
    EXPECT_FLOAT_EQ(v[1].position[k], c2[k]);
    EXPECT_FLOAT_EQ(v[2].position[k], s[k]);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].index, i);
  const auto& clip = b.body->clipFaces[0];
  EXPECT_EQ(clip.vrtx[0], v + 0);
  EXPECT_EQ(clip.vrtx[1], v + 1);
  EXPECT_EQ(clip.vrtx[2], v + 2);
  // Area of the submerged corner: a quarter of the face.
  EXPECT_NEAR(clip.area, b.faces()[0].area / 4.0f, 1e-6);
  // Oriented like its face, unit length.
  const float* n = clip.normal;
  const float* parent = b.faces()[0].normal;
  EXPECT_GT(n[0] * parent[0] + n[1] * parent[1] + n[2] * parent[2], 0.0f);
  EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);
  // The depth is the corner sum times 0.333333 rather than divided by 3; the 1e-9 tolerance holds
  // only for that same constant.
  EXPECT_NEAR(clip.depth, (0.0 + 0.0 + 1.0) * 0.333333, 1e-9);
}

TEST_F(SunkenFaces, SliverBelowTheAreaFloorStaysWhole) {
  bodytest::TriangleMesh tri;
  // A lies only 1e-5 m under water, so the clipped corner's area falls below the floor and the
  // face is not split.
  tri.addTriangle({0, -1e-5f, 0}, {1, 1, 0}, {0, 1, 1});
  HostBody b(&water, tri);
  ASSERT_TRUE(b.body->swInit());
  sink(b);
  EXPECT_EQ(b.faces()[0].whole, 1);
  EXPECT_EQ(b.body->numClipFaces, 0);
}

TEST_F(SunkenFaces, SecondCallWithoutThePendingFlagChangesNothing) {
  HostBody b(&water, makeBox({0, 0.2f, 0}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  sink(b);
  const int clips = b.body->numClipFaces;
  // Values recorded before the body moves 3 m down, to show that nothing is recomputed.
  const double depth = b.vertices()[0].depth;
  b.translate({0, -3, 0});
  // Called directly, not through sink: the first pass cleared the pending flag.
  b.body->CalculateSunkenFaces(SF_CUT);
  EXPECT_EQ(b.body->numClipFaces, clips);
  EXPECT_EQ(b.vertices()[0].depth, depth);
}

TEST_F(SunkenFaces, ClipBuffersGrowBeforeTheyAreWritten) {
  // A finely split box cut by the water makes more clip vertices than the
  // first 1000 records hold; every clip face still points into its buffer,
  // and the half-submerged volume still floats it.
  HostBody b(&water, makeBox({0, 0.013f, 0}, {3, 1, 3}, 40));
  ASSERT_TRUE(b.body->swInit());
  b.forcePass();
  EXPECT_GT(b.body->numClipVertices, SwBody::kInitialClipCapacity);
  EXPECT_GE(b.body->maxClipVertices, b.body->numClipVertices);
  EXPECT_GE(b.body->maxClipFaces, b.body->numClipFaces);
  for (int f = 0; f < b.body->numClipFaces; ++f)
    for (int k = 0; k < 3; ++k) {
      const auto* corner = b.body->clipFaces[f].vrtx[k];
      ASSERT_GE(corner, b.body->clipVertices);
      ASSERT_LT(corner, b.body->clipVertices + b.body->numClipVertices);
    }
  // The box spans y from −0.487 to 0.513, so 0.487 m of its 3 × 3 m base is under water and the
  // upward force is kRhoG · 9 · 0.487.
  EXPECT_NEAR(b.body->force[1], bodytest::kRhoG * 9.0 * (0.5 - 0.013), bodytest::kRhoG * 1e-3);
}

TEST_F(SunkenFaces, CustomSurfaceTakesOnlyTheCutFilter) {
  water.mesh.meshType = SWMalla::MESH_CUSTOM;
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  // Here any value but 0 does nothing (on a regular surface 7 would clip).
  for (SunkenFilter filter : {SF_SUBMERGED, static_cast<SunkenFilter>(7)}) {
    sink(b, filter);
    EXPECT_EQ(b.body->numClipFaces, 0);
    // A depth still at 0 shows the vertices were never measured.
    EXPECT_EQ(b.vertices()[0].depth, 0.0);  // not measured
    EXPECT_TRUE(b.body->getFlags().test(SwBody::FLAG_SUNKEN_PENDING));  // flags left as they were
  }
}
