#include <benchmark/benchmark.h>

#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"

namespace {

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

}  // namespace
