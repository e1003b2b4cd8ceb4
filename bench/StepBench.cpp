// One simulation step (`sw_SurfaceGo`) with one Gerstner wave on regular
// grids of about 10 000 and about 1 000 000 vertices, on 1 and 2 workers.
//
// `items_per_second` is vertex updates per second (one update = every
// active wave's Integra and the weighted sum for one vertex, with the step's
// normals and box). `BM_StepNoVertices` is a step of a surface without
// vertices: the clock and two passes that hand an empty range to each worker
// and wait for it, i.e. what waking the workers costs per step. The
// speed-up on the large grid is BM_Step/large/1 over BM_Step/large/2.
//
// Keep runs short on shared machines: --benchmark_min_time=0.2.

#include <benchmark/benchmark.h>

#include <memory>

#include "swcore/host/HostServices.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GerstnerWave.h"

namespace {

constexpr double kSide = 0.1;

struct Scene {
  std::unique_ptr<vantor::WaveSurface> surface;
  int frame = 0;
};

// 10.0 m × 8.7 m: 101 × 101 rows (10 252 vertices); 100 m × 86.6 m:
// 1001 × 1001 rows (about 1 000 000 vertices). Built once per process.
Scene& scene(bool large) {
  static Scene scenes[2];
  Scene& s = scenes[large ? 1 : 0];
  if (!s.surface) {
    s.surface = std::make_unique<vantor::WaveSurface>();
    const double dimX = large ? 100.0 : 10.0;
    const double dimZ = large ? 86.6 : 8.66;
    s.surface->mesh.resetToHexaMesh(dimX, dimZ, kSide);
    auto* wave = new vantor::GerstnerWave();
    wave->setNameId(vantor::VT_String("Swell"));
    s.surface->addWave(wave);
    s.surface->sw_Reset(false, 0.0);
  }
  return s;
}

void BM_Step(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const int workers = static_cast<int>(state.range(1));
  Scene& s = scene(large);
  vantor::lookupWorkspace().nThreads = workers;
  for (auto _ : state) {
    s.surface->sw_SurfaceGo(s.frame, 0.04);
    ++s.frame;
  }
  vantor::lookupWorkspace().nThreads = 1;
  state.SetItemsProcessed(state.iterations() * s.surface->mesh.numVrtx);
  state.counters["vertices"] = s.surface->mesh.numVrtx;
}
BENCHMARK(BM_Step)->ArgNames({"large", "workers"})->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StepNoVertices(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  vantor::WaveSurface surface;
  vantor::lookupWorkspace().nThreads = workers;
  int frame = 0;
  for (auto _ : state) surface.sw_SurfaceGo(frame++, 0.04);
  vantor::lookupWorkspace().nThreads = 1;
}
BENCHMARK(BM_StepNoVertices)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The weighted sum alone (`Superpone` over all vertices on the calling
// thread), without the wave's Integra and the geometry that follow it in a step.
void BM_SuperponeOnly(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  SWMalla& mesh = s.surface->mesh;
  for (auto _ : state) mesh.Superpone(0, mesh.numVrtx);
  state.SetItemsProcessed(state.iterations() * mesh.numVrtx);
}
BENCHMARK(BM_SuperponeOnly)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
