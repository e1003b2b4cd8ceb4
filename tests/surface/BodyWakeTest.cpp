// Bodies writing their wakes: the impacts of GenWave in the perturbation
// wave, filtered, then spread by the springs over the following steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "bodies/BodyTestSupport.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "support/WorkerCount.h"

using bodytest::HostArrays;
using bodytest::makeBox;
using bodytest::TriangleMesh;
using swtest::WorkerCount;
using vantor::PerturbationWave;
using vantor::Vector3;
using vantor::WaveSurface;

namespace {

constexpr int kRate = 25;
constexpr double kFrame = 1.0 / kRate;

// A body over host arrays, moved rigidly by the test (as a host moves a keyed body).
struct MovingBody {
  SwBody* body = nullptr;
  std::unique_ptr<HostArrays> arrays;
  Vector3<float> centre;
  Vector3<float> velocity;

  void setVelocity(const Vector3<float>& v) {
    velocity = v;
    const Vector3<float> zero{0.0f, 0.0f, 0.0f};
    body->SetVCGW(&velocity, &zero);
  }
  // Moves the host vertices and the centre of gravity by velocity · dt.
  void advance(double dt) {
    const Vector3<float> d = velocity * static_cast<float>(dt);
    std::uint32_t count = 0;
    auto* v = vantor::VT_ArrayServer::instance().data<vantor::drovic::Vertex>(arrays->vertexHandle, &count);
    for (std::uint32_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) v[i].position[k] += (&d.x)[k];
    centre = centre + d;
    body->SetCG(&centre);
  }
};

// Still water `sizeX` × `sizeZ` m (side 0.1 m) at 25 frames per second with
// one perturbation wave. Its bodies are removed with it (the body list is
// process-wide).
struct Pond {
  Pond(double sizeX, double sizeZ, double rippleSpeed) {
    s.sw_Init(kRate, vantor::lookupWorkspace().nThreads);
    s.setSurface_IDC_SW_SIZE({sizeX, sizeZ});
    s.setPoligonSize(0.1);
    s.mesh.recalculateHexaMesh();
    s.dt = kFrame;
    wake = new PerturbationWave();
    wake->setNameId("Wake");
    EXPECT_FALSE(s.addWave(wake).empty());
    wake->setPertVelocity(rippleSpeed);
  }
  ~Pond() {
    for (MovingBody& m : bodies) s.sw_BodyRemove(m.body);
    bodies.clear();
    s.sw_Destroy();
  }
  Pond(const Pond&) = delete;
  Pond& operator=(const Pond&) = delete;

  MovingBody& addBox(const Vector3<float>& centre, const Vector3<float>& size, const char* name = "box") {
    bodies.emplace_back();
    MovingBody& m = bodies.back();
    const TriangleMesh mesh = makeBox(centre, size, 2);
    m.arrays = std::make_unique<HostArrays>(mesh);
    m.body = s.sw_BodyNew(m.arrays->vertexHandle, m.arrays->faceHandle, 1, name, 1);
    EXPECT_NE(m.body, nullptr);
    if (m.body == nullptr) return m;
    bodytest::shapeBody(*m.body, mesh);
    m.centre = centre;
    m.body->SetCG(&m.centre);
    EXPECT_TRUE(m.body->swInit());
    m.body->setWake(wake);
    m.setVelocity({0.0f, 0.0f, 0.0f});
    return m;
  }

  double y(int v) const { return wake->getCurDeform()[static_cast<unsigned>(v)].displacement.y; }
  const Vector3<double>& restPos(int v) const { return s.mesh.vertices[static_cast<unsigned>(v)].initPos; }

  WaveSurface s;
  PerturbationWave* wake = nullptr;
  std::list<MovingBody> bodies;  // stable addresses
};

std::vector<unsigned char> bytesOf(const PerturbationWave& w) {
  std::vector<unsigned char> out;
  for (const auto& r : w.getCurDeform()) {
    const double values[6] = {r.displacement.x, r.displacement.y, r.displacement.z,
                              r.velocity.x,     r.velocity.y,     r.velocity.z};
    const auto* b = reinterpret_cast<const unsigned char*>(values);
    out.insert(out.end(), b, b + sizeof(values));
  }
  return out;
}

}  // namespace

// A hull running along x faster than the ripples leaves a V-shaped wake: the
// water behind it is stirred and the stirred band widens at the ripple speed
// while the water ahead of the bow stays (nearly) still.
TEST(BodyWake, MovingBodyLeavesAWakeThatSpreadsBehindIt) {
  Pond pond(16.0, 8.0, 1.0);
  // Ripples of this stencil travel at s·√(3κ/2) = v·√1.5 for springK = (v/s)².
  const double rippleSpeed = 1.0 * std::sqrt(1.5);
  const float speed = 2.0f;  // m/s, faster than the ripples
  MovingBody& hull = pond.addBox({-6.0f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.4f});
  ASSERT_NE(hull.body, nullptr);
  hull.setVelocity({speed, 0.0f, 0.0f});
  WaveSurface& s = pond.s;

  // The half-width of the stirred band across the track at x = station.
  auto bandHalfWidth = [&](double station, double threshold) {
    double widest = 0.0;
    for (int v = 0; v < s.mesh.numVrtx; ++v) {
      const Vector3<double>& p = pond.restPos(v);
      if (std::fabs(p.x - station) > 0.06) continue;
      if (std::fabs(pond.y(v)) > threshold) widest = std::max(widest, std::fabs(p.z));
    }
    return widest;
  };

  const int steps = 125;  // 5 s: the hull runs from x = −6 to x = 4
  const double station = -3.0;
  double widthEarly = 0.0, timeEarly = 0.0;
  double peak = 0.0;
  for (int k = 1; k <= steps; ++k) {
    hull.advance(kFrame);
    s.sw_SurfaceGo(k, kFrame);
    for (int v = 0; v < s.mesh.numVrtx; ++v) peak = std::max(peak, std::fabs(pond.y(v)));
    if (k == 50) {
      widthEarly = bandHalfWidth(station, 1e-4);
      timeEarly = s.time;
    }
  }
  ASSERT_GT(peak, 1e-3) << "the hull wrote no wake";
  const double widthLate = bandHalfWidth(station, 1e-4);
  const double spreadSpeed = (widthLate - widthEarly) / (s.time - timeEarly);
  std::printf("wake: peak %.4g m, band at x = %.1f: %.3g m at %.2f s, %.3g m at %.2f s: %.3g m/s (ripples %.3g m/s)\n",
              peak, station, widthEarly, timeEarly, widthLate, s.time, spreadSpeed, rippleSpeed);
  EXPECT_GT(widthEarly, 0.2) << "the band has left the hull's beam behind";
  EXPECT_GT(widthLate, widthEarly + 1.0);
  // The band's edge runs outwards at about the ripple speed (the threshold
  // sits in the ripples' forerunners, so somewhat ahead of the crests).
  EXPECT_GT(spreadSpeed, 0.5 * rippleSpeed);
  EXPECT_LT(spreadSpeed, 2.1 * rippleSpeed);

  // Behind the bow the water is stirred; well ahead of it it is nearly still.
  const double bow = hull.centre.x + 0.4;
  double behind = 0.0, ahead = 0.0;
  for (int v = 0; v < s.mesh.numVrtx; ++v) {
    const Vector3<double>& p = pond.restPos(v);
    if (std::fabs(p.z) > 1.5) continue;
    const double h = pond.y(v);
    if (p.x < bow - 1.0 && p.x > -6.0) behind += h * h;
    if (p.x > bow + 1.0) ahead += h * h;
  }
  std::printf("wake: energy behind %.3g, ahead %.3g\n", behind, ahead);
  EXPECT_GT(behind, 0.0);
  EXPECT_LT(ahead, 1e-3 * behind);
}

// Impacts push the water the way the body pushes it: down-moving faces raise
// it, rising faces lower it, the bow raises it ahead and the stern draws it
// down behind. Nothing is written by a body at rest, by points deeper than
// the wake's depth, or into a null wake or one of another kind.
TEST(BodyWake, ImpactsFollowTheBodysMotion) {
  Pond pond(6.0, 4.0, 1.0);
  MovingBody& box = pond.addBox({0.0f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.4f});
  ASSERT_NE(box.body, nullptr);
  SwBody& b = *box.body;
  PerturbationWave* wake = pond.wake;
  b.UpdatePertur2(true);

  auto sumWhere = [&](auto&& keep) {
    double total = 0.0;
    for (int v = 0; v < pond.s.mesh.numVrtx; ++v)
      if (keep(pond.restPos(v))) total += pond.y(v);
    return total;
  };
  auto all = [](const Vector3<double>&) { return true; };
  auto clearWake = [&] { wake->reset(false, 0.0); };
  const std::vector<unsigned char> still = bytesOf(*wake);

  // At rest: nothing, and the list is consumed.
  b.GenWave(wake, kFrame);
  EXPECT_EQ(bytesOf(*wake), still);
  EXPECT_TRUE(wake->impactListEmpty());

  // Sinking at 1 m/s: the bottom's points raise the water; rising lowers it.
  box.setVelocity({0.0f, -1.0f, 0.0f});
  b.UpdatePertur2(false);
  b.GenWave(wake, kFrame);
  EXPECT_GT(sumWhere(all), 0.0);
  EXPECT_TRUE(wake->impactListEmpty());
  clearWake();
  box.setVelocity({0.0f, 1.0f, 0.0f});
  b.UpdatePertur2(false);
  b.GenWave(wake, kFrame);
  EXPECT_LT(sumWhere(all), 0.0);
  clearWake();
  // Without vertical gain a vertical motion writes nothing (it has no horizontal speed either).
  const float zero = 0.0f, one = 1.0f;
  b.SetValue(202, &zero);
  b.GenWave(wake, kFrame);
  EXPECT_EQ(bytesOf(*wake), still);
  b.SetValue(202, &one);

  // Running along +x: raised ahead of the bow, drawn down behind the stern.
  box.setVelocity({1.0f, 0.0f, 0.0f});
  b.UpdatePertur2(false);
  b.GenWave(wake, kFrame);
  EXPECT_GT(sumWhere([](const Vector3<double>& p) { return p.x > 0.3; }), 0.0);
  EXPECT_LT(sumWhere([](const Vector3<double>& p) { return p.x < -0.3; }), 0.0);
  clearWake();

  // No wake, or a wave that is not of the springs family: nothing happens.
  b.GenWave(nullptr, kFrame);
  vantor::GerstnerWave other;
  b.GenWave(&other, kFrame);
  EXPECT_EQ(bytesOf(*wake), still);

  // Points as deep as the wake's depth or deeper have no effect: the box
  // sunk until its top is 0.1 m under, the depth 0.05 m.
  wake->setDepth_Pert_Spring(0.05);
  box.setVelocity({0.0f, -0.3f, 0.0f});
  box.advance(1.0);
  box.setVelocity({1.0f, -1.0f, 0.0f});
  b.UpdatePertur2(false);
  b.GenWave(wake, kFrame);
  EXPECT_EQ(bytesOf(*wake), still);
  wake->setDepth_Pert_Spring(1.0);
  b.GenWave(wake, kFrame);
  EXPECT_NE(bytesOf(*wake), still) << "deeper wake depth: the same points write";
}

// However hard the body hits, no height it writes leaves ±Mdl_Spring_MaxAmp,
// whatever the wake held before (the filter only averages heights).
TEST(BodyWake, ImpactsNeverLeaveTheAmplitudeBound) {
  Pond pond(6.0, 4.0, 1.0);
  const double bound = 0.01;
  pond.wake->setMdl_Spring_MaxAmp(bound);
  MovingBody& box = pond.addBox({0.0f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.4f});
  ASSERT_NE(box.body, nullptr);
  SwBody& b = *box.body;
  const float huge = 1e4f;
  b.SetValue(202, &huge);
  b.SetValue(203, &huge);

  std::mt19937 random(7);
  std::uniform_real_distribution<double> within(-bound, bound);
  auto& records = pond.wake->refCurDeform();
  for (auto& r : records) r.displacement.y = within(random);

  const Vector3<float> motions[] = {{0.0f, -3.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {3.0f, 0.0f, 1.0f}, {-2.0f, 2.0f, -2.0f}};
  int atBound = 0;
  for (const Vector3<float>& m : motions) {
    box.setVelocity(m);
    b.UpdatePertur2(false);
    b.GenWave(pond.wake, kFrame);
    for (const auto& r : records) {
      ASSERT_LE(std::fabs(r.displacement.y), bound);
      if (std::fabs(r.displacement.y) > 0.99 * bound) ++atBound;
    }
  }
  EXPECT_GT(atBound, 0) << "the impacts were meant to reach the bound";

  // A wake never attached (bound −1) keeps its heights at 0.
  PerturbationWave loose;
  loose.refCurDeform().resize(records.size());
  b.GenWave(&loose, kFrame);
  for (const auto& r : loose.getCurDeform()) ASSERT_EQ(r.displacement.y, 0.0);
}

namespace {

// Two bodies on one wake: the first runs forward and down, the second
// across it, both hard enough that their impacts overlap.
struct TwoBodies {
  explicit TwoBodies(Pond& pond)
      : first(pond.addBox({-0.3f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.4f}, "first")),
        second(pond.addBox({0.2f, -0.05f, 0.15f}, {0.6f, 0.3f, 0.5f}, "second")) {
    const float hard = 200.0f;
    for (SwBody* b : {first.body, second.body}) {
      b->SetValue(202, &hard);
      b->SetValue(203, &hard);
    }
    first.setVelocity({1.5f, -0.5f, 0.0f});
    second.setVelocity({-1.0f, 0.7f, 0.3f});
  }
  MovingBody& first;
  MovingBody& second;
};

}  // namespace

// Two bodies writing one wake do so in the order of the body list, each
// pass filtered before the next body writes, whatever the worker count.
TEST(BodyWake, TwoBodiesWriteOneWakeInListOrder) {
  Pond pond(6.0, 4.0, 1.0);
  TwoBodies two(pond);
  ASSERT_NE(two.first.body, nullptr);
  ASSERT_NE(two.second.body, nullptr);
  PerturbationWave* wake = pond.wake;
  // The writes of one step by hand, in a chosen order (the wake held still,
  // so that the step adds nothing of its own to it).
  wake->setIsActive(false);
  auto byHand = [&](SwBody* a, SwBody* b) {
    wake->reset(false, 0.0);
    for (SwBody* body : {a, b}) {
      body->UpdatePertur2(false);
      body->GenWave(wake, kFrame);
    }
    return bytesOf(*wake);
  };
  const std::vector<unsigned char> listOrder = byHand(two.first.body, two.second.body);
  const std::vector<unsigned char> reversed = byHand(two.second.body, two.first.body);
  ASSERT_NE(listOrder, reversed) << "the two bodies' writes must overlap for this test to tell the order";
  for (int workers : {1, 2, 3}) {
    WorkerCount count(workers);
    wake->reset(false, 0.0);
    pond.s.sw_SurfaceGo(1, kFrame);
    EXPECT_EQ(bytesOf(*wake), listOrder) << workers << " workers";
  }
}

// Moving bodies and a live wake: a run of steps gives the same wake and the
// same surface, to the bit, on 1, 2 and 3 workers.
TEST(BodyWake, SameBitsOnOneTwoAndThreeWorkers) {
  std::vector<unsigned char> reference;
  std::vector<double> referenceHeights;
  for (int workers : {1, 2, 3}) {
    WorkerCount count(workers);
    Pond pond(6.0, 4.0, 1.0);
    TwoBodies two(pond);
    ASSERT_NE(two.second.body, nullptr);
    for (int k = 1; k <= 20; ++k) {
      two.first.advance(kFrame);
      two.second.advance(kFrame);
      pond.s.sw_SurfaceGo(k, kFrame);
    }
    std::vector<double> heights;
    for (const auto& v : pond.s.mesh.vertices) heights.push_back(v.position.y);
    if (workers == 1) {
      reference = bytesOf(*pond.wake);
      referenceHeights = heights;
      double peak = 0.0;
      for (double h : heights) peak = std::max(peak, std::fabs(h));
      EXPECT_GT(peak, 1e-3);
    } else {
      EXPECT_EQ(bytesOf(*pond.wake), reference) << workers << " workers";
      ASSERT_EQ(heights.size(), referenceHeights.size());
      EXPECT_EQ(std::memcmp(heights.data(), referenceHeights.data(), heights.size() * sizeof(double)), 0)
          << workers << " workers";
    }
  }
}

// A body running through the foam layer paints foam along its water line,
// where the water meets its bow and stern, shifted by its motion: a trail
// behind it, nothing ahead of it or beside its track, nothing from a body
// whose foam strength is 0.
TEST(BodyWake, MovingBodyLeavesFoamBehindIt) {
  for (const float strength : {1.0f, 0.0f}) {
    Pond pond(8.0, 4.0, 1.0);
    WaveSurface& s = pond.s;
    s.setSurface_IDC_SW_TEXPROP(0.0f);  // foam neither spreads nor fades: the trail stays as painted
    s.setSurface_IDC_SW_TEXDIE(0.0f);
    s.sw_EnableTexture(true);
    ASSERT_NE(s.mesh.getFoam2(), nullptr);
    MovingBody& hull = pond.addBox({-3.0f, 0.0f, 0.0f}, {0.8f, 0.4f, 0.4f});
    ASSERT_NE(hull.body, nullptr);
    hull.body->SetValue(204, &strength);
    hull.setVelocity({2.0f, 0.0f, 0.0f});
    std::srand(3);
    for (int k = 1; k <= 40; ++k) {  // 1.6 s: the hull runs from x = −3 to x = 0.2
      hull.advance(kFrame);
      s.sw_BodyCalcForces();  // the waterline the painting follows
      s.sw_SurfaceGo(k, kFrame);
    }
    const auto& foam = *s.mesh.getFoam2();
    auto total = [&](double xa, double xb, double za, double zb) {
      double sum = 0.0;
      for (double x = xa; x <= xb; x += 0.02)
        for (double z = za; z <= zb; z += 0.02) sum += foam.sample(x, z);
      return sum;
    };
    const double track = total(-2.5, -0.5, -0.3, 0.3);
    const double ahead = total(1.0, 3.5, -1.5, 1.5);
    const double beside = total(-2.5, -0.5, 0.8, 1.8) + total(-2.5, -0.5, -1.8, -0.8);
    if (strength == 0.0f) {
      EXPECT_EQ(track, 0.0) << "a body of foam strength 0 paints nothing";
      continue;
    }
    std::printf("foam: track %.4g, ahead %.4g, beside %.4g\n", track, ahead, beside);
    EXPECT_GT(track, 10.0) << "foam behind the body";
    EXPECT_EQ(ahead, 0.0);
    EXPECT_EQ(beside, 0.0);
  }
}
