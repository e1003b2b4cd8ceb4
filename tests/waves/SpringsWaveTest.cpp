// The springs family on a surface: attachment defaults, the accelerations
// and the integration with their clamp and fixed boundary, the mean height,
// the step limits, and the physics the model must reproduce (momentum, the
// long-wave speed of its stencil, damping).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"
#include "support/WorkerCount.h"

using swtest::WorkerCount;
using vantor::CntrlPntsWave;
using vantor::PerturbationWave;
using vantor::SpringsWave;
using vantor::Vector3;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

constexpr int kRate = 25;  // frames per second
constexpr double kFrame = 1.0 / kRate;

// A surface of `sizeX` × `sizeZ` metres with triangles of side `side`,
// stepped at 25 frames per second; it deletes its waves.
struct Water {
  explicit Water(double sizeX = 2.0, double sizeZ = 2.0, double side = 0.1) {
    surface.sw_Init(kRate, 1);
    surface.setSurface_IDC_SW_SIZE({sizeX, sizeZ});
    surface.setPoligonSize(side);
    surface.mesh.recalculateHexaMesh();
  }
  ~Water() { surface.sw_Destroy(); }
  template <typename Kind>
  Kind* add(Kind* w, const char* name) {
    w->setNameId(name);
    EXPECT_FALSE(surface.addWave(w).empty());
    return w;
  }
  // The interior vertex nearest to the grid's centre.
  int centre() const { return surface.mesh.GetNearestPoint(Vector3<double>{0.0, 0.0, 0.0}); }
  double& y(Wave* w, int v) { return w->refCurDeform()[static_cast<unsigned>(v)].displacement.y; }
  double& vy(Wave* w, int v) { return w->refCurDeform()[static_cast<unsigned>(v)].velocity.y; }

  WaveSurface surface;
};

// --- Attachment and defaults ---------------------------------------------------------------

TEST(SpringsWave, FirstAttachmentSetsHalfASidePerFrame) {
  Water water(2.0, 2.0, 0.1);
  SpringsWave* w = water.add(new SpringsWave(), "Springs01");
  EXPECT_EQ(w->getType(), Wave::TYPE_SPRINGS);
  EXPECT_EQ(w->getTypeFlag().value(), 0x1u);
  EXPECT_STREQ(w->getTypeName().c_str(), "Springs");
  EXPECT_EQ(w->getMdl_Spring_MaxAmp(), 0.1);
  // Half a side per frame: 0.1 m / 0.04 s / 2 (the frame time is a float).
  const double v = 0.1 / water.surface.invRateD * 0.5;
  EXPECT_NEAR(v, 1.25, 1e-7);
  EXPECT_EQ(w->getMdl_Pert_Velocity(), v);
  EXPECT_EQ(w->getSpringK(), (v / 0.1) * (v / 0.1));
  EXPECT_EQ(w->getMdl_Spring_K_Damping(), 0.1);
  EXPECT_EQ(w->getCurDeform().size(), static_cast<unsigned>(water.surface.mesh.numVrtx));

  // A second attachment keeps velocity, damping and springK; springK follows
  // a new side only through resetWaveSurface.
  w->setPertVelocity(2.0);
  w->setMdl_Spring_K_Damping(0.3);
  w->setWaveSurface(&water.surface);
  EXPECT_EQ(w->getMdl_Pert_Velocity(), 2.0);
  EXPECT_EQ(w->getMdl_Spring_K_Damping(), 0.3);
  EXPECT_DOUBLE_EQ(w->getSpringK(), 400.0);
  ASSERT_TRUE(water.surface.setPoligonSize(0.2));
  EXPECT_DOUBLE_EQ(w->getSpringK(), 100.0);
  EXPECT_EQ(w->getMdl_Spring_MaxAmp(), 0.1) << "the clamp stays";
}

TEST(SpringsWave, KindsOfTheFamily) {
  Water water;
  auto* points = water.add(new CntrlPntsWave(), "ControlPoints01");
  auto* wake = water.add(new PerturbationWave(), "Object interaction01");
  EXPECT_EQ(points->getType(), Wave::TYPE_CONTROL_POINTS);
  EXPECT_EQ(points->getTypeFlag().value(), 0x1u | 0x2u);
  EXPECT_STREQ(points->getTypeName().c_str(), "ControlPoints");
  EXPECT_EQ(points->getFrequency(), 1.0);
  EXPECT_EQ(points->getAmplitude(), 0.1);
  EXPECT_EQ(points->getCycles(), 5);
  EXPECT_EQ(points->getStartTime(), 0.0);
  EXPECT_EQ(wake->getType(), Wave::TYPE_PERTURBATION);
  EXPECT_EQ(wake->getTypeFlag().value(), 0x1u | 0x1000u);
  EXPECT_STREQ(wake->getTypeName().c_str(), "Object interaction");
  EXPECT_EQ(wake->getImpactFlags().size(), static_cast<unsigned>(water.surface.mesh.numVrtx));
  EXPECT_NEAR(wake->getMdl_Pert_Velocity(), 1.25, 1e-7);

  // A frequency set before the first attachment means the amplitude is
  // never replaced: it stays −1.
  auto* early = new CntrlPntsWave();
  early->setFrequency(2.0);
  water.add(early, "ControlPoints02");
  EXPECT_EQ(early->getFrequency(), 2.0);
  EXPECT_EQ(early->getAmplitude(), -1.0);
}

TEST(SpringsWave, WithoutAFrameRateAWaveStartsStill) {
  WaveSurface surface;  // sw_Init not run: no frame time
  surface.setSurface_IDC_SW_SIZE({1.0, 1.0});
  auto* w = new SpringsWave();
  w->setNameId("S");
  ASSERT_FALSE(surface.addWave(w).empty());
  EXPECT_EQ(w->getMdl_Pert_Velocity(), 0.0);
  EXPECT_EQ(w->getSpringK(), 0.0);
  surface.sw_Destroy();
}

// --- One step by hand ------------------------------------------------------------------------

TEST(SpringsWave, ARaisedVertexPullsItsNeighboursUp) {
  Water water;
  SpringsWave* w = water.add(new SpringsWave(), "S");
  const int c = water.centre();
  const double y0 = 0.02;
  water.y(w, c) = y0;
  water.surface.dt = kFrame;
  const int n = water.surface.mesh.numVrtx;
  w->CalculateAccels(0, n);
  const double kappa = w->getSpringK();  // depthFactor 1
  const auto& centre = water.surface.mesh.vertices[static_cast<unsigned>(c)];
  ASSERT_EQ(centre.numNeighbors, 6);
  for (const auto* neighbour : centre.neighbors) {
    const auto& r = w->getCurDeform()[neighbour->index];
    EXPECT_DOUBLE_EQ(r.scratch, kappa * y0) << "a = κ·y₀, no damping at rest";
    EXPECT_DOUBLE_EQ(r.velocity.y, kFrame * kappa * y0);
  }
  EXPECT_DOUBLE_EQ(w->getCurDeform()[static_cast<unsigned>(c)].scratch, -6 * kappa * y0);
  w->Integra(0.0, 0, n);
  for (const auto* neighbour : centre.neighbors)
    EXPECT_DOUBLE_EQ(w->getCurDeform()[neighbour->index].displacement.y, kFrame * kFrame * kappa * y0);
}

TEST(SpringsWave, DampingCountsOncePerNeighbour) {
  Water water;
  SpringsWave* w = water.add(new SpringsWave(), "S");
  const int c = water.centre();
  water.vy(w, c) = 0.5;
  water.surface.dt = kFrame;
  w->CalculateAccels(c, c + 1);
  // Flat surface: only the damping, 0.5 · 0.1 for each of six neighbours.
  EXPECT_DOUBLE_EQ(w->getCurDeform()[static_cast<unsigned>(c)].scratch, -6 * 0.5 * 0.1);
}

TEST(SpringsWave, AStepIsClampedToHalfASide) {
  Water water;
  SpringsWave* w = water.add(new SpringsWave(), "S");
  water.surface.dt = kFrame;
  water.vy(w, 3) = 100.0;
  water.vy(w, 4) = -100.0;
  water.y(w, 5) = 0.01;
  water.vy(w, 5) = 0.25;  // 0.25 · 0.04 = 0.01 m, well inside
  w->Integra(0.0, 0, water.surface.mesh.numVrtx);
  EXPECT_EQ(water.y(w, 3), 0.05);
  EXPECT_EQ(water.y(w, 4), -0.05);
  EXPECT_DOUBLE_EQ(water.y(w, 5), 0.02);
}

TEST(SpringsWave, AHeldVertexIsAFixedBoundary) {
  Water water;
  SpringsWave* w = water.add(new SpringsWave(), "S");
  const int c = water.centre();
  auto& mesh = water.surface.mesh;
  mesh.vertices[static_cast<unsigned>(c)].state = vantor::sw::VertexSw::STATIC_POINT;
  water.y(w, c) = 0.03;
  water.vy(w, c) = 1.0;
  w->refCurDeform()[static_cast<unsigned>(c)].scratch = 7.0;
  water.surface.dt = kFrame;
  w->CalculateAccels(0, mesh.numVrtx);
  EXPECT_EQ(w->getCurDeform()[static_cast<unsigned>(c)].scratch, 7.0) << "left as it is";
  w->Integra(0.0, 0, mesh.numVrtx);
  EXPECT_EQ(water.y(w, c), 0.0);
  EXPECT_EQ(water.vy(w, c), 0.0);
  EXPECT_EQ(w->getCurDeform()[static_cast<unsigned>(c)].scratch, 0.0);
  // With a state factor the vertex takes part again; its neighbours are
  // free, so each damps it by the wave's damping.
  mesh.vrtxStateFactor = 0.5;
  w->reset(false, 0.0);
  water.vy(w, c) = 1.0;
  w->CalculateAccels(c, c + 1);
  EXPECT_DOUBLE_EQ(w->getCurDeform()[static_cast<unsigned>(c)].scratch, -6 * 1.0 * 0.1);
}

// --- Mean height and step limits ---------------------------------------------------------------

TEST(SpringsWave, MeanHeightAndTheStepItAllows) {
  Water water;
  SpringsWave* w = water.add(new SpringsWave(), "S");
  EXPECT_EQ(w->getIntegrationTime(), std::numeric_limits<float>::max()) << "at rest: no limit";
  water.y(w, water.centre()) = 0.005;  // small enough that no step is clamped
  water.surface.sw_SurfaceGo(1, kFrame);
  const int n = water.surface.mesh.numVrtx;
  double sum = 0.0;
  for (const auto& r : w->getCurDeform()) sum += r.displacement.y;
  EXPECT_NEAR(w->getMeanHeight(), sum / n, 1e-18);
  EXPECT_EQ(w->getPrevMeanHeight(), 0.0);
  const double v = w->getMdl_Pert_Velocity();
  EXPECT_FLOAT_EQ(w->getIntegrationTime(), static_cast<float>(0.1 / v * 0.3));
  // Momentum is conserved (Σ vy stays 0), so the mean height stays: the next step is at rest.
  water.surface.sw_SurfaceGo(2, kFrame);
  EXPECT_NEAR(w->getMeanHeight(), w->getPrevMeanHeight(), 1e-15);

  double dt = 1.0;
  w->DynFilter(dt);
  EXPECT_DOUBLE_EQ(dt, 0.3 * 0.1 / v) << "a ripple crosses 0.3 of a side per step";
  double small = 0.001;
  w->DynFilter(small);
  EXPECT_EQ(small, 0.001);
  SpringsWave unbound;
  double unchanged = 5.0;
  unbound.DynFilter(unchanged);
  EXPECT_EQ(unchanged, 5.0);
  EXPECT_EQ(unbound.getIntegrationTime(), std::numeric_limits<float>::max());
}

// --- Physics --------------------------------------------------------------------------------------

// Spring forces cancel pairwise (each link pulls its two ends equally and
// oppositely), so with depthFactor 1 and no damping the sum of vertical
// velocities over a free mesh stays what it was.
TEST(SpringsPhysics, VerticalMomentumIsConserved) {
  Water water(3.0, 3.0, 0.1);
  SpringsWave* w = water.add(new SpringsWave(), "S");
  w->setMdl_Spring_K_Damping(0.0);
  const int n = water.surface.mesh.numVrtx;
  for (int v = 0; v < n; v += 37) water.y(w, v) = 0.01 * std::sin(0.7 * v);
  water.vy(w, 11) = 0.2;
  auto momentum = [&] {
    double sum = 0.0;
    for (const auto& r : w->getCurDeform()) sum += r.velocity.y;
    return sum;
  };
  const double before = momentum();
  for (int step = 1; step <= 100; ++step) water.surface.sw_SurfaceGo(step, kFrame);
  EXPECT_NEAR(momentum(), before, 1e-9 * (1.0 + std::fabs(before)));
  EXPECT_GT(std::fabs(water.y(w, 11)), 0.0) << "the surface did move";
}

// The model's long-wave speed, from its stencil: a vertex with six
// neighbours at distance s feels κ·Σ(y(n) − y). For y = cos(k·x) each
// neighbour at angle θ contributes cos(k·s·cos θ) − 1 ≈ −(k·s·cos θ)²/2, and
// Σ cos²θ over six directions 60° apart is 3, so ÿ = −(3/2)·κ·s²·k²·y:
// a wave of speed c = s·√(3κ/2). With the default κ = (v/s)² that is
// √(3/2)·v, not v itself.
//
// A plane standing wave along x, cos(k·x) with one half wavelength over the
// grid's width (its free edges leave the slope zero), oscillates as
// cos(c·k·t): a quarter period after the start its projection on cos(k·x)
// crosses zero.
TEST(SpringsPhysics, ALongRippleTravelsAtTheStencilsSpeed) {
  const double side = 0.1;
  Water water(8.0, 1.0, side);
  SpringsWave* w = water.add(new SpringsWave(), "S");
  w->setMdl_Spring_K_Damping(0.0);
  const auto& mesh = water.surface.mesh;
  const double xMin = mesh.initLocBBox.min.x;
  const double width = mesh.initLocBBox.max.x - xMin;
  const double k = M_PI / width;
  for (int v = 0; v < mesh.numVrtx; ++v)
    water.y(w, v) = 0.01 * std::cos(k * (mesh.vertices[static_cast<unsigned>(v)].initPos.x - xMin));
  auto projection = [&] {
    double p = 0.0;
    for (int v = 0; v < mesh.numVrtx; ++v)
      p += water.y(w, v) * std::cos(k * (mesh.vertices[static_cast<unsigned>(v)].initPos.x - xMin));
    return p;
  };
  const double c = side * std::sqrt(1.5 * w->getSpringK());
  const double dt = 0.005;
  double previous = projection();
  double t = 0.0;
  double crossing = -1.0;
  for (int step = 1; step < 100000 && crossing < 0.0; ++step) {
    water.surface.sw_SurfaceGo(step, dt);
    t += dt;
    const double now = projection();
    if (previous > 0.0 && now <= 0.0) crossing = t - dt * now / (now - previous);
    previous = now;
  }
  ASSERT_GT(crossing, 0.0);
  const double measured = (M_PI / 2.0) / (k * crossing);
  EXPECT_NEAR(measured / c, 1.0, 0.03) << "measured " << measured << " m/s, stencil " << c << " m/s";
  EXPECT_GT(std::fabs(measured / w->getMdl_Pert_Velocity() - 1.0), 0.1) << "the stencil's speed is not v";
}

// Damping takes energy out at every step. The energy of the discrete model:
// kinetic ½·Σ vy² plus the springs' ½·κ·Σ over links (y_a − y_b)². The
// integration (velocity, then height) moves that energy by dt²·(stiffness)
// per step in either direction; damping outweighs it when the damping rate
// of the least damped vertex (three neighbours at the edge: 3·0.5 /s) exceeds
// dt/2 times the stiffest mode's 12·κ, which dt = 1 ms gives.
TEST(SpringsPhysics, DampingDrainsEnergyMonotonically) {
  Water water(2.0, 2.0, 0.1);
  SpringsWave* w = water.add(new SpringsWave(), "S");
  w->setMdl_Spring_K_Damping(0.5);
  const auto& mesh = water.surface.mesh;
  const int c = water.centre();
  water.y(w, c) = 0.02;
  auto energy = [&] {
    double e = 0.0;
    for (int v = 0; v < mesh.numVrtx; ++v) {
      const double vy = water.vy(w, v);
      e += 0.5 * vy * vy;
      for (const auto* n : mesh.vertices[static_cast<unsigned>(v)].neighbors) {
        const double d = water.y(w, v) - water.y(w, static_cast<int>(n->index));
        e += 0.25 * w->getSpringK() * d * d;  // each link met from both ends
      }
    }
    return e;
  };
  double previous = energy();
  const double start = previous;
  for (int step = 1; step <= 400; ++step) {
    water.surface.sw_SurfaceGo(step, 0.001);
    const double now = energy();
    ASSERT_LT(now, previous * (1.0 + 1e-12)) << "step " << step;
    previous = now;
  }
  EXPECT_LT(previous, 0.5 * start);
}

// --- Determinism ---------------------------------------------------------------------------------------

std::vector<unsigned char> stepBytes(int workers) {
  WorkerCount count(workers);
  Water water(1.7, 1.3, 0.05);
  SpringsWave* springs = water.add(new SpringsWave(), "A");
  auto* points = water.add(new CntrlPntsWave(), "B");
  auto* wake = water.add(new PerturbationWave(), "C");
  water.y(springs, 40) = 0.02;
  auto* p = new CP();
  p->pos = {0.2f, 0.0f, -0.1f};
  points->AddCP(p);
  points->UpdateCP();
  points->setFrequency(3.0);
  water.y(wake, 100) = -0.01;
  water.surface.mesh.vertices[77].state = vantor::sw::VertexSw::STATIC_POINT;
  for (int step = 1; step <= 30; ++step) water.surface.sw_SurfaceGo(step, kFrame);
  std::vector<unsigned char> out;
  auto append = [&out](const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    out.insert(out.end(), b, b + n);
  };
  for (const Wave* w : {static_cast<Wave*>(springs), static_cast<Wave*>(points), static_cast<Wave*>(wake)}) {
    for (const auto& r : w->getCurDeform()) {
      append(&r.displacement, sizeof(r.displacement));
      append(&r.velocity, sizeof(r.velocity));
      append(&r.scratch, sizeof(r.scratch));
    }
    const double mean = static_cast<const SpringsWave*>(w)->getMeanHeight();
    append(&mean, sizeof(mean));
  }
  for (const auto& v : water.surface.mesh.vertices) append(&v.position, sizeof(v.position));
  return out;
}

TEST(SpringsWave, StepsGiveTheSameBytesOnOneTwoAndThreeWorkers) {
  const std::vector<unsigned char> one = stepBytes(1);
  EXPECT_EQ(stepBytes(2), one);
  EXPECT_EQ(stepBytes(3), one);
}

}  // namespace
