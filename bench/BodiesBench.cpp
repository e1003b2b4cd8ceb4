// Floating bodies: the force pass (`sw_BodyCalcForces`) per body face, and
// the wave generation's per-point update (`UpdatePertur2`), each beside a
// plain-array reference of the same arithmetic.
//
// BM_ForcePass/B/W: B boxes of 10 092 faces (a 1 × 1 × 1 m box split 29 × 29
// per side), each half under still water, on W workers. `items_per_second` is
// body faces per second; ns per face = 1e9 / items_per_second. The speed-up
// is BM_ForcePass/4/1 over BM_ForcePass/4/2 (one body cannot be shared).
//
// BM_ForceReference: the pressure sum alone over the same faces as plain
// arrays (centroid depth from a flat water level, ρ·g·depth·area along the
// normal, torque about the centre): the floor that clipping, point location
// and the host records add to.
//
// BM_PerturbationUpdate: `UpdatePertur2` over the box's sample points;
// `items_per_second` is points per second. BM_PerturbationReference moves the
// same points by their barycentric weights and measures their depth against
// a flat water level, without point location.
//
// BM_WaveGeneration: `GenWave` of the box moving through the water (1 m/s
// along x, 0.3 m/s down) into a perturbation wave, impacts and the filter
// over what they touched; `items_per_second` is sample points per second.
// BM_WaveGenerationReference writes the same impacts into plain arrays at
// vertices found beforehand (no point location, no filter).
//
// Keep runs short on shared machines: --benchmark_min_time=0.2.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "swcore/bodies/SwBody.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/PerturbationWave.h"

namespace {

constexpr int kSplit = 29;  // 12 · 29² = 10 092 faces per box

struct Box {
  std::vector<float> positions;  // x, y, z per vertex, outward winding
  std::vector<int> triangles;
};

Box makeBox(float cx, float cz) {
  Box box;
  const float X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
  struct Side {
    float origin[3];
    const float* e1;
    const float* e2;
  };
  // A 1 m box centred at (cx, 0.013, cz): half under water, off the grid's rows.
  const float lo[3] = {cx - 0.5f, -0.487f, cz - 0.5f};
  const Side sides[6] = {{{lo[0] + 1, lo[1], lo[2]}, Y, Z}, {{lo[0], lo[1], lo[2]}, Z, Y},
                         {{lo[0], lo[1] + 1, lo[2]}, Z, X}, {{lo[0], lo[1], lo[2]}, X, Z},
                         {{lo[0], lo[1], lo[2] + 1}, X, Y}, {{lo[0], lo[1], lo[2]}, Y, X}};
  for (const Side& s : sides)
    for (int i = 0; i < kSplit; ++i)
      for (int j = 0; j < kSplit; ++j) {
        const float a = float(i) / kSplit, b = float(i + 1) / kSplit, c = float(j) / kSplit, d = float(j + 1) / kSplit;
        const float uv[4][2] = {{a, c}, {b, c}, {b, d}, {a, d}};
        const int base = static_cast<int>(box.positions.size() / 3);
        for (const auto& p : uv)
          for (int k = 0; k < 3; ++k) box.positions.push_back(s.origin[k] + s.e1[k] * p[0] + s.e2[k] * p[1]);
        // The library's winding: clockwise seen from outside.
        for (int t : {0, 2, 1, 0, 3, 2}) box.triangles.push_back(base + t);
      }
  return box;
}

struct Bodies {
  std::unique_ptr<vantor::WaveSurface> surface;
  std::vector<SwBody*> bodies;
  std::vector<vantor::ArrayHandle> handles;
  long faces = 0;
};

// B boxes on a 10 m still surface of side 0.1 m, built once per count.
Bodies& bodies(int count) {
  static Bodies sets[5];
  Bodies& set = sets[count];
  if (set.surface) return set;
  set.surface = std::make_unique<vantor::WaveSurface>();
  set.surface->mesh.resetToHexaMesh(10.0, 10.0, 0.1);
  set.surface->dt = 0.04;
  auto& server = vantor::VT_ArrayServer::instance();
  for (int b = 0; b < count; ++b) {
    const Box box = makeBox(-3.0f + 2.0f * b, 0.0f);
    const auto vertices = server.create(sizeof(vantor::drovic::Vertex), std::uint32_t(box.positions.size() / 3));
    const auto faces = server.create(sizeof(vantor::drovic::Face), std::uint32_t(box.triangles.size() / 3));
    SwBody* body = set.surface->sw_BodyNew(vertices, faces, unsigned(b), "box", 1);
    auto* v = server.data<vantor::drovic::Vertex>(vertices);
    for (std::size_t i = 0; i < box.positions.size() / 3; ++i)
      for (int k = 0; k < 3; ++k) v[i].position[k] = box.positions[3 * i + k];
    for (int f = 0; f < int(box.triangles.size() / 3); ++f) {
      body->SetFace(f, &box.triangles[3 * f]);
      const float* a = &box.positions[3 * box.triangles[3 * f]];
      const float* p = &box.positions[3 * box.triangles[3 * f + 1]];
      const float* c = &box.positions[3 * box.triangles[3 * f + 2]];
      const float e1[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      vantor::Vector3<float> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
      n = n / n.length();
      body->SetFaceNormal(f, &n);
    }
    body->swInit();
    set.bodies.push_back(body);
    set.faces += body->numFaces;
  }
  return set;
}

void BM_ForcePass(benchmark::State& state) {
  Bodies& set = bodies(static_cast<int>(state.range(0)));
  vantor::lookupWorkspace().nThreads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    set.surface->sw_BodyCalcForces();
    benchmark::DoNotOptimize(set.bodies[0]->force[1]);
  }
  vantor::lookupWorkspace().nThreads = 1;
  state.SetItemsProcessed(state.iterations() * set.faces);
  state.counters["faces"] = static_cast<double>(set.faces);
}
BENCHMARK(BM_ForcePass)->Args({1, 1})->Args({1, 2})->Args({4, 1})->Args({4, 2})->Unit(benchmark::kMicrosecond);

void BM_ForceReference(benchmark::State& state) {
  const Box box = makeBox(0.0f, 0.0f);
  const std::size_t faces = box.triangles.size() / 3;
  std::vector<float> centroid(3 * faces), normal(3 * faces), area(faces);
  for (std::size_t f = 0; f < faces; ++f) {
    const float* a = &box.positions[3 * box.triangles[3 * f]];
    const float* b = &box.positions[3 * box.triangles[3 * f + 1]];
    const float* c = &box.positions[3 * box.triangles[3 * f + 2]];
    for (int k = 0; k < 3; ++k) centroid[3 * f + k] = (a[k] + b[k] + c[k]) / 3.0f;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    area[f] = 0.5f * len;
    for (int k = 0; k < 3; ++k) normal[3 * f + k] = -n[k] / len;
  }
  for (auto _ : state) {
    double force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
    for (std::size_t f = 0; f < faces; ++f) {
      const double depth = -centroid[3 * f + 1];
      if (depth <= 0) continue;
      const double p = depth * 9812.865328 * area[f];
      const double F[3] = {-normal[3 * f] * p, -normal[3 * f + 1] * p, -normal[3 * f + 2] * p};
      const double arm[3] = {-centroid[3 * f], -0.013 - centroid[3 * f + 1], -centroid[3 * f + 2]};
      for (int k = 0; k < 3; ++k) force[k] += F[k];
      torque[0] += arm[1] * F[2] - arm[2] * F[1];
      torque[1] += arm[2] * F[0] - arm[0] * F[2];
      torque[2] += arm[0] * F[1] - arm[1] * F[0];
    }
    benchmark::DoNotOptimize(force);
    benchmark::DoNotOptimize(torque);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(faces));
}
BENCHMARK(BM_ForceReference)->Unit(benchmark::kMicrosecond);

void BM_PerturbationUpdate(benchmark::State& state) {
  Bodies& set = bodies(1);
  SwBody* body = set.bodies[0];
  for (auto _ : state) {
    body->UpdatePertur2(false);
    benchmark::DoNotOptimize(body->pertPoints[0].depth);
  }
  state.SetItemsProcessed(state.iterations() * body->numPertPoints);
  state.counters["points"] = body->numPertPoints;
}
BENCHMARK(BM_PerturbationUpdate)->Unit(benchmark::kMicrosecond);

void BM_PerturbationReference(benchmark::State& state) {
  Bodies& set = bodies(1);
  const SwBody* body = set.bodies[0];
  const int n = body->numPertPoints;
  std::vector<std::array<float, 9>> corners(static_cast<std::size_t>(n));
  std::vector<std::array<float, 3>> weights(static_cast<std::size_t>(n)), position(static_cast<std::size_t>(n));
  std::vector<float> depth(static_cast<std::size_t>(n));
  const auto* faces = vantor::VT_ArrayServer::instance().data<vantor::drovic::Face>(body->getArrFace());
  for (int i = 0; i < n; ++i) {
    const PerturbationPoint& p = body->pertPoints[i];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) corners[i][3 * c + k] = faces[p.face].vrtx[c]->position[k];
    weights[i] = {p.weights[0], p.weights[1], p.weights[2]};
  }
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k)
        position[i][k] = weights[i][0] * corners[i][k] + weights[i][1] * corners[i][3 + k] +
                         weights[i][2] * corners[i][6 + k];
      depth[i] = -position[i][1];
    }
    benchmark::DoNotOptimize(depth.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PerturbationReference)->Unit(benchmark::kMicrosecond);

// The first box moving, and a wake on its surface.
vantor::PerturbationWave& movingWake() {
  static vantor::PerturbationWave* wake = [] {
    Bodies& set = bodies(1);
    auto* w = new vantor::PerturbationWave();
    w->setNameId("Wake");
    set.surface->addWave(w);
    SwBody* body = set.bodies[0];
    const vantor::Vector3<float> v{1.0f, -0.3f, 0.0f}, spin{0.0f, 0.0f, 0.0f};
    body->SetVCGW(&v, &spin);
    body->UpdatePertur2(false);
    return w;
  }();
  return *wake;
}

void BM_WaveGeneration(benchmark::State& state) {
  vantor::PerturbationWave& wake = movingWake();
  SwBody* body = bodies(1).bodies[0];
  for (auto _ : state) {
    body->GenWave(&wake, 0.04);
    benchmark::DoNotOptimize(wake.getCurDeform().data());
  }
  state.SetItemsProcessed(state.iterations() * body->numPertPoints);
  state.counters["points"] = body->numPertPoints;
}
BENCHMARK(BM_WaveGeneration)->Unit(benchmark::kMicrosecond);

void BM_WaveGenerationReference(benchmark::State& state) {
  vantor::PerturbationWave& wake = movingWake();
  Bodies& set = bodies(1);
  const SwBody* body = set.bodies[0];
  const SWMalla& mesh = set.surface->mesh;
  const int n = body->numPertPoints;
  const auto* faces = vantor::VT_ArrayServer::instance().data<vantor::drovic::Face>(body->getArrFace());
  // Per point: its vertex, the vertex one characteristic length ahead, the
  // face normal, velocity and depth, gathered beforehand.
  std::vector<int> below(static_cast<std::size_t>(n), -1), ahead(static_cast<std::size_t>(n), -1);
  std::vector<std::array<float, 6>> motion(static_cast<std::size_t>(n));
  std::vector<float> depth(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const PerturbationPoint& p = body->pertPoints[i];
    const float* nf = faces[p.face].normal;
    motion[i] = {nf[0], nf[1], nf[2], p.velocity[0], p.velocity[1], p.velocity[2]};
    depth[i] = p.depth;
    below[i] = p.surfaceVertex;
    const vantor::Vector3<double> at{p.position[0] + nf[0] * body->charLength, p.position[1],
                                     p.position[2] + nf[2] * body->charLength};
    ahead[i] = mesh.GetNearestPoint(at);
  }
  std::vector<double> height(wake.getCurDeform().size(), 0.0);
  const double k = 0.01 / (0.1 * 0.1), bound = 0.1, dt = 0.04;
  auto apply = [&](int v, double impact) {
    if (v < 0) return;
    double y = height[static_cast<std::size_t>(v)] + impact;
    height[static_cast<std::size_t>(v)] = y > bound ? bound : (y < -bound ? -bound : y);
  };
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (depth[i] < 0.0f || below[i] < 0 || depth[i] >= 1.0f) continue;
      const double r = 1.0 - depth[i];
      const auto& m = motion[i];
      if (std::fabs(m[4]) > 0.001) apply(below[i], m[1] * m[4] * k * r * dt);
      const double along = std::sqrt(m[3] * m[3] + m[5] * m[5]);
      if (along > 0.001) apply(ahead[i], r * k * (m[0] * m[3] + m[2] * m[5]));
    }
    benchmark::DoNotOptimize(height.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WaveGenerationReference)->Unit(benchmark::kMicrosecond);

}  // namespace
