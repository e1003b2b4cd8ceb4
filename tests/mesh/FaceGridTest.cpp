// The face under a point through the face grid gives the scan's answer: on
// the regular grid and on custom meshes (irregular, overlapping, slivers),
// placed and displaced, for random points and points on vertices and edges
// and just inside or outside the edge tolerance; and it follows the vertices
// from one box-grid rebuild to the next.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "mesh/MeshTestSupport.h"
#include "swcore/mesh/SWMalla.h"

using vantor::Vector3;

namespace {

bool sameFace(const FaceMeshSw& a, const FaceMeshSw& b) {
  return a.faceIndex == b.faceIndex && a.vrtx[0] == b.vrtx[0] && a.vrtx[1] == b.vrtx[1] && a.vrtx[2] == b.vrtx[2];
}

// Points to ask about, in the scene frame: random ones over and around the
// mesh, every vertex, every edge's midpoint and a point a little beyond each
// edge, just inside and just outside the 0.001 edge tolerance.
std::vector<Vector3<double>> probePoints(const SWMalla& mesh, unsigned seed) {
  std::vector<Vector3<double>> points;
  const vantor::Box3<double>& box = mesh.bbox;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);
  std::uniform_real_distribution<double> height(-3.0, 3.0);
  for (int k = 0; k < 2000; ++k)
    points.push_back({box.min.x + unit(random) * (box.max.x - box.min.x), height(random),
                      box.min.z + unit(random) * (box.max.z - box.min.z)});
  for (const auto& v : mesh.vertices) points.push_back(v.position);
  const vantor::Matrix4<double> toLocal = mesh.xform.inverse();
  for (std::uint32_t f = 0; f < mesh.faces.size() && f < 600; ++f) {
    const FaceMeshSw& face = mesh.faces[f];
    for (int e = 0; e < 3; ++e) {
      const Vector3<double>& a = face.vrtx[e]->position;
      const Vector3<double>& b = face.vrtx[(e + 1) % 3]->position;
      const Vector3<double> mid = (a + b) * 0.5;
      points.push_back(mid);
      // Around the corner, beyond the edge tolerance but within the reach of
      // the corner of the triangle grown by it.
      for (const Vector3<double>& step : {Vector3<double>{0.0015, 0.0, 0.0}, Vector3<double>{-0.0015, 0.0, 0.0},
                                          Vector3<double>{0.0, 0.0, 0.0015}, Vector3<double>{0.0, 0.0, -0.0015}})
        points.push_back(mesh.xform.transformPoint(toLocal.transformPoint(a) + step));
      // Across the edge in the mesh frame's x–z plane, both ways.
      const Vector3<double> la = toLocal.transformPoint(a), lb = toLocal.transformPoint(b);
      Vector3<double> across{-(lb.z - la.z), 0.0, lb.x - la.x};
      const double length = across.length();
      if (!(length > 0.0)) continue;
      across = across / length;
      for (double d : {-0.0011, -0.00099, 0.00099, 0.0011}) {
        const Vector3<double> local = toLocal.transformPoint(mid) + across * d;
        points.push_back(mesh.xform.transformPoint(local));
      }
    }
  }
  return points;
}

// Every probe gets the same answer (found or not, and the same face) from
// the face grid as from the scan. Returns how many probes found a face.
int expectSameAsScan(const SWMalla& mesh, const std::vector<Vector3<double>>& points) {
  int found = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    FaceMeshSw fast, scan;
    const bool a = mesh.getFaceForProyPnt(points[k], fast);
    const bool b = mesh.getFaceForProyPntScan(points[k], scan);
    EXPECT_EQ(a, b) << "probe " << k << " (" << points[k].x << ", " << points[k].y << ", " << points[k].z << ")";
    if (a && b) {
      EXPECT_TRUE(sameFace(fast, scan)) << "probe " << k;
    }
    found += a ? 1 : 0;
  }
  return found;
}

// Waves move the vertices: heights and some sideways motion.
void displace(SWMalla& mesh, unsigned seed, double sideways) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (auto& v : mesh.vertices) {
    v.position.x += sideways * d(random);
    v.position.y += 0.3 * d(random);
    v.position.z += sideways * d(random);
  }
  mesh.refFlags().set(SWMalla::SUM_DONE);
  mesh.CalculateBBox();
  mesh.resetVoxelization();
}

// Turns and moves the mesh and brings its positions and box grid up to date.
void place(SWMalla& mesh, const Vector3<double>& position, double yawDegrees) {
  mesh.setpos(position);
  mesh.setAngles({0.0, yawDegrees, 0.0});
  mesh.updateXformLocal();
  mesh.refFlags().set(SWMalla::PLACEMENT_CHANGED);
  mesh.recalculateHexaMesh();
}

// A custom mesh over a jittered lattice (faces may fold over each other, so
// that several faces lie under one point and the index order decides), with
// slivers and a face much larger than the rest added at the end.
struct IrregularHost {
  std::vector<Vector3<float>> points;
  std::vector<std::array<std::int32_t, 3>> corners;
  IrregularHost(int n, float spacing, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.45f * spacing, 0.45f * spacing);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        points.push_back({c * spacing + jitter(random), 0.05f * jitter(random), r * spacing + jitter(random)});
    for (int r = 0; r + 1 < n; ++r)
      for (int c = 0; c + 1 < n; ++c) {
        const std::int32_t a = r * n + c;
        corners.push_back({a, a + 1, a + n});
        corners.push_back({a + 1, a + n + 1, a + n});
      }
    // Slivers: a long, thin triangle and a nearly collinear one across the lattice.
    const auto base = static_cast<std::int32_t>(points.size());
    points.push_back({0.1f, 0.0f, 0.5f});
    points.push_back({(n - 2) * spacing, 0.0f, 0.52f});
    points.push_back({(n - 2) * spacing, 0.0f, 0.5f});
    points.push_back({0.2f, 0.0f, 1.0f});
    points.push_back({(n - 1) * spacing, 0.0f, 1.0f + 1e-4f});
    points.push_back({0.5f * (n - 1) * spacing, 0.0f, 1.0f + 3e-5f});
    corners.push_back({base, base + 1, base + 2});
    corners.push_back({base + 3, base + 4, base + 5});
    // One face over much of the lattice.
    corners.push_back({0, n - 1, n * (n - 1)});
  }
};

}  // namespace

TEST(FaceGrid, RegularGridAnswersAsTheScan) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 31, 35, 0.25);
  mesh.recalculateHexaMesh();
  ASSERT_FALSE(mesh.getFlags().test(SWMalla::VOXELS_INVALID));
  const int found = expectSameAsScan(mesh, probePoints(mesh, 1));
  EXPECT_GT(found, 2000) << "most probes lie over the grid";
  EXPECT_TRUE(mesh.faceGrid.isBuilt());
  EXPECT_EQ(mesh.faceGrid.wideFaces(), 0u) << "equilateral faces are listed in cells";

  // Placed (turned and moved) and then displaced by waves, sideways too.
  place(mesh, {3.0, 0.5, -2.0}, 35.0);
  displace(mesh, 2, 0.05);
  EXPECT_FALSE(mesh.faceGrid.isBuilt()) << "the box-grid rebuild left the face grid stale";
  expectSameAsScan(mesh, probePoints(mesh, 3));
}

TEST(FaceGrid, CustomMeshesAnswerAsTheScan) {
  const IrregularHost irregular(24, 0.2f, 5);
  const meshtest::HostMesh host(irregular.points, irregular.corners);
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  ASSERT_FALSE(mesh.getFlags().test(SWMalla::VOXELS_INVALID));
  const int found = expectSameAsScan(mesh, probePoints(mesh, 7));
  EXPECT_GT(found, 1000);
  EXPECT_GE(mesh.faceGrid.wideFaces(), 3u) << "the slivers and the large face are visited by every query";

  displace(mesh, 8, 0.02);
  expectSameAsScan(mesh, probePoints(mesh, 9));

  // A plain square lattice, placed.
  const meshtest::HostMesh square = meshtest::squareLattice(20, 20, 0.5f, -5.f, -5.f);
  SWMalla lattice;
  ASSERT_TRUE(meshtest::buildCustom(lattice, square));
  place(lattice, {-1.0, 2.0, 4.0}, -60.0);
  expectSameAsScan(lattice, probePoints(lattice, 10));
}

// Moved vertices: until the box grid is rebuilt the faces are scanned; then
// the face grid is laid anew from the new positions.
TEST(FaceGrid, FollowsTheVerticesBetweenRebuilds) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 21, 21, 0.5);
  mesh.recalculateHexaMesh();
  const Vector3<double> p{0.3, 0.0, 0.2};
  FaceMeshSw before;
  ASSERT_TRUE(mesh.getFaceForProyPnt(p, before));
  // Shift every vertex by a whole side along x: another face lies under p.
  for (auto& v : mesh.vertices) v.position.x += 0.5;
  mesh.refFlags().set(SWMalla::SUM_DONE);
  FaceMeshSw stale, scan;
  ASSERT_TRUE(mesh.getFaceForProyPnt(p, stale));
  ASSERT_TRUE(mesh.getFaceForProyPntScan(p, scan));
  EXPECT_TRUE(sameFace(stale, scan)) << "with the box grid stale the faces are scanned";
  EXPECT_FALSE(sameFace(stale, before));
  mesh.CalculateBBox();
  mesh.resetVoxelization();
  FaceMeshSw fresh;
  ASSERT_TRUE(mesh.getFaceForProyPnt(p, fresh));
  EXPECT_TRUE(sameFace(fresh, scan));

  // A copy starts without a face grid and builds its own.
  SWMalla copy(mesh);
  copy.recalculateHexaMesh();
  EXPECT_FALSE(copy.faceGrid.isBuilt());
  FaceMeshSw inCopy;
  ASSERT_TRUE(copy.getFaceForProyPnt(p, inCopy));
  EXPECT_EQ(inCopy.faceIndex, fresh.faceIndex);
  EXPECT_NE(inCopy.vrtx[0], fresh.vrtx[0]) << "the copy's faces point at its own vertices";
}

// Several threads asking at once while the grid is stale: one builds, all
// answer as the scan.
TEST(FaceGrid, ConcurrentFirstQueriesAgree) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 41, 41, 0.25);
  mesh.recalculateHexaMesh();
  const std::vector<Vector3<double>> points = probePoints(mesh, 12);
  std::vector<FaceMeshSw> expected(points.size());
  std::vector<char> expectedFound(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) expectedFound[k] = mesh.getFaceForProyPntScan(points[k], expected[k]);
  ASSERT_FALSE(mesh.faceGrid.isBuilt());
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = static_cast<std::size_t>(t); k < points.size(); k += 2) {
        FaceMeshSw f;
        const bool found = mesh.getFaceForProyPnt(points[k], f);
        if (found != (expectedFound[k] != 0) || (found && !sameFace(f, expected[k]))) ++mismatches[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
