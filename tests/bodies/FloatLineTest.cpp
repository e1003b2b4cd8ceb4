#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <vector>

#include "bodies/BodyTestSupport.h"

using bodytest::HostBody;
using bodytest::makeBox;
using vantor::Vector3;

namespace {

class FloatLine : public ::testing::Test {
 protected:
  void SetUp() override { bodytest::makeFlatWater(water, 6.0, 0.1); }

  int vertexAt(double x, double z) const { return water.mesh.GetNearestPoint(Vector3<double>{x, 0.0, z}); }

  vantor::WaveSurface water;
};

}  // namespace

TEST_F(FloatLine, BodyClearOfTheWaterHasNoLineAndNoInside) {
  for (float y : {2.0f, -2.0f}) {
    SCOPED_TRACE(y);
    HostBody b(&water, makeBox({0, y, 0}, {1, 1, 1}));
    ASSERT_TRUE(b.body->swInit());
    b.forcePass();
    EXPECT_TRUE(b.body->floatLine.empty());
    double distance = 0.0;
    EXPECT_FALSE(b.body->CheckIsInsideContour(vertexAt(0, 0), distance));
    EXPECT_EQ(distance, DBL_MAX);
  }
}

TEST_F(FloatLine, BoxWaterlineEnclosesItsSection) {
  HostBody b(&water, makeBox({0.02f, 0.013f, 0.03f}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  b.forcePass();
  ASSERT_FALSE(b.body->floatLine.empty());
  EXPECT_FALSE(b.body->getFlags().test(SwBody::FLAG_FLOATLINE_PENDING));
  // The pieces lie on the water and around the box's section |x|, |z| ≤ 0.5.
  double length = 0.0;
  for (const Segmento& s : b.body->floatLine) {
    EXPECT_NEAR(s.p1[1], 0.0, 1e-6);
    EXPECT_NEAR(s.p2[1], 0.0, 1e-6);
    EXPECT_GE(s.surfaceVertex, 0);
    EXPECT_LE(std::fabs(s.p1[0] - 0.02f), 0.5f + 1e-5f);
    EXPECT_LE(std::fabs(s.p1[2] - 0.03f), 0.5f + 1e-5f);
    length += std::hypot(s.p2[0] - s.p1[0], s.p2[2] - s.p1[2]);
  }
  EXPECT_NEAR(length, 4.0, 1e-4);  // the section's perimeter
  // Long sides are split into pieces no longer than two polygon sides.
  for (const Segmento& s : b.body->floatLine) EXPECT_LE(std::hypot(s.p2[0] - s.p1[0], s.p2[2] - s.p1[2]), 0.2);

  struct Case {
    const char* why;
    double x, z;
    bool inside;
    double distance;
  };
  const Case cases[] = {
      {"centre", 0.0, 0.0, true, 0.47},
      {"outside along x", 1.5, 0.0, false, 0.98},
      {"outside along z", 0.0, -1.2, false, 0.73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    double distance = 0.0;
    const int vertex = vertexAt(c.x, c.z);
    ASSERT_GE(vertex, 0);
    EXPECT_EQ(b.body->CheckIsInsideContour(vertex, distance), c.inside);
    EXPECT_NEAR(distance, c.distance, 0.06);  // the vertex is within half a side of (x, z)
  }
}

TEST_F(FloatLine, LongSegmentsAreSplitAndLiftedOntoTheWater) {
  // A sloping surface, so that lifting shows.
  for (auto& v : water.mesh.vertices) v.position.y = 0.05 * v.position.x + 0.02 * v.position.z;
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  vantor::Array<Segmento> out;

  Segmento seg;
  seg.p1[0] = -0.1f;
  seg.p2[0] = 0.15f;  // 2.5 sides
  seg.face = 0;
  b.body->DivideSegmento(seg, out);
  ASSERT_EQ(out.size(), 3u);
  for (std::uint32_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    const Segmento& piece = out[i];
    const int start = water.mesh.GetNearestPoint(Vector3<double>{piece.p1[0], piece.p1[1], piece.p1[2]});
    const int end = water.mesh.GetNearestPoint(Vector3<double>{piece.p2[0], piece.p2[1], piece.p2[2]});
    EXPECT_FLOAT_EQ(piece.p1[1], static_cast<float>(water.mesh.vertices[start].position.y));
    EXPECT_FLOAT_EQ(piece.p2[1], static_cast<float>(water.mesh.vertices[end].position.y));
    EXPECT_EQ(piece.surfaceVertex, end);
    EXPECT_NEAR(piece.p2[0] - piece.p1[0], 0.25f / 3.0f, 1e-6);
  }
  EXPECT_EQ(out[2].p2[0], 0.15f);

  seg.p2[0] = 0.0f;  // exactly one side: kept whole
  b.body->DivideSegmento(seg, out);
  EXPECT_TRUE(out.empty());
}

TEST_F(FloatLine, CornerTieIsJudgedByTheFartherLine) {
  // Two pieces meet at (1, 0): S1 along x, S2 along z. A vertex at
  // (3, 0.0001) is nearly equidistant (squared distances 4 and 4.00000001);
  // it lies almost on S1's line and far from S2's, so S2 decides.
  HostBody b(&water, makeBox({0, 5, 0}, {1, 1, 1}));
  Segmento s1, s2;
  s1.p2[0] = 1.0f;
  s2.p1[0] = 1.0f;
  s2.p2[0] = 1.0f;
  s2.p2[2] = 1.0f;
  b.body->floatLine.append(s1);
  b.body->floatLine.append(s2);
  water.mesh.vertices[0].position = {3.0, 0.0, 0.0001};
  double distance = 0.0;
  EXPECT_TRUE(b.body->CheckIsInsideContour(0, distance));  // S1 alone would say outside
  EXPECT_NEAR(distance, 2.0, 1e-6);

  // In the other order the answer is the same.
  b.body->floatLine.clear();
  b.body->floatLine.append(s2);
  b.body->floatLine.append(s1);
  EXPECT_TRUE(b.body->CheckIsInsideContour(0, distance));
}

// The older splitter cuts a segment where it crosses the surface's triangle
// edges: pieces joined end to end from p1 to p2, each within one face and
// lifted onto it, one piece per face crossed; it stops where the mesh ends.
TEST(FloatLineOlder, DivideSegmentoNewCutsAtTheTriangleEdges) {
  vantor::WaveSurface water;
  bodytest::makeFlatWater(water, 6.0, 0.5);
  // Water standing 0.25 m high.
  for (auto& v : water.mesh.vertices) v.position.y = 0.25;
  water.mesh.refFlags().set(SWMalla::SUM_DONE);
  water.mesh.CalculateBBox();
  water.mesh.resetVoxelization();
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  const SWMalla& mesh = water.mesh;

  Segmento seg;
  const float p1[3] = {-1.13f, 0.9f, 0.137f}, p2[3] = {1.31f, -0.4f, 0.91f};
  for (int k = 0; k < 3; ++k) seg.p1[k] = p1[k], seg.p2[k] = p2[k];
  seg.face = 0;
  // No surface vertex lies near the segment, so no walk passes a corner.
  for (const auto& v : mesh.vertices) {
    const double ux = p2[0] - p1[0], uz = p2[2] - p1[2];
    const double t = std::clamp(((v.position.x - p1[0]) * ux + (v.position.z - p1[2]) * uz) / (ux * ux + uz * uz), 0.0, 1.0);
    ASSERT_GT(std::hypot(v.position.x - (p1[0] + t * ux), v.position.z - (p1[2] + t * uz)), 0.01);
  }
  // The faces met along the segment, counted by dense sampling.
  int faceChanges = 0;
  const FaceMeshSw* last = nullptr;
  std::vector<FaceMeshSw> met;
  for (int i = 0; i <= 4000; ++i) {
    const double t = i / 4000.0;
    FaceMeshSw f;
    ASSERT_TRUE(mesh.getFaceForProyPntScan({p1[0] + t * (p2[0] - p1[0]), 0.0, p1[2] + t * (p2[2] - p1[2])}, f));
    if (last == nullptr || met.back().faceIndex != f.faceIndex) {
      met.push_back(f);
      faceChanges += last == nullptr ? 0 : 1;
    }
    last = &met.back();
  }

  vantor::Array<Segmento> pieces;
  b.body->DivideSegmentoNew(seg, pieces);
  ASSERT_EQ(static_cast<int>(pieces.size()), faceChanges + 1);
  EXPECT_NEAR(pieces[0].p1[0], p1[0], 1e-5);
  EXPECT_NEAR(pieces[0].p1[2], p1[2], 1e-5);
  EXPECT_NEAR(pieces[pieces.size() - 1].p2[0], p2[0], 1e-5);
  EXPECT_NEAR(pieces[pieces.size() - 1].p2[2], p2[2], 1e-5);
  for (std::uint32_t i = 0; i < pieces.size(); ++i) {
    const Segmento& s = pieces[i];
    EXPECT_NEAR(s.p1[1], 0.25f, 1e-6) << "lifted onto the water";
    EXPECT_NEAR(s.p2[1], 0.25f, 1e-6);
    EXPECT_GE(s.surfaceVertex, 0);
    EXPECT_EQ(s.face, 0);
    if (i + 1 < pieces.size()) {
      EXPECT_EQ(s.p2[0], pieces[i + 1].p1[0]);
      EXPECT_EQ(s.p2[2], pieces[i + 1].p1[2]);
    }
    // Each piece lies over the face met in that order.
    FaceMeshSw f;
    ASSERT_TRUE(mesh.getFaceForProyPntScan({(s.p1[0] + s.p2[0]) * 0.5, 0.0, (s.p1[2] + s.p2[2]) * 0.5}, f));
    EXPECT_EQ(f.faceIndex, met[i].faceIndex) << "piece " << i;
  }

  // Running off the mesh (its x range is about ±3 m): the pieces stop at its edge.
  const float out1[3] = {2.0f, 0.0f, 0.3f}, out2[3] = {5.0f, 0.0f, 0.4f};
  for (int k = 0; k < 3; ++k) seg.p1[k] = out1[k], seg.p2[k] = out2[k];
  b.body->DivideSegmentoNew(seg, pieces);
  ASSERT_FALSE(pieces.empty());
  EXPECT_LT(pieces[pieces.size() - 1].p2[0], 3.01f);
  EXPECT_GT(pieces[pieces.size() - 1].p2[0], 2.7f);
}
