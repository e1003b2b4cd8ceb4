// The springs passes read the vertices' state, stiffness and neighbours from
// the mesh's compact tables. These runs change those fields between steps
// through the library's own operations (a depth map, clearing marked
// vertices) on a grid and on a custom mesh, and must give the
// bytes the passes gave when they read the vertex records themselves: the
// fingerprints below were taken from that implementation. On 1, 2 and 3
// workers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/host/VT_Image.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"
#include "support/WorkerCount.h"

using swtest::WorkerCount;
using vantor::CntrlPntsWave;
using vantor::PerturbationWave;
using vantor::SpringsWave;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

constexpr double kFrame = 0.04;

// FNV-1a over the records (displacement, velocity, scratch), each wave's mean
// height and the vertex positions.
struct Fingerprint {
  std::uint64_t h = 14695981039346656037ull;
  void add(const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};

std::uint64_t fingerprint(const WaveSurface& s, std::initializer_list<const SpringsWave*> waves) {
  Fingerprint f;
  for (const SpringsWave* w : waves) {
    for (const auto& r : w->getCurDeform()) {
      f.add(&r.displacement, sizeof(r.displacement));
      f.add(&r.velocity, sizeof(r.velocity));
      f.add(&r.scratch, sizeof(r.scratch));
    }
    const double mean = w->getMeanHeight();
    f.add(&mean, sizeof(mean));
  }
  for (const auto& v : s.mesh.vertices) f.add(&v.position, sizeof(v.position));
  return f.h;
}

vantor::VT_Image depthMap(unsigned width, unsigned height, unsigned seed) {
  vantor::VT_Image map(width, height, 8, 24);
  std::mt19937 random(seed);
  for (unsigned x = 0; x < width; ++x)
    for (unsigned y = 0; y < height; ++y) map.pixel(x, y)[0] = static_cast<unsigned char>(random() % 200);
  return map;
}

// Springs, control points and a wake stepped 30 times; on the way the
// depth map changes (step 10), marked vertices are set free (step 14) and
// the held vertices start to follow (step 20).
std::uint64_t run(WaveSurface& s, int workers) {
  WorkerCount count(workers);
  auto* springs = new SpringsWave();
  springs->setNameId("A");
  s.addWave(springs);
  auto* points = new CntrlPntsWave();
  points->setNameId("B");
  s.addWave(points);
  auto* wake = new PerturbationWave();
  wake->setNameId("C");
  s.addWave(wake);
  const int n = s.mesh.numVrtx;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> height(-0.004, 0.004);
  for (auto& r : springs->refCurDeform()) r.displacement.y = height(random);
  auto* p = new CP();
  p->pos = {0.2f, 0.0f, -0.1f};
  points->AddCP(p);
  points->UpdateCP();
  points->setFrequency(3.0);
  wake->refCurDeform()[static_cast<unsigned>(n / 3)].displacement.y = -0.01;
  EXPECT_TRUE(s.mesh.applyDepthMap(depthMap(5, 4, 1)));
  // A band of marked vertices (the host's bit 0x01) and one static point.
  for (int i = n / 2; i < n / 2 + 40 && i < n; ++i) s.mesh.vertices[static_cast<unsigned>(i)].state = 0x01;
  s.mesh.vertices[static_cast<unsigned>(n / 5)].state = vantor::sw::VertexSw::STATIC_POINT;
  for (int step = 1; step <= 30; ++step) {
    if (step == 10) {
      EXPECT_TRUE(s.mesh.applyDepthMap(depthMap(3, 7, 2)));
    }
    if (step == 14) s.sw_DelStaticPoints();
    if (step == 20) s.mesh.vrtxStateFactor = 0.3;
    s.sw_SurfaceGo(step, kFrame);
  }
  return fingerprint(s, {springs, points, wake});
}

std::uint64_t gridRun(int workers) {
  WaveSurface s;
  s.sw_Init(25, 1);
  s.setSurface_IDC_SW_SIZE({1.7, 1.3});
  s.setPoligonSize(0.05);
  s.mesh.recalculateHexaMesh();
  const std::uint64_t h = run(s, workers);
  s.sw_Destroy();
  return h;
}

vantor::drovic::Face face(std::int32_t a, std::int32_t b, std::int32_t c) {
  vantor::drovic::Face out{};
  out.index[0] = a;
  out.index[1] = b;
  out.index[2] = c;
  return out;
}

// A 31 × 23 lattice, its cells split along alternating diagonals.
std::uint64_t customRun(int workers) {
  constexpr int kColumns = 31, kRows = 23;
  auto& server = vantor::VT_ArrayServer::instance();
  const vantor::ArrayHandle vertices = server.create(sizeof(vantor::drovic::Vertex), kColumns * kRows);
  const vantor::ArrayHandle faces =
      server.create(sizeof(vantor::drovic::Face), 2 * (kColumns - 1) * (kRows - 1));
  auto* v = server.data<vantor::drovic::Vertex>(vertices);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      auto& q = v[r * kColumns + c];
      q.position[0] = -0.9f + 0.06f * c + 0.01f * static_cast<float>(r % 3);
      q.position[1] = 0.0f;
      q.position[2] = -0.7f + 0.06f * r;
    }
  auto* f = server.data<vantor::drovic::Face>(faces);
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      const std::int32_t a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
      const bool flip = (r + c) % 2 == 1;
      *f++ = face(a, b, flip ? e : d);
      *f++ = face(flip ? a : b, e, d);
    }
  WaveSurface s;
  s.sw_Init(25, 1);
  s.mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  EXPECT_TRUE(s.mesh.resetCustomMesh(vertices, faces));
  s.mesh.resetMeshCustomConnectivity();
  s.mesh.recalculateHexaMesh();
  const std::uint64_t h = run(s, workers);
  s.sw_Destroy();
  server.destroy(vertices);
  server.destroy(faces);
  return h;
}

TEST(SpringsTables, GridRunsGiveTheBytesOfTheRecordPasses) {
  for (int workers : {1, 2, 3}) {
    const std::uint64_t h = gridRun(workers);
    EXPECT_EQ(h, 0x084e2d6bb621d858ull) << workers << " workers: " << std::hex << h;
  }
}

TEST(SpringsTables, CustomMeshRunsGiveTheBytesOfTheRecordPasses) {
  for (int workers : {1, 2, 3}) {
    const std::uint64_t h = customRun(workers);
    EXPECT_EQ(h, 0x9d683927fe53321aull) << workers << " workers: " << std::hex << h;
  }
}

}  // namespace

namespace {

// The mean height is an exact sum of heights truncated to units of 2⁻⁶⁴ m;
// heights of every magnitude (and beyond the ±2³⁶ m bound) give the mean
// that the direct 128-bit conversion gives.
TEST(SpringsTables, MeanHeightIsTheExactSumOfTruncatedHeights) {
  WaveSurface s;
  s.sw_Init(25, 1);
  s.setSurface_IDC_SW_SIZE({0.5, 0.5});
  s.setPoligonSize(0.1);
  s.mesh.recalculateHexaMesh();
  auto* w = new SpringsWave();
  w->setNameId("A");
  s.addWave(w);
  const double heights[] = {0.0,     -0.0,       1e-30,      -1e-30,  5e-20,    -5e-20,  0.1234567,
                            -0.987654, 3.0,       -7.5,       123456.789, -99999.5, 6.8e10,  -6.9e10,
                            1e300,     -1e300,    68719476736.0, 2.5e-10,  -3.75e-12, 1.0 / 3.0};
  const auto n = static_cast<std::size_t>(s.mesh.numVrtx);
  ASSERT_GE(n, sizeof(heights) / sizeof(heights[0]));
  __extension__ typedef __int128 Wide;
  Wide expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = heights[i % (sizeof(heights) / sizeof(heights[0]))];
    w->refCurDeform()[static_cast<unsigned>(i)].displacement.y = y;
    const double held = y > 68719476736.0 ? 68719476736.0 : (y < -68719476736.0 ? -68719476736.0 : y);
    expected += static_cast<Wide>(held * 18446744073709551616.0);
  }
  s.dt = 0.0;
  w->preIntegra(0.0);
  w->Integra(0.0, 0, static_cast<int>(n / 2));
  w->Integra(0.0, static_cast<int>(n / 2), static_cast<int>(n));
  EXPECT_EQ(w->getMeanHeight(), static_cast<double>(expected) / 18446744073709551616.0 / static_cast<double>(n));
  s.sw_Destroy();
}

}  // namespace
