#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "mesh/MeshTestSupport.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GerstnerWave.h"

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

// Probe points over and around a lattice of `extent` metres from the origin.
std::vector<Vector3<double>> probesOver(double extent) {
  std::vector<Vector3<double>> points;
  for (double x = -0.6; x <= extent + 0.6; x += 0.137)
    for (double z = -0.6; z <= extent + 0.6; z += 0.151)
      for (double y : {-0.35, 0.0, 0.08}) points.push_back({x, y, z});
  return points;
}

// Every nearest-vertex answer of `mesh` equals that of `reference`.
void expectSameLookups(const SWMalla& mesh, const SWMalla& reference, const std::vector<Vector3<double>>& points,
                       const char* what) {
  int mismatches = 0;
  int found = 0;
  for (const Vector3<double>& p : points) {
    const int a = mesh.GetNearestPoint(p);
    if (a != reference.GetNearestPoint(p) || mesh.GetNearestPointInitPos(p) != reference.GetNearestPointInitPos(p))
      ++mismatches;
    if (a >= 0) ++found;
  }
  EXPECT_EQ(mismatches, 0) << what;
  EXPECT_GT(found, static_cast<int>(points.size()) / 2) << what;
}

// The step leaves the box grid to be laid on the first lookup. Whatever the
// host does next (looks up at once, from several threads at once, or first
// moves the vertices through the library), the answers are those of a grid
// laid as the step ended: a copy of the mesh laid then, given the same
// changes, answers alike.
TEST(DepthQuery, TheStepsBoxGridAnswersAsOneLaidWhenTheStepEnded) {
  meshtest::HostMesh host = meshtest::squareLattice(21, 21, 0.25f);
  const std::vector<Vector3<double>> probes = probesOver(5.0);
  struct Case {
    const char* name;
    std::function<void(WaveSurface&)> onSurface;  // what the host does after the step
    std::function<void(SWMalla&)> onReference;    // the same on the reference copy
  };
  const std::vector<Case> cases = {
      {"lookup at once", nullptr, nullptr},
      {"vertex set by the host",
       [](WaveSurface& s) { ASSERT_TRUE(s.sw_CustomMeshSetVertex(Vector3<double>{3.0, 0.4, 3.0}, 7)); },
       [](SWMalla& m) { m.vertices[7].position = m.vertices[7].initPos = {3.0, 0.4, 3.0}; }},
      {"centred", [](WaveSurface& s) { s.mesh.Centra(); }, [](SWMalla& m) { m.Centra(); }},
      {"filtered", [](WaveSurface& s) { s.mesh.Filter(); }, [](SWMalla& m) { m.Filter(); }},
      {"resized", [](WaveSurface& s) { ASSERT_TRUE(s.mesh.resetSize(2.0, 2.0)); },
       [](SWMalla& m) { ASSERT_TRUE(m.resetSize(2.0, 2.0)); }},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      WaveSurface s;
      // The surface's waves are freed on every way out of this pass.
      struct Destroy {
        WaveSurface& surface;
        ~Destroy() { surface.sw_Destroy(); }
      } destroy{s};
      s.sw_Init(25, 1);
      ASSERT_TRUE(meshtest::buildCustom(s.mesh, host));
      auto* wave = new vantor::GerstnerWave();
      s.addWave(wave);
      s.sw_Reset(false, 0.0);
      s.setSurface_IDC_SW_POSITION({0.3, 0.0, -0.2});
      for (int frame = 1; frame <= 3; ++frame) s.sw_SurfaceGo(frame, 0.3);
      ASSERT_FALSE(s.mesh.flags.test(SWMalla::VOXELS_INVALID)) << c.name;
      // The reference: a copy whose grid is laid from the positions the step left.
      SWMalla reference(s.mesh);
      reference.resetVoxelization();
      if (c.onSurface) c.onSurface(s);
      if (c.onReference) c.onReference(reference);
      if (threads == 1) {
        expectSameLookups(s.mesh, reference, probes, c.name);
        continue;
      }
      // First lookups from several threads at once: one lays the grid, all agree.
      std::vector<int> answers(probes.size(), -2);
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
          for (std::size_t k = static_cast<std::size_t>(t); k < probes.size(); k += static_cast<std::size_t>(threads))
            answers[k] = s.mesh.GetNearestPoint(probes[k]);
        });
      for (std::thread& th : pool) th.join();
      int mismatches = 0;
      for (std::size_t k = 0; k < probes.size(); ++k)
        if (answers[k] != reference.GetNearestPoint(probes[k])) ++mismatches;
      EXPECT_EQ(mismatches, 0) << c.name << ", " << threads << " threads";
    }
  }
}

}  // namespace
