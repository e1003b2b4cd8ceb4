#include <gtest/gtest.h>

#include <cmath>

#include "bodies/BodyTestSupport.h"

using bodytest::HostBody;
using bodytest::makeBox;
using vantor::Vector3;

namespace {

class PerturbationPoints : public ::testing::Test {
 protected:
  void SetUp() override { bodytest::makeFlatWater(water, 6.0, 0.1); }
  vantor::WaveSurface water;
};

}  // namespace

TEST_F(PerturbationPoints, SampledEvenlyInsideEveryFace) {
  // Two right triangles, 0.3 m down, their right angle at A (the lattice runs
  // along both legs), and one dry face smaller than the step.
  bodytest::TriangleMesh plate;
  plate.addTriangle({-0.5f, -0.3f, -0.5f}, {0.5f, -0.3f, -0.5f}, {-0.5f, -0.3f, 0.5f});
  plate.addTriangle({0.5f, -0.3f, 0.5f}, {-0.5f, -0.3f, 0.5f}, {0.5f, -0.3f, -0.5f});
  plate.addTriangle({2.0f, 0.5f, 0.0f}, {2.05f, 0.5f, 0.0f}, {2.0f, 0.5f, 0.05f});
  HostBody b(&water, plate, /*hostWinding=*/false);
  const float step = 0.125f;  // exact in binary: the lattice meets the far corners
  b.body->SetValue(201, &step);
  ASSERT_TRUE(b.body->swInit());
  const SwBody& body = *b.body;
  // Legs of 1 m on a 0.125 m lattice: the points i + j ≤ 8, 45 per triangle.
  int perFace[3] = {0, 0, 0};
  for (int n = 0; n < body.numPertPoints; ++n) {
    const PerturbationPoint& p = body.pertPoints[n];
    ASSERT_GE(p.face, 0);
    ASSERT_LT(p.face, 3);
    ++perFace[p.face];
    EXPECT_NEAR(p.weights[0] + p.weights[1] + p.weights[2], 1.0f, 1e-6f);
    for (float w : p.weights) EXPECT_GE(w, -1e-6f);
  }
  EXPECT_EQ(perFace[0], 45);
  EXPECT_EQ(perFace[1], 45);
  ASSERT_EQ(perFace[2], 1);  // the small face keeps its point at A
  const PerturbationPoint& small = body.pertPoints[body.numPertPoints - 1];
  EXPECT_EQ(small.position[0], 2.0f);
  EXPECT_NEAR(small.weights[0], 1.0f, 1e-6f);

  // Moved with their faces and measured against the water.
  b.translate({0.0f, -0.1f, 0.0f});
  b.body->UpdatePertur2(true);
  for (int n = 0; n < body.numPertPoints; ++n) {
    const PerturbationPoint& p = body.pertPoints[n];
    const auto& face = b.faces()[p.face];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p.position[k],
                  p.weights[0] * face.vrtx[0]->position[k] + p.weights[1] * face.vrtx[1]->position[k] +
                      p.weights[2] * face.vrtx[2]->position[k],
                  1e-6f);
    if (p.face < 2) {
      EXPECT_NEAR(p.depth, 0.4f, 1e-6f);
      EXPECT_EQ(p.wet, 1.0f);
    } else {
      EXPECT_NEAR(p.depth, -0.4f, 1e-6f);
      EXPECT_NEAR(p.wet, -water.dt * 0.1, 1e-7);  // reset to 0, then one step of decay
    }
    EXPECT_GE(p.surfaceVertex, 0);
  }
}

TEST_F(PerturbationPoints, RigidVelocityAndTheCapOnTheirNumber) {
  HostBody b(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  const float fine = 0.001f;  // 6 m² at 1 mm would be six million points
  b.body->SetValue(201, &fine);
  // The cap holds already for a step set before swInit measures the body.
  EXPECT_LT(b.body->numPertPoints, 16000);
  ASSERT_TRUE(b.body->swInit());
  // About 10 000: the lattice runs along AB and AC, so on the half of the
  // faces whose angle at A is 45° it is skewed and a little denser.
  EXPECT_GT(b.body->numPertPoints, 8000);
  EXPECT_LT(b.body->numPertPoints, 16000);
  // The same points as for the step set after swInit.
  HostBody later(&water, makeBox({0, 0, 0}, {1, 1, 1}));
  ASSERT_TRUE(later.body->swInit());
  later.body->SetValue(201, &fine);
  ASSERT_EQ(later.body->numPertPoints, b.body->numPertPoints);
  for (int n = 0; n < b.body->numPertPoints; ++n)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(later.body->pertPoints[n].position[k], b.body->pertPoints[n].position[k]);

  b.body->SetFrom(1);
  const Vector3<float> v{1, 0, 0}, w{0, 2, 0};
  b.body->SetVCGW(&v, &w);
  b.body->UpdatePertur2(false);
  for (int n = 0; n < b.body->numPertPoints; n += 97) {
    const PerturbationPoint& p = b.body->pertPoints[n];
    // vcg + r × w with r from the centre of gravity (the box centre).
    EXPECT_NEAR(p.velocity[0], 1.0f - p.position[2] * 2.0f, 1e-5f);
    EXPECT_NEAR(p.velocity[2], p.position[0] * 2.0f, 1e-5f);
    EXPECT_NEAR(p.speed, std::hypot(p.velocity[0], p.velocity[2]), 1e-5f);
  }
}

// The older sampler: a lattice of weights over each face from its two longest
// edges, points with a + b ≥ 1 dropped, each measured at once by the plain
// height difference; UpdatePertur moves them by the weights it kept.
TEST_F(PerturbationPoints, OlderSamplerAndItsUpdate) {
  bodytest::TriangleMesh plate;
  plate.addTriangle({-0.5f, -0.3f, -0.5f}, {0.5f, -0.3f, -0.5f}, {-0.5f, -0.3f, 0.5f});
  HostBody b(&water, plate, /*hostWinding=*/false);
  ASSERT_TRUE(b.body->swInit());
  SwBody& body = *b.body;
  body.cellRatio = 0.25f;
  body.CalculatePertur();
  // Longest edges √2 and 1 m: nU = 6, nV = 5; the pairs with i/5 + j/4 < 1 number 5 + 4 + 3 + 2 = 14.
  ASSERT_EQ(body.numPertPoints, 14);
  const auto* f = b.faces();
  for (int n = 0; n < body.numPertPoints; ++n) {
    const PerturbationPoint& p = body.pertPoints[n];
    const float wa = p.legacyWeights[0], wb = p.legacyWeights[1], wc = 1.0f - wa - wb;
    EXPECT_GT(wa, 0.0f) << "a + b < 1";
    EXPECT_GE(wc, -1e-6f);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p.position[k],
                  wa * f[0].vrtx[0]->position[k] + wb * f[0].vrtx[1]->position[k] + wc * f[0].vrtx[2]->position[k], 1e-6f);
    EXPECT_GE(p.surfaceVertex, 0);
    EXPECT_NEAR(p.depth, 0.3f, 1e-6f) << "water 0.3 m above the plate";
    EXPECT_EQ(p.wet, 0.0f);
  }
  // Raised by 0.1 m: the points follow and are 0.2 m under.
  b.translate({0.0f, 0.1f, 0.0f});
  body.UpdatePertur(true);
  for (int n = 0; n < body.numPertPoints; ++n) {
    EXPECT_NEAR(body.pertPoints[n].position[1], -0.2f, 1e-6f);
    EXPECT_NEAR(body.pertPoints[n].depth, 0.2f, 1e-6f);
    EXPECT_EQ(body.pertPoints[n].wet, 1.0f);
  }
}
