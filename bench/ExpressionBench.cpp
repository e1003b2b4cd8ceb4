// The tool's expression wave (muParser formulas) over a grid of about 130 000
// vertices (10 m × 10 m, side 0.03 m): Integra with one compiled parser per
// worker (1 and 2 workers), beside muParser's bulk mode over the same
// vertices (arrays of x, z and t; it parallelises with OpenMP by itself) and
// a plain C++ loop of the same formula over plain arrays.
//
// Counter per_vertex: wall time per vertex of one full pass.
//
// Run short: swcore_bench --benchmark_filter=Expression --benchmark_min_time=0.2

#ifdef SWCORE_BENCH_TOOLS

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"
#include "tools/ExpressionWave.h"

namespace {

// Every pass evaluates the formula at this one time, so all three benchmarks compute the same
// values.
constexpr double kTime = 12.34;
// The plain reference writes this same arithmetic out by hand, so any change here must be made
// there too.
constexpr const char* kFormula = "A*cos(k*x - w*t) + B*sin(0.5*k*z + w*t)";
constexpr double kA = 0.3, kB = 0.1, kK = 1.7, kW = 4.08;

// Grid builds a 10 m × 10 m hexagonal mesh with 0.03 m sides once the size and polygon size are
// set, then copies each vertex's initial x and z into plain arrays for the bulk and plain
// benchmarks.
struct Grid {
  Grid() {
    surface.sw_Init(25, 1);
    surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{10.0, 10.0});
    surface.setPoligonSize(0.03);
    surface.mesh.recalculateHexaMesh();
    for (const vantor::sw::VertexSw& v : surface.mesh.vertices) {
      x.push_back(v.initPos.x);
      z.push_back(v.initPos.z);
    }
  }
  vantor::WaveSurface surface;
  std::vector<double> x, z;
};

Grid& grid() {
  // The grid is built on the first call and shared by every benchmark in this file.
  static Grid g;
  return g;
}

// kIsIterationInvariantRate multiplies n by the iteration count and divides by time, and kInvert
// turns that into seconds per vertex: 130 000 vertices in 13 ms gives 1e-7 s.
void reportPerVertex(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_vertex"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExpressionWave(benchmark::State& state) {
  Grid& g = grid();
  const int workers = static_cast<int>(state.range(0));
  swtool::ExpressionProblem problem;
  auto wave = swtool::ExpressionWave::create({kFormula, "", "", {{"A", kA}, {"B", kB}, {"k", kK}, {"w", kW}}}, problem);
  wave->setWaveSurface(&g.surface);
  // The worker count is set before updateWave runs and is reset to 1 afterwards, so later
  // benchmarks start from one worker.
  vantor::lookupWorkspace().nThreads = workers;
  wave->updateWave();
  const int n = g.surface.mesh.numVrtx;
  for (auto _ : state) {
    // Threads are started inside the timed loop, so their start-up cost is counted; worker 0 runs
    // on the calling thread.
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
      threads.emplace_back([&, i] {
        int first = 0, last = 0;
        // workerRange gives worker i its share [first, last) of the n vertices.
        vantor::workerRange(n, workers, i, first, last);
        wave->Integra(kTime, first, last);
      });
    int first = 0, last = 0;
    vantor::workerRange(n, workers, 0, first, last);
    wave->Integra(kTime, first, last);
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(wave->getCurDeform()[0].displacement.y);
  }
  vantor::lookupWorkspace().nThreads = 1;
  reportPerVertex(state, n);
}
BENCHMARK(BM_ExpressionWave)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpressionMuParserBulk(benchmark::State& state) {
  Grid& g = grid();
  const auto n = static_cast<int>(g.x.size());
  // Bulk mode reads each variable as an array, so t repeats kTime once per vertex.
  std::vector<double> t(g.x.size(), kTime);
  std::vector<double> results(g.x.size());
  // These are local copies because DefineVar binds pointers into them, and those pointers must
  // stay valid while Eval runs.
  std::vector<double> x = g.x, z = g.z;
  mu::Parser parser;
  parser.DefineVar("x", x.data());
  parser.DefineVar("z", z.data());
  parser.DefineVar("t", t.data());
  parser.DefineConst("A", kA);
  parser.DefineConst("B", kB);
  parser.DefineConst("k", kK);
  parser.DefineConst("w", kW);
  parser.SetExpr(kFormula);
  for (auto _ : state) {
    // Eval fills results with one value per vertex.
    parser.Eval(results.data(), n);
    benchmark::DoNotOptimize(results.data());
  }
  reportPerVertex(state, n);
}
BENCHMARK(BM_ExpressionMuParserBulk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpressionPlainReference(benchmark::State& state) {
  Grid& g = grid();
  const auto n = static_cast<int>(g.x.size());
  std::vector<double> results(g.x.size());
  for (auto _ : state) {
    // This loop is the same formula over the same arrays, with no parser and no worker split.
    for (int i = 0; i < n; ++i)
      results[static_cast<std::size_t>(i)] = kA * std::cos(kK * g.x[static_cast<std::size_t>(i)] - kW * kTime) +
                                             kB * std::sin(0.5 * kK * g.z[static_cast<std::size_t>(i)] + kW * kTime);
    benchmark::DoNotOptimize(results.data());
  }
  reportPerVertex(state, n);
}
BENCHMARK(BM_ExpressionPlainReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif  // SWCORE_BENCH_TOOLS
