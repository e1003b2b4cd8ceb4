#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"

namespace {

using vantor::DVStatisticalOceanWave;
using vantor::StatisticalOceanSurface_OwnFFT;

// The ocean wave's default sea: 30 m/s wind at 45°, 500 m tile, 200 m deep.
StatisticalOceanSurface_OwnFFT makeTile(int size) {
  return StatisticalOceanSurface_OwnFFT(size, size, 30.0f, 45.0f * 0.017453292f, 0.00001f, 0.5f, 2.0f, 0.1f,
                                        500.0f, 500.0f, 200.0f, 4217);
}

// One frame as the wave runs it each step: spectra at t, then the inverse
// transforms, with choppy displacement on. Args: tile size, worker count.
void OceanTileFrame(benchmark::State& state) {
  auto tile = makeTile(int(state.range(0)));
  tile.activeChoppyness(true);
  tile.setChoppyFactor(0.8f);
  tile.setWorkerCount(int(state.range(1)));
  float t = 0.0f;
  for (auto _ : state) {
    tile.prepareUpdate(t, 0.006f);
    tile.update();
    benchmark::DoNotOptimize(tile.getHeights().data());
    t += 0.04f;
  }
  state.counters["cells"] = double(state.range(0)) * double(state.range(0));
}
BENCHMARK(OceanTileFrame)
    ->ArgNames({"size", "workers"})
    ->Args({256, 1})
    ->Args({256, 2})
    ->Args({512, 1})
    ->Args({512, 2})
    ->Unit(benchmark::kMillisecond);

// The same frame without the displacements (one transform instead of three).
void OceanTileFrameHeightsOnly(benchmark::State& state) {
  auto tile = makeTile(int(state.range(0)));
  float t = 0.0f;
  for (auto _ : state) {
    tile.prepareUpdate(t, 0.006f);
    tile.update();
    benchmark::DoNotOptimize(tile.getHeights().data());
    t += 0.04f;
  }
}
BENCHMARK(OceanTileFrameHeightsOnly)->ArgNames({"size"})->Arg(512)->Unit(benchmark::kMillisecond);

// The ocean wave's vertex pass over about one million vertices (30 m × 30 m
// grid, side 0.03 m: 1 155 577 vertices) with the default 256² choppy tile,
// its ranges split as the step splits them. Arg: worker count.
void OceanWaveIntegra(benchmark::State& state) {
  static const auto surface = [] {
    auto s = std::make_unique<vantor::WaveSurface>();
    s->sw_Init(25, 1);
    s->setSurface_IDC_SW_SIZE(vantor::Vector2<double>{30.0, 30.0});
    s->setPoligonSize(0.03);
    s->mesh.recalculateHexaMesh();
    return s;
  }();
  DVStatisticalOceanWave wave;
  wave.setWaveSurface(surface.get());
  wave.preIntegra(10.0);
  const int vertices = surface->mesh.numVrtx;
  const int workers = int(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
      threads.emplace_back([&, w] {
        wave.Integra(10.0, int(std::int64_t{vertices} * w / workers), int(std::int64_t{vertices} * (w + 1) / workers));
      });
    wave.Integra(10.0, 0, int(std::int64_t{vertices} / workers));
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(wave.getCurDeform().data());
  }
  state.counters["vertices"] = vertices;
  // Seconds per vertex (printed with an SI prefix: "30n" is 30 ns).
  state.counters["per_vertex"] =
      benchmark::Counter(vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(OceanWaveIntegra)->ArgNames({"workers"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
