#include <gtest/gtest.h>

#include <cmath>

#include "bodies/BodyTestSupport.h"

using bodytest::HostBody;
using bodytest::kG;
using bodytest::kRhoG;
using bodytest::makeBox;
using vantor::Vector3;

namespace {

// Face loads are summed in single precision (P is rounded to float).
constexpr double kFloatSum = 1e-5;

class Buoyancy : public ::testing::Test {
 protected:
  void SetUp() override { bodytest::makeFlatWater(water, 8.0, 0.1); }
  vantor::WaveSurface water;
};

}  // namespace

TEST_F(Buoyancy, SubmergedClosedBoxFeelsItsDisplacedWeight) {
  // Archimedes: ρ·g·V upward, whatever the depth, and no net horizontal force.
  struct Case {
    const char* why;
    Vector3<float> centre, size;
    int split;
  };
  const Case cases[] = {
      {"unit cube 2 m down", {0, -2, 0}, {1, 1, 1}, 1},
      {"flat slab, finely split", {0.3f, -0.8f, -0.2f}, {2.0f, 0.5f, 1.5f}, 4},
      {"tall post just under the surface", {0, -1.05f, 0}, {0.4f, 2.0f, 0.4f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HostBody b(&water, makeBox(c.centre, c.size, c.split));
    b.body->SetCG(&c.centre);
    ASSERT_TRUE(b.body->swInit());
    b.forcePass();
    const double volume = static_cast<double>(c.size.x) * c.size.y * c.size.z;
    EXPECT_NEAR(b.body->force[1], kRhoG * volume, kRhoG * volume * kFloatSum);
    EXPECT_NEAR(b.body->force[0], 0.0, kRhoG * volume * kFloatSum);
    EXPECT_NEAR(b.body->force[2], 0.0, kRhoG * volume * kFloatSum);
    EXPECT_EQ(b.body->numClipFaces, 0);  // nothing is cut
  }
}

TEST_F(Buoyancy, HalfSubmergedUnitCubeAndItsMass) {
  // A unit cube centred on the surface displaces half a cubic metre.
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(b.body->swInit());
  b.forcePass();
  EXPECT_NEAR(b.body->force[1], 0.5 * 9812.865328, 0.5 * 9812.865328 * kFloatSum);
  EXPECT_GT(b.body->numClipFaces, 0);

  b.body->CalculateFloatingMass();
  EXPECT_NEAR(b.body->mass, 500.0, 500.0 * kFloatSum);
}

TEST_F(Buoyancy, OppositeWindingPullsDownAndLeavesTheMass) {
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}), /*hostWinding=*/false);
  const double mass = 123.0;
  b.body->SetValue(206, &mass);
  ASSERT_TRUE(b.body->swInit());
  b.forcePass();
  EXPECT_LT(b.body->force[1], 0.0);
  b.body->CalculateFloatingMass();
  EXPECT_EQ(b.body->mass, mass);
}

TEST_F(Buoyancy, FloatingBoxSettlesAtDraftMassOverRhoA) {
  // Equilibrium of a free box: buoyancy ρ·g·A·d equals m·g at d = m/(ρ·A).
  // Bisect on the height of the box until the library's force balances its weight.
  const double area = 2.0 * 1.5;
  const double mass = 900.0;
  const double draft = mass / (1000.0 * area);
  HostBody b(&water, makeBox({0, 0, 0}, {2.0f, 1.0f, 1.5f}, 3));
  b.body->SetValue(206, &mass);
  ASSERT_TRUE(b.body->swInit());
  double lo = -0.5, hi = 0.5;  // y of the box's bottom: fully under … fully dry
  double placed = -0.5;        // where the bottom is now
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    b.translate({0, static_cast<float>(mid - placed), 0});
    placed = mid;
    b.forcePass();
    if (b.body->force[1] > mass * kG) lo = mid; else hi = mid;
  }
  EXPECT_NEAR(-placed, draft, 1e-4);
}

TEST_F(Buoyancy, PressureCentreOfAVerticalWallIsAtTwoThirdsOfItsDepth) {
  // A rectangular wall standing in water of depth D (it pierces the surface):
  // the resultant of the hydrostatic load acts 2D/3 below the surface.
  const float depth = 1.2f;
  bodytest::TriangleMesh wall;
  wall.addQuad({-0.5f, -depth, 0}, {1, 0, 0}, {0, depth + 0.35f, 0}, 7);
  HostBody b(&water, wall);
  ASSERT_TRUE(b.body->swInit());
  b.forcePass();
  double load = 0.0, moment = 0.0;
  auto add = [&](const vantor::drovic::Face& face) {
    if (face.depth <= 0) return;
    const double p = face.depth * kRhoG * face.area;
    load += p;
    moment += p * face.pressureCentre[1];
  };
  for (int f = 0; f < b.body->numFaces; ++f)
    if (b.faces()[f].whole != 0) add(b.faces()[f]);
  for (int f = 0; f < b.body->numClipFaces; ++f) add(b.body->clipFaces[f]);
  EXPECT_GT(b.body->numClipFaces, 0);
  ASSERT_GT(load, 0.0);
  EXPECT_NEAR(moment / load, -2.0 * depth / 3.0, 1e-5);
  // The total load is ρ·g·D²/2 per metre of wall.
  EXPECT_NEAR(load, kRhoG * depth * depth / 2.0, kRhoG * kFloatSum);
}

TEST(FloatingForce, DragLawAndItsStepLimit) {
  // One submerged horizontal face of area 1 moving at 1 m/s along x:
  // F = −v·|v|·c·A = 500 N against the motion, unless that would more than
  // stop it within one step (|F|·dt > |v|), when it is |v|/dt.
  struct Case {
    const char* why;
    double dt, drag, expected;
  };
  const Case cases[] = {
      {"c = 500, dt = 1/1000: the law", 0.001, 500.0, 500.0},
      {"c = 500, dt = 0.004: 500·0.004 > 1, held at 1/dt", 0.004, 500.0, 250.0},
      {"c = 50, dt = 0.01: the law", 0.01, 50.0, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    vantor::WaveSurface water;
    bodytest::makeFlatWater(water, 6.0, 0.1);
    water.dt = c.dt;
    bodytest::TriangleMesh plate;  // one triangle of area 1, 1 m down, facing down
    plate.addTriangle({-1.0f, -1.0f, -0.5f}, {1.0f, -1.0f, -0.5f}, {-1.0f, -1.0f, 0.5f});
    HostBody b(&water, plate);
    const double mass = 1e6;
    b.body->SetValue(206, &mass);
    ASSERT_TRUE(b.body->swInit());
    b.body->dragCoefficient = c.drag;
    const Vector3<float> v{1, 0, 0}, zero{0, 0, 0};
    b.body->SetVCGW(&v, &zero);
    b.forcePass();
    EXPECT_NEAR(b.body->force[0], -c.expected, 1e-9);
  }
}

TEST(FloatingForce, LimitsFloorAndConstantLift) {
  vantor::WaveSurface water;
  bodytest::makeFlatWater(water, 6.0, 0.1);
  bodytest::TriangleMesh plate;
  plate.addQuad({-1.0f, -1.0f, -0.5f}, {2, 0, 0}, {0, 0, 1});  // area 2, 1 m down

  {
    SCOPED_TRACE("constant lift: exactly 1500 N/m² up whatever the depth and normal");
    HostBody b(&water, plate, false);
    const double mass = 1e6;
    b.body->SetValue(206, &mass);
    ASSERT_TRUE(b.body->swInit());
    b.body->constantLift = 1;
    b.forcePass();
    EXPECT_DOUBLE_EQ(b.body->force[1], 3000.0);
  }
  {
    SCOPED_TRACE("acceleration held at 200 m/s²");
    HostBody b(&water, plate);
    const double mass = 10.0;
    b.body->SetValue(206, &mass);
    ASSERT_TRUE(b.body->swInit());
    b.forcePass();
    EXPECT_NEAR(b.body->force[1], 2000.0, 1e-9);
    EXPECT_NEAR(b.body->maxForce, 2000.0, 1e-9);
  }
  {
    SCOPED_TRACE("a result below 1e-5 N is reported as exactly zero");
    HostBody b(&water, plate);
    const double mass = 1e6;
    b.body->SetValue(206, &mass);
    ASSERT_TRUE(b.body->swInit());
    b.body->dragCoefficient = 0.0;
    b.body->refFlags().set(SwBody::FLAG_SUNKEN_PENDING);
    b.body->CalculateSunkenFaces(SF_CUT);
    b.body->CalculaBariSurf();
    for (int f = 0; f < b.body->numFaces; ++f) b.faces()[f].depth = 1e-6 / (kRhoG * 2.0);
    for (int k = 0; k < 3; ++k) b.body->force[k] = b.body->torque[k] = 0.0;
    b.body->CalculateFloatingForce();
    EXPECT_EQ(b.body->force[1], 0.0);
    EXPECT_EQ(b.body->torque[0], 0.0);
  }
}

TEST(FloatingForce, DefaultsMakeABodyFloat) {
  // Made with defaults only: the mass comes from the volume at half the
  // density of water, the centre of gravity from the box, and the force is
  // not zeroed by the acceleration limit.
  vantor::WaveSurface water;
  bodytest::makeFlatWater(water, 6.0, 0.1);
  HostBody b(&water, makeBox({1.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 2.0f}));
  ASSERT_TRUE(b.body->swInit());
  EXPECT_NEAR(b.body->mass, 1000.0, 1e-3);
  EXPECT_FLOAT_EQ(b.body->cg.x, 1.0f);
  EXPECT_FLOAT_EQ(b.body->cg.z, 0.5f);
  b.forcePass();
  EXPECT_NEAR(b.body->force[1], kRhoG * 1.0, kRhoG * kFloatSum);
  EXPECT_EQ(b.body->maxForce, std::sqrt(b.body->force[0] * b.body->force[0] + b.body->force[1] * b.body->force[1] +
                                        b.body->force[2] * b.body->force[2]));
}
