#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "MeshTestSupport.h"

// Which vertex or triangle lies nearest to, under or around a point: grid
// arithmetic on the regular grid, the box grid on a custom mesh.

using vantor::Array;
using vantor::Vector2;
using vantor::Vector3;

namespace {

using meshtest::kPitch;

// Index of the vertex nearest to p by plain search over every vertex (x–z
// distance), the first on ties.
int bruteNearest(const SWMalla& mesh, const Vector3<double>& p, bool useY = false) {
  int best = -1;
  double bestDist2 = 0.0;
  for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vector3<double> d = mesh.vertices[i].position - p;
    const double d2 = d.x * d.x + d.z * d.z + (useY ? d.y * d.y : 0.0);
    if (best < 0 || d2 < bestDist2) {
      best = static_cast<int>(i);
      bestDist2 = d2;
    }
  }
  return best;
}

// Barycentric test in the x–z plane, independent of the corner order.
bool coversInXZ(const FaceMeshSw& f, const Vector3<double>& p, double slack = 1e-9) {
  auto edge = [&](const Vector3<double>& a, const Vector3<double>& b) {
    return (b.x - a.x) * (p.z - a.z) - (p.x - a.x) * (b.z - a.z);
  };
  const double e0 = edge(f.vrtx[0]->position, f.vrtx[1]->position);
  const double e1 = edge(f.vrtx[1]->position, f.vrtx[2]->position);
  const double e2 = edge(f.vrtx[2]->position, f.vrtx[0]->position);
  return (e0 >= -slack && e1 >= -slack && e2 >= -slack) || (e0 <= slack && e1 <= slack && e2 <= slack);
}

bool sameFace(const FaceMeshSw& a, const FaceMeshSw& b) {
  return a.vrtx[0] == b.vrtx[0] && a.vrtx[1] == b.vrtx[1] && a.vrtx[2] == b.vrtx[2];
}

// A 7 × 7 grid of side 1 built so that its positions are exact halves.
void unitGrid(SWMalla& mesh, int columns = 7, int rows = 7) {
  meshtest::buildGrid(mesh, columns, rows, 1.0);
  mesh.recalculateHexaMesh();
}

// A custom mesh of 9 × 9 vertices 0.5 apart around the origin, up to date.
void customLattice(SWMalla& mesh, const meshtest::HostMesh& host) {
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  ASSERT_FALSE(mesh.getFlags().test(SWMalla::VOXELS_INVALID));
}

// --- Grid arithmetic ------------------------------------------------------------------

TEST(GridPointLocation, EveryVertexFindsItselfExceptAnOddRowsClosingVertex) {
  SWMalla mesh;
  unitGrid(mesh);
  const int n = mesh.numVrtxX;
  for (int r = 0; r < mesh.numVrtxZ; ++r) {
    const int first = r * n + r / 2;
    const int count = r % 2 == 0 ? n : n + 1;
    for (int k = 0; k < count; ++k) {
      const int v = first + k;
      const Vector3<double> p = mesh.vertices[static_cast<unsigned>(v)].position;
      // The closing vertex of an odd row sits at column value n−1 exactly;
      // only a value above the integer column moves right, so it answers
      // with its left neighbour, half a side away.
      const int expected = (r % 2 != 0 && k == n) ? v - 1 : v;
      EXPECT_EQ(mesh.GetNearestPoint(p), expected) << "row " << r << " column " << k;
      EXPECT_EQ(mesh.GetNearestPointInitPos(mesh.vertices[static_cast<unsigned>(v)].initPos), expected);
      EXPECT_EQ(mesh.GetNearestPoint2(p), v) << "the exact search finds every vertex";
    }
  }
}

TEST(GridPointLocation, RoundingOnOddRowsAndTheGridsEdges) {
  SWMalla mesh;
  unitGrid(mesh);
  const Vector3<double> origin = mesh.vertices[0].position;  // row 0, column 0
  const int n = mesh.numVrtxX;
  const int row1 = n;  // first vertex of row 1; its vertex k+1 sits at column value k + 0.5
  struct Case {
    double u;  // column value
    double w;  // row value
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {2.2, 1.0, row1 + 3, "odd row, above the integer column: the right-hand vertex"},
      {1.8, 1.0, row1 + 2, "odd row, below it: rounds to column 2, whose vertex lies left"},
      {2.0, 1.0, row1 + 2, "odd row, exactly on the column: not above it"},
      {2.4, 0.0, 2, "even row rounds to the nearer column"},
      {2.5, 0.0, 3, "half away from zero"},
      {-0.4, 0.0, 0, "just inside the left edge"},
      {-0.6, 0.0, -1, "just outside the x range"},
      {n - 1 + 0.6, 0.0, -1, "beyond the last column"},
      {1.0, -0.6, -1, "before the first row"},
      {1.0, mesh.numVrtxZ - 0.4, -1, "beyond the last row"},
  };
  for (const Case& c : cases) {
    const Vector3<double> p{origin.x + c.u, 3.0, origin.z + c.w * kPitch};
    EXPECT_EQ(mesh.GetNearestPoint(p), c.expected) << c.why;
    EXPECT_EQ(mesh.GetNearestPointInitPos(p), c.expected) << c.why;
  }
  FaceMeshSw face;
  const Vector3<double> outside{origin.x - 0.6, 0.0, origin.z + 2 * kPitch};
  EXPECT_FALSE(mesh.getFaceContainingPoint(outside, face));
  EXPECT_FALSE(mesh.getFaceForProyPnt(outside, face));
  EXPECT_FALSE(mesh.getClosestFaceContainingPoint(outside, face, face));
}

TEST(GridPointLocation, PlacementIsUndoneBeforeTheArithmetic) {
  meshtest::ScopedAxis axis(1);
  SWMalla mesh;
  meshtest::buildGrid(mesh, 9, 9, 0.5);
  mesh.setpos({10.0, 2.0, -4.0});
  mesh.setAngles({0.0, 30.0, 0.0});
  mesh.updateXformLocal();
  for (auto& v : mesh.vertices) v.position = mesh.getXform().transformPoint(v.initPos);
  mesh.recalculateHexaMesh();
  std::mt19937 random(3);
  std::uniform_real_distribution<double> local(-1.8, 1.8);
  for (int trial = 0; trial < 200; ++trial) {
    const Vector3<double> rest{local(random), 0.0, local(random)};
    const Vector3<double> p = mesh.getXform().transformPoint(rest);
    const int exact = mesh.GetNearestPoint2(p);
    EXPECT_EQ(exact, bruteNearest(mesh, p)) << "trial " << trial;
    // The arithmetic answers the vertex of the rounded row and column: at
    // most half a side across and half a row pitch along from the point.
    const int fast = mesh.GetNearestPoint(p);
    ASSERT_GE(fast, 0);
    const double side = 0.5;
    EXPECT_LE((mesh.vertices[static_cast<unsigned>(fast)].position - p).length(),
              side * std::sqrt(0.25 + 0.25 * kPitch * kPitch) + 1e-12)
        << "trial " << trial;
    EXPECT_EQ(mesh.GetNearestPointInitPos(rest), mesh.GetNearestPoint(p)) << "rest frame and scene frame agree";
  }
}

TEST(GridPointLocation, IndicesAroundAPointAppend) {
  SWMalla mesh;
  unitGrid(mesh);
  const Vector3<double> p = mesh.vertices[24].position;  // an interior vertex of row 3
  Array<int> out;
  out.append(-7);
  mesh.GetIndicesAroundPoint(p, 0.0f, out);
  ASSERT_EQ(out.size(), 2u) << "radius zero: the one vertex of the cell holding the point, after what was there";
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(out[1], 24);

  Array<int> wide;
  const float radius = 1.6f;
  mesh.GetIndicesAroundPoint(p, radius, wide);
  std::set<int> unique(wide.begin(), wide.end());
  EXPECT_LT(unique.size(), wide.size()) << "two half-side columns name one vertex: it is appended twice";
  for (std::uint32_t v = 0; v < mesh.vertices.size(); ++v) {
    const Vector3<double> d = mesh.vertices[v].position - p;
    const double dist = std::max(std::fabs(d.x), std::fabs(d.z));
    const bool listed = unique.count(static_cast<int>(v)) > 0;
    if (dist <= radius - 0.5) {
      EXPECT_TRUE(listed) << "vertex " << v << " well inside";
    }
    if (listed) {
      EXPECT_LE(dist, radius + 1.0) << "vertex " << v << " listed";
    }
  }

  Array<int> none;
  mesh.GetIndicesAroundPoint({100.0, 0.0, 0.0}, 1.0f, none);
  EXPECT_TRUE(none.empty()) << "a window that misses the grid";
}

TEST(GridPointLocation, FacesAroundAVertexAndAFace) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3, 1.0);  // 10 vertices, 10 faces
  std::vector<const FaceMeshSw*> around;
  mesh.getAdjoiningFacesToVertex(4, around);
  EXPECT_EQ(around.size(), 6u);
  mesh.getAdjoiningFacesToVertex(0, around);
  EXPECT_EQ(around.size(), 8u) << "appends";
  std::vector<const FaceMeshSw*> none;
  mesh.getAdjoiningFacesToVertex(10, none);
  mesh.getAdjoiningFacesToVertex(-1, none);
  EXPECT_TRUE(none.empty());

  // Neighbours across edges, compared with a count of shared corners.
  SWMalla big;
  unitGrid(big);
  for (int f = 0; f < big.numFaces; ++f) {
    std::vector<const FaceMeshSw*> adjoining;
    big.getAdjoiningFacesToFace(f, adjoining);
    std::vector<const FaceMeshSw*> expected;
    for (int g = 0; g < big.numFaces && expected.size() < 3; ++g) {
      if (g == f) continue;
      int shared = 0;
      for (auto* a : big.faces[static_cast<unsigned>(f)].vrtx)
        for (auto* b : big.faces[static_cast<unsigned>(g)].vrtx) shared += a == b;
      if (shared == 2) expected.push_back(&big.faces[static_cast<unsigned>(g)]);
    }
    EXPECT_EQ(adjoining, expected) << "face " << f;
    EXPECT_LE(adjoining.size(), 3u);
  }
  std::vector<const FaceMeshSw*> outOfRange;
  big.getAdjoiningFacesToFace(big.numFaces, outOfRange);
  big.getAdjoiningFacesToFace(-1, outOfRange);
  EXPECT_TRUE(outOfRange.empty());
}

// --- Faces holding a point, on both kinds of mesh ---------------------------------------

struct MeshKind {
  const char* name;
  bool custom;
};

class FaceQueries : public ::testing::TestWithParam<MeshKind> {
 protected:
  void SetUp() override {
    if (GetParam().custom) {
      customLattice(mesh, host);
    } else {
      meshtest::buildGrid(mesh, 9, 11, 0.5);
      mesh.recalculateHexaMesh();
    }
  }
  meshtest::HostMesh host = meshtest::squareLattice(9, 9, 0.5f, -2.f, -2.f);
  SWMalla mesh;
};

TEST_P(FaceQueries, TheFaceFoundHoldsThePoint) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> inside(-1.9, 1.9);
  for (int trial = 0; trial < 300; ++trial) {
    const Vector3<double> p{inside(random), inside(random) * 0.5, inside(random)};
    FaceMeshSw containing;
    ASSERT_TRUE(mesh.getFaceContainingPoint(p, containing)) << "trial " << trial;
    // On both meshes every point the vertex search can answer lies over a
    // face of that vertex, so the prism test finds it.
    EXPECT_TRUE(coversInXZ(containing, p)) << "trial " << trial;
    FaceMeshSw projected;
    ASSERT_TRUE(mesh.getFaceForProyPnt(p, projected)) << "trial " << trial;
    // Crossings up to 0.001 m outside an edge count, and the first face in
    // index order wins: a point that close to an edge may get the face beyond.
    EXPECT_TRUE(coversInXZ(projected, p, 0.001 * 0.5)) << "trial " << trial;
    FaceMeshSw closest;
    ASSERT_TRUE(mesh.getClosestFaceContainingPoint(p, FaceMeshSw{}, closest)) << "trial " << trial;
    EXPECT_TRUE(coversInXZ(closest, p, 1e-6)) << "trial " << trial;
  }
}

// A point on the edge between two faces lies in both (the edge products are
// exactly zero there): excluding the first answer gives the other face.
TEST_P(FaceQueries, AnExcludedFaceIsPassedOver) {
  const int v = mesh.GetNearestPoint(Vector3<double>{0.1, 0.0, 0.1});
  ASSERT_GE(v, 0);
  const auto& a = mesh.vertices[static_cast<unsigned>(v)].position;
  const auto& b = mesh.vertices[static_cast<unsigned>(v) + 1].position;
  ASSERT_EQ(a.z, b.z) << "the next vertex lies on the same row";
  const Vector3<double> p{(a.x + b.x) / 2, 0.0, a.z};
  FaceMeshSw first;
  ASSERT_TRUE(mesh.getClosestFaceContainingPoint(p, FaceMeshSw{}, first)) << "an empty face excludes nothing";
  FaceMeshSw second;
  ASSERT_TRUE(mesh.getClosestFaceContainingPoint(p, first, second));
  EXPECT_FALSE(sameFace(first, second)) << "the excluded face is never answered";
  EXPECT_TRUE(coversInXZ(second, p));
}

TEST_P(FaceQueries, UvInterpolatesAcrossTheFaceUnderThePoint) {
  // Texture coordinates equal to the rest x and z make the interpolation
  // reproduce the point's own x and z.
  for (auto& v : mesh.vertices) v.uvw = {static_cast<float>(v.initPos.x), 0.f, static_cast<float>(v.initPos.z)};
  const Vector3<double> points[] = {{0.3, 2.0, -0.7}, {-1.2, -1.0, 1.1}, {1.5, 0.0, 0.2}};
  for (const auto& p : points) {
    Vector2<double> uv;
    ASSERT_TRUE(mesh.glb3DimProyToUV2Dim(p, uv)) << p.x << ", " << p.z;
    EXPECT_NEAR(uv.x, p.x, 1e-5);
    EXPECT_NEAR(uv.y, p.z, 1e-5);
  }
  Vector2<double> uv{9.0, 9.0};
  EXPECT_FALSE(mesh.glb3DimProyToUV2Dim({40.0, 0.0, 0.0}, uv));
  EXPECT_EQ(uv.x, 9.0) << "untouched on refusal";
}

TEST_P(FaceQueries, DepthIsMeasuredBeneathTheFaceOnEitherKind) {
  struct Case {
    double y;
    double depth;
    bool below;
  };
  const Case cases[] = {{-0.3, 0.3, true}, {0.25, -0.25, false}};
  for (const Case& c : cases) {
    const Vector3<double> p{0.37, c.y, -0.61};
    double depth = 99.0;
    int index = 99;
    mesh.CalculateDepthAndIndex(p, depth, index);
    EXPECT_NEAR(depth, c.depth, 1e-12) << GetParam().name;
    EXPECT_EQ(index, mesh.GetNearestPoint(p));
    EXPECT_EQ(mesh.isPointBelowSurface(p), c.below) << GetParam().name;
  }
  double depth = 99.0;
  int index = 99;
  mesh.CalculateDepthAndIndex({50.0, -1.0, 0.0}, depth, index);
  EXPECT_EQ(depth, 0.0) << "outside every face";
  EXPECT_EQ(index, -1);
}

// Lookups only read: several threads asking at once get the serial answers.
TEST_P(FaceQueries, ConcurrentLookupsGiveTheSerialAnswers) {
  std::vector<Vector3<double>> points;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> around(-2.5, 2.5);
  for (int n = 0; n < 400; ++n) points.push_back({around(random), around(random) * 0.2, around(random)});
  struct Answer {
    int nearest;
    int exact;
    double depth;
    bool found;
    const void* face;
  };
  auto answer = [&](const Vector3<double>& p) {
    Answer a{};
    a.nearest = mesh.GetNearestPoint(p);
    a.exact = mesh.GetNearestPoint2(p);
    int index = 0;
    mesh.CalculateDepthAndIndex(p, a.depth, index);
    FaceMeshSw f;
    a.found = mesh.getFaceContainingPoint(p, f);
    a.face = a.found ? static_cast<const void*>(f.vrtx[0]) : nullptr;
    return a;
  };
  std::vector<Answer> serial;
  for (const auto& p : points) serial.push_back(answer(p));
  std::vector<std::vector<Answer>> parallel(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (const auto& p : points) parallel[static_cast<unsigned>(t)].push_back(answer(p));
    });
  for (auto& th : threads) th.join();
  for (const auto& answers : parallel)
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(answers[i].nearest, serial[i].nearest);
      EXPECT_EQ(answers[i].exact, serial[i].exact);
      EXPECT_EQ(answers[i].depth, serial[i].depth);
      EXPECT_EQ(answers[i].face, serial[i].face);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMeshKinds, FaceQueries,
                         ::testing::Values(MeshKind{"grid", false}, MeshKind{"custom", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Custom mesh specifics --------------------------------------------------------------------

TEST(CustomPointLocation, NearestVertexWithinOneMetre) {
  meshtest::HostMesh host = meshtest::squareLattice(9, 9, 0.5f, -2.f, -2.f);
  SWMalla mesh;
  customLattice(mesh, host);
  std::mt19937 random(9);
  std::uniform_real_distribution<double> around(-2.4, 2.4);
  for (int trial = 0; trial < 300; ++trial) {
    const Vector3<double> p{around(random), around(random) * 0.3, around(random)};
    const int found = mesh.GetNearestPoint(p);
    ASSERT_GE(found, 0);
    const double d = (mesh.vertices[static_cast<unsigned>(found)].position - p).length();
    const double best = (mesh.vertices[static_cast<unsigned>(bruteNearest(mesh, p, true))].position - p).length();
    EXPECT_FLOAT_EQ(static_cast<float>(d), static_cast<float>(best)) << "trial " << trial;
    EXPECT_EQ(mesh.GetNearestPoint2(p), found);
    EXPECT_EQ(mesh.GetNearestPointInitPos(p), found) << "no placement: rest and scene frames agree";
  }
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 4.5}), -1) << "well beyond every vertex";
  EXPECT_EQ(mesh.GetNearestPointInitPos(Vector3<double>{0.0, 1.5, 0.0}), 40) << "the rest-frame window spans y −1 … 1 whatever p.y";
  Array<int> out;
  mesh.GetIndicesAroundPoint({0.0, 0.0, 0.0}, 1.0f, out);
  EXPECT_TRUE(out.empty()) << "grid only";
}

TEST(CustomPointLocation, FollowsThePlacementAndTheRebuilds) {
  meshtest::HostMesh host = meshtest::squareLattice(5, 5, 0.5f);
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 0.0}), -1) << "no box grid before the first rebuild";
  mesh.recalculateHexaMesh();
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 0.0}), 0);
  // Moved 20 m along x by the placement: the box grid is rebuilt from the moved positions.
  mesh.setXform(vantor::Matrix4<double>::translation({20.0, 0.0, 0.0}));
  ASSERT_TRUE(mesh.resetSize(5.0, 5.0));
  mesh.refFlags().set(SWMalla::PLACEMENT_CHANGED);
  mesh.recalculateHexaMesh();
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{20.0, 0.0, 0.0}), 0);
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 0.0}), -1);
  EXPECT_EQ(mesh.GetNearestPointInitPos(Vector3<double>{0.0, 0.0, 0.0}), -1) << "rest point, current cells";
  // A mesh rebuilt smaller before its box grid is: the stale cells name
  // vertices that are gone, and are never read past the new end.
  meshtest::HostMesh small({{20.f, 0.f, 0.f}, {21.f, 0.f, 0.f}, {20.f, 0.f, 1.f}}, {{0, 1, 2}});
  ASSERT_TRUE(mesh.resetCustomMesh(small.vertexHandle, small.faceHandle));
  EXPECT_TRUE(mesh.getFlags().test(SWMalla::VOXELS_INVALID));
  const int stale = mesh.GetNearestPoint(Vector3<double>{20.9, 0.0, 0.0});
  EXPECT_TRUE(stale == -1 || (stale >= 0 && stale < mesh.numVrtx));
  mesh.recalculateHexaMesh();
  EXPECT_EQ(mesh.GetNearestPoint(Vector3<double>{20.9, 0.0, 0.0}), 1);
}

// A vertex without faces, and a mesh whose face-sharing table is not built
// yet, have no face to offer: the face queries answer false, `out` untouched.
TEST(CustomPointLocation, NoFaceAroundTheNearestVertexIsNoAnswer) {
  meshtest::HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {5.f, 0.f, 5.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host, /*withNeighbours=*/false));
  mesh.recalculateHexaMesh();
  FaceMeshSw out;
  out.faceIndex = 42;
  EXPECT_FALSE(mesh.getFaceContainingPoint({0.2, 0.0, 0.2}, out)) << "face-sharing table not built";
  EXPECT_EQ(out.faceIndex, 42);
  mesh.resetMeshCustomConnectivity();
  EXPECT_TRUE(mesh.getFaceContainingPoint({0.2, 0.0, 0.2}, out));
  EXPECT_EQ(out.vrtx[0], &mesh.vertices[0]);
  out.faceIndex = 42;
  out.vrtx[0] = nullptr;
  EXPECT_FALSE(mesh.getFaceContainingPoint({5.1, 0.0, 5.0}, out)) << "isolated vertex";
  EXPECT_EQ(out.vrtx[0], nullptr);
  double depth = 7.0;
  int index = 7;
  mesh.CalculateDepthAndIndex({5.1, -1.0, 5.0}, depth, index);
  EXPECT_EQ(depth, 0.0);
  EXPECT_EQ(index, -1);
}

TEST(CustomPointLocation, EmptyMeshWritesNoDepth) {
  SWMalla mesh;
  double depth = 7.0;
  int index = 7;
  mesh.CalculateDepthAndIndex({0.0, 0.0, 0.0}, depth, index);
  EXPECT_EQ(depth, 7.0);
  EXPECT_EQ(index, 7);
  EXPECT_FALSE(mesh.isPointBelowSurface({0.0, -1.0, 0.0}));
}

}  // namespace
