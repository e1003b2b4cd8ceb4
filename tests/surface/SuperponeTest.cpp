#include <gtest/gtest.h>

#include <cmath>

#include "swcore/surface/WaveSurface.h"
#include "waves/TestWave.h"

using swtest::TestWave;
using vantor::Vector3;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

// A wave whose records the test writes by hand.
class HandWave : public TestWave {
 public:
  explicit HandWave(unsigned int kind = TYPE_GERSTNER) : TestWave(kind, "Hand") { writesRecords = false; }
  void set(std::uint32_t i, Vector3<double> d, Vector3<double> v) {
    curDeform[i].displacement = d;
    curDeform[i].velocity = v;
  }
};

class SuperponeFixture : public ::testing::Test {
 protected:
  void SetUp() override { s.mesh.resetToHexaMesh(0.6, 0.6, 0.1); }
  void TearDown() override { s.sw_Destroy(); }

  HandWave* add(const char* name, unsigned int kind = Wave::TYPE_GERSTNER) {
    auto* w = new HandWave(kind);
    w->setNameId(name);
    EXPECT_FALSE(s.addWave(w).empty());
    return w;
  }

  WaveSurface s;
};

// Six neighbours, all a side away (not a vertex beside the half cells that
// close the odd rows).
bool hasRegularNeighbourhood(const vantor::sw::VertexSw& v, double side) {
  if (v.numNeighbors != 6) return false;
  for (std::uint32_t k = 0; k < 6; ++k) {
    const double dx = v.neighbors[k]->initPos.x - v.initPos.x;
    const double dz = v.neighbors[k]->initPos.z - v.initPos.z;
    if (std::abs(std::sqrt(dx * dx + dz * dz) - side) > 1e-9) return false;
  }
  return true;
}

}  // namespace

TEST_F(SuperponeFixture, WeightedSumOfActiveWavesThroughTheTranslation) {
  s.mesh.xform = vantor::Matrix4<double>::translation({1.0, 2.0, 3.0});
  HandWave* a = add("A");
  HandWave* b = add("B");
  HandWave* off = add("Off");
  const std::uint32_t i = 5;
  a->set(i, {0.1, 0.2, 0.3}, {1, 2, 3});
  b->set(i, {0.4, 0.0, -0.2}, {-1, 0, 1});
  b->setWeight(0.5f);
  off->set(i, {9, 9, 9}, {9, 9, 9});  // inactive: contributes nothing even with weight 1
  off->setIsActive(false);

  s.mesh.Superpone(0, s.mesh.numVrtx);
  const auto& v = s.mesh.vertices[i];
  const Vector3<double> rest = v.initPos;
  EXPECT_DOUBLE_EQ(v.position.x, rest.x + 0.1 + 0.5 * 0.4 + 1.0);
  EXPECT_DOUBLE_EQ(v.position.y, rest.y + 0.2 + 2.0);
  EXPECT_DOUBLE_EQ(v.position.z, rest.z + 0.3 - 0.5 * 0.2 + 3.0);
  // Velocity is the plain weighted sum: translation does not move it.
  EXPECT_EQ(v.velocity, (Vector3<double>{0.5, 2.0, 3.5}));
  EXPECT_TRUE(s.mesh.flags.test(SWMalla::VOXELS_INVALID));
  EXPECT_FALSE(s.mesh.flags.test(SWMalla::SUM_PENDING | SWMalla::SUM_PENDING_2));
}

TEST_F(SuperponeFixture, HeldVertexKeepsPositionWhileFactorIsZero) {
  HandWave* a = add("A");
  const std::uint32_t i = 3;
  a->set(i, {0, 0.25, 0}, {0, 1, 0});
  s.mesh.Superpone(0, s.mesh.numVrtx);
  const Vector3<double> before = s.mesh.vertices[i].position;
  s.mesh.vertices[i].state = vantor::sw::VertexSw::STATIC_POINT;
  a->set(i, {0, 0.5, 0}, {0, 2, 0});

  s.mesh.vrtxStateFactor = 0.0;
  s.mesh.Superpone(0, s.mesh.numVrtx);
  EXPECT_EQ(s.mesh.vertices[i].position, before);

  s.mesh.vrtxStateFactor = 1.0;
  s.mesh.Superpone(0, s.mesh.numVrtx);
  EXPECT_DOUBLE_EQ(s.mesh.vertices[i].position.y, s.mesh.vertices[i].initPos.y + 0.5);
}

TEST_F(SuperponeFixture, RangeTouchesOnlyItsVertices) {
  HandWave* a = add("A");
  for (std::uint32_t i = 0; i < a->getCurDeform().size(); ++i) a->set(i, {0, 1, 0}, {0, 1, 0});
  const int from = 4, to = 9;
  s.mesh.Superpone(from, to);
  for (int i = 0; i < s.mesh.numVrtx; ++i) {
    const auto& v = s.mesh.vertices[static_cast<std::uint32_t>(i)];
    EXPECT_EQ(v.position.y, v.initPos.y + ((i >= from && i < to) ? 1.0 : 0.0)) << i;
  }
}

// Transport along +x of a field linear in x. On the triangle grid a vertex
// has three upwind neighbours in that direction: one a side behind (weight
// 1) and two half a side behind (weight 1/2 each), so their weighted mean
// lies 3/4 of a side upwind. A linear field h = a·x thus becomes
// a·(x − 0.75·side) wherever all three neighbours exist.
TEST_F(SuperponeFixture, TransportMovesHeightsDownwind) {
  constexpr double kSlope = 0.3;
  const double side = s.mesh.poligonSide;
  s.mesh.advectionSpeed = 1.0f;
  HandWave* wake = add("Wake", Wave::TYPE_PERTURBATION);
  HandWave* still = add("Still");  // not of the springs family: never transported
  for (std::uint32_t i = 0; i < wake->getCurDeform().size(); ++i) {
    const double x = s.mesh.vertices[i].initPos.x;
    wake->set(i, {0, kSlope * x, 0}, {0, 2 * kSlope * x, 0});
    still->set(i, {0, kSlope * x, 0}, {0, 0, 0});
  }

  // The clock has not reached poligonSide/advectionSpeed: nothing moves.
  s.transportClock = 0.5 * side;
  s.mesh.Superpone(0, s.mesh.numVrtx);
  EXPECT_EQ(s.transportClock, 0.5 * side);
  EXPECT_EQ(wake->getCurDeform()[0].displacement.y, kSlope * s.mesh.vertices[0].initPos.x);

  s.transportClock = 1.5 * side;
  s.mesh.Superpone(0, s.mesh.numVrtx);
  EXPECT_EQ(s.transportClock, 0.0);
  int interior = 0;
  for (std::uint32_t i = 0; i < wake->getCurDeform().size(); ++i) {
    const auto& v = s.mesh.vertices[i];
    const double x = v.initPos.x;
    EXPECT_EQ(still->getCurDeform()[i].displacement.y, kSlope * x);
    if (hasRegularNeighbourhood(v, side)) {
      ++interior;
      EXPECT_NEAR(wake->getCurDeform()[i].displacement.y, kSlope * (x - 0.75 * side), 1e-12);
      EXPECT_NEAR(wake->getCurDeform()[i].velocity.y, 2 * kSlope * (x - 0.75 * side), 1e-12);
    }
    // The mesh velocity is the summed one, not the transport's scratch.
    EXPECT_NEAR(v.velocity.y, wake->getCurDeform()[i].velocity.y, 1e-12);
  }
  EXPECT_GT(interior, 0);
}

TEST_F(SuperponeFixture, NoTransportWithoutSpeedOrOnCustomMesh) {
  HandWave* wake = add("Wake", Wave::TYPE_PERTURBATION);
  wake->set(7, {0, 1, 0}, {});
  s.transportClock = 100.0;
  s.mesh.Superpone(0, s.mesh.numVrtx);  // advectionSpeed 0
  EXPECT_EQ(wake->getCurDeform()[7].displacement.y, 1.0);
  EXPECT_EQ(s.transportClock, 100.0);

  s.mesh.advectionSpeed = 1.0f;
  s.mesh.meshType = SWMalla::MESH_CUSTOM;
  s.mesh.Superpone(0, s.mesh.numVrtx);
  EXPECT_EQ(wake->getCurDeform()[7].displacement.y, 1.0);
  EXPECT_EQ(s.transportClock, 100.0);
}
