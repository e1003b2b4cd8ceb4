// The foam layer's step on a 1024 × 1024-cell layer (1025² nodes): one
// diffusion and dissipation step and one image refresh, on 1 and 2 workers
// (rows of the step and columns of the image split as the range functions
// allow; the same bits either way). `items_per_second` is nodes per second.
//
// Beside it, the same arithmetic over plain arrays (`BM_FoamStepReference`):
// a copy, the five-point update with its clamp, and a bilinear sample per
// pixel written to a byte image, with the same split. The ratio of the two
// is the cost of the library's records and bounds.
//
// The rasterisers: deposits per second for a point, a box, a circle and a
// triangle on the mesh layer and for the plain-cell rasterisers, beside a
// plain loop that adds the same random amounts to the same number of cells.
//
// Keep runs short on shared machines: --benchmark_min_time=0.2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "swcore/foam/Foam.h"
#include "swcore/foam/FoamCircleRasterizer.h"
#include "swcore/foam/FoamKernels.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/foam/FoamMeshRasterizer.h"
#include "swcore/foam/FoamRasterizer.h"
#include "swcore/foam/FoamScan.h"
#include "swcore/mesh/SWMalla.h"

namespace {

using FoamLayer = vantor::sw::FoamMesh<SWMalla>;
constexpr unsigned kCells = 1024;
constexpr double kDt = 0.04;
constexpr float kDiffusion = 0.85f;
constexpr float kDissipation = 0.01f;

// Runs body(first, last) over 0 … n split among `workers` threads (the caller's thread takes the first range).
template <typename Body>
void split(unsigned n, int workers, Body body) {
  if (workers <= 1) {
    body(0u, n);
    return;
  }
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w)
    threads.emplace_back(body, unsigned(std::uint64_t(n) * w / workers), unsigned(std::uint64_t(n) * (w + 1) / workers));
  body(0u, unsigned(std::uint64_t(n) / workers));
  for (auto& t : threads) t.join();
}

// A layer with foam everywhere (a smooth pattern that the step does not erase in a benchmark's run).
FoamLayer& layer() {
  static FoamLayer foam = [] {
    FoamLayer f;
    f.setDensityFieldResolution(kCells, kCells, {{-50.0, -50.0}, {50.0, 50.0}});
    f.setTextureResolution(kCells, kCells);
    for (unsigned i = 0; i <= kCells; ++i)
      for (unsigned j = 0; j <= kCells; ++j) f.addDensity(i, j, 0.5 + 0.5 * std::sin(i * 0.05) * std::cos(j * 0.03));
    return f;
  }();
  return foam;
}

void BM_FoamStep(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  FoamLayer& foam = layer();
  const unsigned rows = foam.getDensityField().nx();
  for (auto _ : state) {
    foam.beginDiffusion();
    split(rows, workers, [&](unsigned first, unsigned last) { foam.diffuseRows(kDt, kDiffusion, kDissipation, first, last); });
    foam.finishDiffusion();
    foam.beginImgTexture();
    split(kCells, workers, [&](unsigned first, unsigned last) { foam.updateImgTextureColumns(first, last); });
    foam.finishImgTexture();
    benchmark::DoNotOptimize(foam.refImgTexture().getBuffer());
    // Fresh foam each step, so that dissipation does not run the layer dry.
    foam.addDensity(rows / 2, rows / 2, 1.0);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(foam.getDensityField().size()));
}
BENCHMARK(BM_FoamStep)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step over plain arrays: values[i·n + j], a scratch copy, a byte image.
void BM_FoamStepReference(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const unsigned n = kCells + 1;
  const double spacing = 100.0 / kCells, inverse = 1.0 / spacing, min = -50.0;
  std::vector<double> values(std::size_t(n) * n), old(values.size());
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) values[std::size_t(i) * n + j] = 0.5 + 0.5 * std::sin(i * 0.05) * std::cos(j * 0.03);
  std::vector<unsigned char> image(std::size_t(kCells) * kCells * 3);
  const double k = kDt * double(kDiffusion), fade = kDt * double(kDissipation);
  for (auto _ : state) {
    std::memcpy(old.data(), values.data(), sizeof(double) * values.size());
    split(n, workers, [&](unsigned first, unsigned last) {
      vantor::sw::foam::diffuseRows(old.data(), values.data(), n, n, first, last, k, fade);
    });
    split(kCells, workers, [&](unsigned first, unsigned last) {
      for (unsigned x = first; x < last; ++x)
        for (unsigned y = 0; y < kCells; ++y) {
          const double px = min + 100.0 * (x / (kCells - 1.0));
          const double pz = min + 100.0 * (y / (kCells - 1.0));
          const unsigned i = std::min(unsigned((px - min) * inverse), n - 1);
          const unsigned j = std::min(unsigned((pz - min) * inverse), n - 1);
          const unsigned i1 = std::min(i + 1, n - 1), j1 = std::min(j + 1, n - 1);
          const double fx = px - (min + i * spacing), fz = pz - (min + j * spacing);
          const double gx = spacing - fx, gz = spacing - fz;
          const double* v = values.data();
          const double s = (gx * gz * v[std::size_t(i) * n + j] + fx * gz * v[std::size_t(i1) * n + j] +
                            gx * fz * v[std::size_t(i) * n + j1] + fx * fz * v[std::size_t(i1) * n + j1]) /
                           (spacing * spacing);
          unsigned char* p = image.data() + (std::size_t(x) * kCells + (kCells - 1 - y)) * 3;
          p[0] = p[1] = p[2] = static_cast<unsigned char>(std::clamp(s, 0.0, 1.0) * 255.0);
        }
    });
    benchmark::DoNotOptimize(image.data());
    values[std::size_t(n / 2) * n + n / 2] = 1.0;
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(values.size()));
}
BENCHMARK(BM_FoamStepReference)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Rasterisers: items are deposits (one random amount added to one node or cell) ---

enum Shape { kPoint, kBox, kCircle, kTriangle };

// Cells a shape touches on a grid (counted with the rasterisers' own tests), so that items are exact.
template <typename T, typename Test>
std::int64_t cellsTouched(const vantor::Vector2<T>& min, const vantor::Vector2<T>& size, std::uint32_t n, T grow,
                          Test touches) {
  std::int64_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j) count += touches(vantor::sw::foam::cellRect(i, j, min, size, grow)) ? 1 : 0;
  return count;
}

void BM_FoamMeshRasterizer(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  FoamLayer foam;
  foam.setDensityFieldResolution(256, 256, {{-12.8, -12.8}, {12.8, 12.8}});  // 0.1 m cells
  vantor::sw::FoamMeshRasterizer raster(foam);
  const vantor::sw::Circle<double> disc{0.05, -0.05, 1.0};
  const vantor::sw::TRIANGLE2<vantor::sw::Triang2<double>> wedge{{{-1.0, -1.0}, {1.0, -1.0}, {-1.0, 1.0}}};
  const auto& field = foam.getDensityField();
  // Every touched cell is interior here: four node deposits each.
  const std::int64_t circleDeposits =
      4 * cellsTouched(field.box().min, field.spacing(), field.nx(), 1.0001, [&](const auto& r) {
        return vantor::sw::foam::squaredDistance(r, disc.x, disc.z) < disc.radius * disc.radius;
      });
  const std::int64_t triangleDeposits =
      4 * cellsTouched(field.box().min, field.spacing(), field.nx(), 1.0001,
                       [&](const auto& r) { return vantor::sw::foam::triangleMeets(r, wedge.v, 2.220446049250313e-14); });
  std::srand(1);
  std::int64_t deposits = 0;
  for (auto _ : state) {
    switch (shape) {
      case kPoint:
        for (int i = 0; i < 1000; ++i) raster.setRandomize(i & 255, (i * 7) & 255, 0.0, 0.01);
        deposits += 1000;
        break;
      case kBox:
        for (int i = 0; i < 250; ++i) raster.rasterizeBox(i & 255, (i * 7) & 255);
        deposits += 1000;
        break;
      case kCircle:  // radius 1 m
        raster.rasterizeCircle(disc, 0.01);
        deposits += circleDeposits;
        break;
      case kTriangle:  // legs 2 m
        raster.rasterizeTriangle(wedge, 0.01);
        deposits += triangleDeposits;
        break;
    }
  }
  state.SetItemsProcessed(deposits);
}
BENCHMARK(BM_FoamMeshRasterizer)->ArgName("shape")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_FoamPlainRasterizers(benchmark::State& state) {
  const bool circle = state.range(0) != 0;
  vantor::sw::Foam foam;
  foam.refGridBox().box = {{-12.8f, -12.8f}, {12.8f, 12.8f}};
  foam.setGridResolution(256, 256);
  vantor::sw::FoamRasterizer triangles(foam);
  vantor::sw::FoamCircleRasterizer circles(foam);
  const vantor::sw::TRIANGLE2<vantor::sw::Triang2<float>> wedge{{{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}}};
  const auto& grid = foam.getGridBox();
  const std::int64_t circleDeposits = cellsTouched(grid.box.min, grid.cellSize, grid.nx, 1.0f, [](const auto& r) {
    return vantor::sw::foam::squaredDistance(r, 0.05f, -0.05f) < 1.0f;
  });
  const std::int64_t triangleDeposits = cellsTouched(grid.box.min, grid.cellSize, grid.nx, 1.0f, [&](const auto& r) {
    return vantor::sw::foam::triangleMeets(r, wedge.v, 1.1920929e-5f);
  });
  std::srand(1);
  std::int64_t deposits = 0;
  for (auto _ : state) {
    if (circle) {
      circles.rasterizeCircle({0.05f, -0.05f}, 1.0f, 0.0f, 0.01f);
      deposits += circleDeposits;
    } else {
      triangles.rasterizeTriangle(wedge, 0.01f);
      deposits += triangleDeposits;
    }
  }
  state.SetItemsProcessed(deposits);
}
BENCHMARK(BM_FoamPlainRasterizers)->ArgName("circle")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Plain reference: 1000 random amounts added to scattered cells of a 257² array, clamped.
// (No layer is cleared between iterations: the clamp keeps the work the same once values saturate.)
void BM_FoamDepositReference(benchmark::State& state) {
  std::vector<double> values(257 * 257);
  std::srand(1);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      double& v = values[std::size_t(i & 255) * 257 + ((i * 7) & 255)];
      const double amount = (std::rand() & 0x7FFF) * 3.0517578125e-5 * 0.01;
      v = std::clamp(v + amount, 0.0, 1.0);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FoamDepositReference)->Unit(benchmark::kMicrosecond);

}  // namespace
