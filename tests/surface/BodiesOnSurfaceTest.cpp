/*
 * Tests the body list a WaveSurface keeps: creating, finding, renaming and removing bodies, making
 * them through the factory installed in the workspace, and dealing them onto one list per worker.
 * The force pass is checked to give the same bytes on one, two and three workers, and to rebuild
 * the lists when the worker count changes. Further tests cover the depth-factor ramp around a
 * body's contour, static-point marks guarded by STATIC_POINTS_INVALID, and reset and destroy
 * reaching each body's wake. WorkerCount guards put the workspace's thread count back when each
 * test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bodies/BodyTestSupport.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/SwBodyFactory.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "waves/TestWave.h"
#include "support/WorkerCount.h"

using swtest::WorkerCount;
using bodytest::HostArrays;
using bodytest::makeBox;
using bodytest::TriangleMesh;
using vantor::Vector3;
using vantor::WaveSurface;

namespace {

// A surface over still water; every body made here is removed afterwards
// (the body list is process-wide).
class BodiesOnSurface : public ::testing::Test {
 protected:
  void SetUp() override { bodytest::makeFlatWater(s, 10.0, 0.1); }
  void TearDown() override {
    while (s.sw_BodyFirst() != nullptr) s.sw_BodyRemove(s.sw_BodyFirst());
    s.sw_Destroy();
  }

  // A body over fresh host arrays holding `mesh`, initialised.
  SwBody* addBody(const TriangleMesh& mesh, unsigned int id, const char* name = "body") {
    // The arrays are stored before the body is made, and unique_ptr keeps their address fixed
    // while the vector grows, so the handles the body holds stay valid.
    arrays.push_back(std::make_unique<HostArrays>(mesh));
    SwBody* b = s.sw_BodyNew(arrays.back()->vertexHandle, arrays.back()->faceHandle, id, name, 1);
    // On failure the arrays stay in the vector and are freed with the fixture.
    if (b == nullptr) return nullptr;
    bodytest::shapeBody(*b, mesh);
    b->swInit();
    return b;
  }

  // The index must be below bodyLists.size(); ids come back in the order the list holds them.
  std::vector<unsigned int> listIds(std::uint32_t list) {
    std::vector<unsigned int> ids;
    for (SwBody* b : s.bodyLists[list]) ids.push_back(b->id);
    return ids;
  }

  WaveSurface s;
  std::vector<std::unique_ptr<HostArrays>> arrays;  // outlive the bodies (removed in TearDown first)
};

}  // namespace

TEST_F(BodiesOnSurface, NewFindAndRemove) {
  // The third argument becomes the active flag (b passes 0 and reads 0); new bodies are appended,
  // so a stays first.
  SwBody* a = s.sw_BodyNew(1, "buoy", 1);
  SwBody* b = s.sw_BodyNew(2, "buoy", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s.sw_BodyFirst(), a);
  EXPECT_EQ(s.sw_BodyNext(a), b);
  EXPECT_EQ(a->from, 1);
  EXPECT_EQ(a->surface, &s);
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(s.sw_BodyFind(2u), b);
  // Both bodies are named buoy and the first in list order wins.
  EXPECT_EQ(s.sw_BodyFind("buoy"), a);
  EXPECT_EQ(s.sw_BodyFind("nothing"), nullptr);
  EXPECT_EQ(s.sw_BodyFind(nullptr), nullptr);
  // Renumbers the first of that name only.
  EXPECT_EQ(s.sw_BodyFind("buoy", 7u), a);
  EXPECT_EQ(a->id, 7u);
  EXPECT_EQ(b->id, 2u);
  // No match means no body is renumbered and null comes back.
  EXPECT_EQ(s.sw_BodyFind("nothing", 9u), nullptr);

  const std::string longName(400, 'n');
  // A 400-character name is cut so that only 255 characters are kept.
  SwBody* c = s.sw_BodyNew(3, longName.c_str(), 1);
  EXPECT_EQ(std::strlen(c->name), 255u);

  // The lists are built first so the test can see that failed removals leave them alone, while a
  // real removal empties them until they are rebuilt.
  s.createObjectThreadArray();
  EXPECT_FALSE(s.bodyLists.empty());
  SwBody stranger;
  EXPECT_FALSE(s.sw_BodyRemove(&stranger));
  EXPECT_FALSE(s.sw_BodyRemove(nullptr));
  EXPECT_FALSE(s.bodyLists.empty());
  EXPECT_TRUE(s.sw_BodyRemove(b));
  EXPECT_TRUE(s.bodyLists.empty());
  EXPECT_EQ(s.sw_BodyNext(a), c);
  EXPECT_TRUE(s.sw_BodyRemove(c));
  EXPECT_TRUE(s.sw_BodyRemove(a));
  EXPECT_EQ(s.sw_BodyFirst(), nullptr);
}

TEST_F(BodiesOnSurface, FactoryInstalledByTheHostMakesTheBodies) {
  // Counting every Create call shows that sw_BodyNew goes through the installed factory each time.
  struct CountingFactory : SwBodyFactory {
    SwBody* Create() override {
      ++made;
      return fail ? nullptr : SwBodyFactory::Create();
    }
    int made = 0;
    bool fail = false;
  };
  // The workspace slot is held by reference so the test can restore it before the factory is freed
  // at the end of the scope.
  SwBodyFactory*& installed = vantor::lookupWorkspace().bodyFactory;
  SwBodyFactory* previous = installed;
  auto factory = std::make_unique<CountingFactory>();
  installed = factory.get();
  SwBody* b = s.sw_BodyNew(1, "one", 1);
  EXPECT_NE(b, nullptr);
  factory->fail = true;
  // A null from Create makes sw_BodyNew return null and append nothing.
  EXPECT_EQ(s.sw_BodyNew(2, "two", 1), nullptr);
  EXPECT_EQ(s.sw_BodyNext(b), nullptr);  // nothing appended
  EXPECT_EQ(factory->made, 2);
  installed = previous;
}

TEST_F(BodiesOnSurface, BodiesAreDealtRoundRobinInReverseOrder) {
  WorkerCount workers(2);
  // With ids 0 to 4 and two workers, dealing starts at the last body: 4 to list 0, 3 to list 1, 2
  // to list 0, and so on.
  for (unsigned int id = 0; id < 5; ++id) s.sw_BodyNew(id, "b", 1);
  s.createObjectThreadArray();
  ASSERT_EQ(s.bodyLists.size(), 2u);
  EXPECT_EQ(listIds(0), (std::vector<unsigned int>{4, 2, 0}));
  EXPECT_EQ(listIds(1), (std::vector<unsigned int>{3, 1}));
}

TEST_F(BodiesOnSurface, ForcePassIsTheSameOnOneTwoAndThreeWorkers) {
  // Five boxes in different poses, one of them inactive; each pass must give
  // every body the same bytes as the serial computation.
  const Vector3<float> centres[] = {{-3, 0.1f, -3}, {-1, -0.2f, 2}, {1.5f, 0.3f, 0}, {3, -2, -2}, {0, 0.05f, 3}};
  std::vector<SwBody*> bodies;
  for (unsigned int i = 0; i < 5; ++i) {
    bodies.push_back(addBody(makeBox(centres[i], {1.0f + 0.2f * i, 0.8f, 1.2f}, 2 + static_cast<int>(i)), i));
    ASSERT_NE(bodies.back(), nullptr);
    const Vector3<float> v{0.3f * i, -0.1f, 0.2f}, w{0.05f, 0.1f * i, -0.02f};
    bodies.back()->SetVCGW(&v, &w);
  }
  // The inactive body gets a marker force of 42 so the test can check that the pass leaves it
  // untouched.
  bodies[3]->active = 0;
  bodies[3]->force[1] = 42.0;

  std::vector<std::vector<double>> reference;
  // The first worker count gives the reference; later counts are compared with memcmp, so any
  // difference in rounding fails, not just a large error.
  for (int workers : {1, 2, 3}) {
    SCOPED_TRACE(workers);
    WorkerCount count(workers);
    s.sw_BodyCalcForces();
    // The pass rebuilds the lists to the current worker count.
    ASSERT_EQ(s.bodyLists.size(), static_cast<std::uint32_t>(workers));
    std::vector<std::vector<double>> results;
    for (SwBody* b : bodies) {
      std::vector<double> r(b->force, b->force + 3);
      r.insert(r.end(), b->torque, b->torque + 3);
      // The float-line length and the clipped-face count are stored as doubles so one memcmp
      // covers them too.
      r.push_back(static_cast<double>(b->floatLine.size()));
      r.push_back(static_cast<double>(b->numClipFaces));
      results.push_back(r);
    }
    if (reference.empty()) {
      reference = results;
      continue;
    }
    for (std::size_t i = 0; i < results.size(); ++i)
      EXPECT_EQ(std::memcmp(results[i].data(), reference[i].data(), sizeof(double) * results[i].size()), 0) << i;
  }
  EXPECT_EQ(bodies[3]->force[1], 42.0);  // inactive: kept
  EXPECT_GT(bodies[0]->force[1], 0.0);
}

TEST_F(BodiesOnSurface, ListsBuiltForAnotherWorkerCountAreRebuilt) {
  SwBody* a = addBody(makeBox({-1, 0, 0}, {1, 1, 1}), 1);
  SwBody* b = addBody(makeBox({1, 0, 0}, {1, 1, 1}), 2);
  {
    WorkerCount one(1);
    s.createObjectThreadArray();
  }
  // The surface's lists still hold one worker, so the pass must notice the mismatch and rebuild
  // them.
  WorkerCount three(3);  // changed behind the surface's back
  s.sw_BodyCalcForces();
  EXPECT_EQ(s.bodyLists.size(), 3u);
  EXPECT_GT(a->force[1], 0.0);
  EXPECT_GT(b->force[1], 0.0);
}

TEST_F(BodiesOnSurface, KVariationRampsAroundTheContour) {
  SwBody* b = addBody(makeBox({0.013f, 0.0f, 0.021f}, {2, 1, 2}, 2), 1);
  b->kDistance = 4.0f;
  // Every factor starts at 0.8 so the far value and the cap in the ramp are both visible.
  for (auto& v : s.mesh.vertices) v.depthFactor = 0.8;
  s.sw_GenKVariation();
  int inside = 0, ramped = 0, far = 0;
  for (int i = 0; i < s.mesh.numVrtx; ++i) {
    double d = 0.0;
    const bool in = b->CheckIsInsideContour(i, d);
    const double factor = s.mesh.vertices[static_cast<unsigned>(i)].depthFactor;
    if (in) {
      ++inside;
      EXPECT_EQ(factor, 0.0);
    } else if (d <= 4.0) {
      ++ramped;
      // For example d = 1 gives 0.25 and d = 4 gives 0.5, so within this band the 0.8 cap never
      // binds.
      EXPECT_DOUBLE_EQ(factor, std::min(0.8, std::sqrt(d) / 4.0));
    } else {
      ++far;
      EXPECT_EQ(factor, 0.8);
    }
  }
  // Each region must hold over 100 vertices so every branch is exercised.
  EXPECT_GT(inside, 100);
  EXPECT_GT(ramped, 100);
  EXPECT_GT(far, 100);
}

TEST_F(BodiesOnSurface, StaticPointsFollowTheInvalidBit) {
  SwBody* b = addBody(makeBox({0.013f, 0.0f, 0.021f}, {2, 1, 2}, 2), 1);
  b->staticMode = 2;  // inside the contour
  auto& flags = s.mesh.refFlags();
  flags.clear(SWMalla::STATIC_POINTS_INVALID);
  s.mesh.vertices[0].state = 0x02;  // a stale mark far outside
  s.sw_GenBodyStaticPoints();
  EXPECT_EQ(s.mesh.vertices[0].state, 0x02);  // bit clear: nothing happens

  flags.set(SWMalla::STATIC_POINTS_INVALID);
  s.mesh.vertices[1].state = 0x01;  // the host's own mark
  s.sw_GenBodyStaticPoints();
  EXPECT_FALSE(flags.test(SWMalla::STATIC_POINTS_INVALID));
  // The stale 0x02 on vertex 0 is gone, so regeneration rewrites bit 0x02 for every vertex rather
  // than only adding marks.
  EXPECT_EQ(s.mesh.vertices[0].state, 0x00);
  int marked = 0;
  for (int i = 0; i < s.mesh.numVrtx; ++i) {
    const auto& v = s.mesh.vertices[static_cast<unsigned>(i)];
    double d = 0.0;
    const bool in = b->CheckIsInsideContour(i, d);
    EXPECT_EQ((v.state & 0x02) != 0, in);
    if (in) {
      ++marked;
      EXPECT_EQ(v.velocity.y, 0.0);
    }
  }
  EXPECT_GT(marked, 100);
  EXPECT_EQ(s.mesh.vertices[1].state & 0x01, 0x01);

  // Deleting clears the host's 0x01 marks but keeps the 0x02 marks inside the contour.
  s.sw_DelStaticPoints();
  EXPECT_EQ(s.mesh.vertices[1].state, 0x00);
  for (int i = 0; i < s.mesh.numVrtx; ++i) {
    double d = 0.0;
    if (b->CheckIsInsideContour(i, d)) {
      EXPECT_EQ(s.mesh.vertices[static_cast<unsigned>(i)].state, 0x02);
    }
  }
}

TEST_F(BodiesOnSurface, ResetAndDestroyReachTheBodies) {
  auto* wave = new swtest::TestWave();
  wave->setNameId("Wake01");
  ASSERT_FALSE(s.addWave(wave).empty());
  SwBody* b = addBody(makeBox({0, 0, 0}, {1, 1, 1}), 1);
  b->setWake(wave);
  EXPECT_EQ(b->refWake(), wave);
  // One force pass fills floatLine so that the reset has something to empty.
  s.sw_BodyCalcForces();
  ASSERT_FALSE(b->floatLine.empty());
  // The reset is expected to copy initialForce into force, which the check below reads as 5.
  b->initialForce[1] = 5.0;

  s.sw_Reset(true, 0.0);
  EXPECT_TRUE(b->floatLine.empty());  // its wake exists: the line is emptied
  EXPECT_EQ(b->force[1], 5.0);
  for (int n = 0; n < b->numPertPoints; ++n) EXPECT_GE(b->pertPoints[n].wet, 0.0f);

  s.sw_Destroy();
  // After destroy the body keeps neither the wake's id nor a pointer to it.
  EXPECT_TRUE(b->getWakeId().empty());
  EXPECT_EQ(b->refWake(), nullptr);
}
