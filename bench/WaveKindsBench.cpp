// Integra of the closed-form wave kinds over a grid of about 1.16 million
// vertices (30 m × 30 m, side 0.03 m), with 1 and 2 workers, each beside a
// reference loop written only for this benchmark: the same formula over
// plain arrays (positions as three double arrays, results as double arrays),
// so the difference is what the wave's records and vertex layout cost.
//
// Counter per_vertex: wall time per vertex of one full pass.
//
// Run short: swcore_bench --benchmark_filter=WaveKinds --benchmark_min_time=0.2s

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "swcore/host/DameRandom.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/GradientNoise.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/WaveKernels.h"

namespace {

using vantor::Vector3;

constexpr double kTime = 12.34;
constexpr double kStep = 0.04;

// Runs body(first, last) over the vertex partition of the step on `workers`
// threads (the calling thread takes the last range).
template <typename Body>
void runPartitioned(int n, int workers, const Body& body) {
  std::vector<std::thread> threads;
  for (int i = 0; i + 1 < workers; ++i) {
    const int first = static_cast<int>(std::int64_t{n} * i / workers);
    const int last = static_cast<int>(std::int64_t{n} * (i + 1) / workers);
    threads.emplace_back([&body, first, last] { body(first, last); });
  }
  body(static_cast<int>(std::int64_t{n} * (workers - 1) / workers), n);
  for (std::thread& t : threads) t.join();
}

void reportPerVertex(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
  // Seconds per vertex of one full pass (printed with an SI prefix: 25n = 25 ns).
  state.counters["per_vertex"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One surface for all benchmarks: building the grid takes longer than a pass.
struct BenchScene {
  vantor::WaveSurface surface;
  std::vector<double> x, y, z;        // current positions (the spectrum reads these)
  std::vector<double> restX, restZ;   // rest positions
  std::vector<double> outA, outB, outC;

  BenchScene() {
    surface.sw_Init(25, 1);
    surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{30.0, 30.0});
    surface.setPoligonSize(0.03);
    SWMalla& mesh = surface.mesh;
    mesh.recalculateHexaMesh();
    const int n = mesh.numVrtx;
    x.resize(n), y.resize(n), z.resize(n), restX.resize(n), restZ.resize(n);
    outA.assign(n, 0.0), outB.assign(n, 0.0), outC.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      x[i] = mesh.vertices[i].position.x;
      y[i] = mesh.vertices[i].position.y;
      z[i] = mesh.vertices[i].position.z;
      restX[i] = mesh.vertices[i].initPos.x;
      restZ[i] = mesh.vertices[i].initPos.z;
    }
    surface.time = kTime;
    surface.dt = kStep;
  }
  int size() const { return surface.mesh.numVrtx; }
};

BenchScene& scene() {
  static BenchScene instance;
  return instance;
}

template <typename Kind>
std::unique_ptr<Kind> boundWave() {
  auto wave = std::make_unique<Kind>();
  wave->setWaveSurface(&scene().surface);
  return wave;
}

// --- Spectrum ---------------------------------------------------------------------

void BM_WaveKinds_SpectrumIntegra(benchmark::State& state) {
  vantor::SeedDameRandom(1);
  auto wave = boundWave<vantor::SpectrumWave>();
  wave->setAngle(25.0f);
  const int n = scene().size();
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) { wave->Integra(kTime, first, last); });
    benchmark::DoNotOptimize(wave->getCurDeform().data());
  }
  reportPerVertex(state, n);
}

// The rewritten formula (trains folded with the rotation; one cosine per
// train and vertex) over plain arrays, with the cosines of a vertex's trains
// from the same block polynomial as the wave's.
void BM_WaveKinds_SpectrumReference(benchmark::State& state) {
  vantor::SeedDameRandom(1);
  const Espectro spectrum(10, 0.01f, 1.0f);
  BenchScene& s = scene();
  const int n = s.size();
  const float radians = 25.0f * 0.017453292f;
  vantor::SpectrumTerm terms[10];
  vantor::makeSpectrumTerms(spectrum, std::cos(radians), std::sin(radians), false, kTime, 0, 10, terms);
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      double phase[10], q[10];
      for (int i = first; i < last; ++i) {
        for (int k = 0; k < 10; ++k) phase[k] = terms[k].kx * s.x[i] + terms[k].kz * s.z[i] + terms[k].phase0;
        vantor::cosBlock(phase, 10, q);
        double h = 0.0;
        for (int k = 0; k < 10; ++k) h -= terms[k].amplitude * q[k];
        s.outA[i] = h;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// The same with the C library's cosine: what the block polynomial saves.
void BM_WaveKinds_SpectrumReferenceLibm(benchmark::State& state) {
  vantor::SeedDameRandom(1);
  const Espectro spectrum(10, 0.01f, 1.0f);
  BenchScene& s = scene();
  const int n = s.size();
  const float radians = 25.0f * 0.017453292f;
  vantor::SpectrumTerm terms[10];
  vantor::makeSpectrumTerms(spectrum, std::cos(radians), std::sin(radians), false, kTime, 0, 10, terms);
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        double h = 0.0;
        for (const vantor::SpectrumTerm& t : terms) h -= t.amplitude * std::cos(t.kx * s.x[i] + t.kz * s.z[i] + t.phase0);
        s.outA[i] = h;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// The three-step formula with atan2, sin and sqrt per train and vertex, for
// what the rewrite saves.
void BM_WaveKinds_SpectrumReferenceAtan2(benchmark::State& state) {
  vantor::SeedDameRandom(1);
  const Espectro spectrum(10, 0.01f, 1.0f);
  BenchScene& s = scene();
  const int n = s.size();
  const float radians = 25.0f * 0.017453292f;
  const double c = std::cos(radians), sn = std::sin(radians);
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const double px = c * s.x[i] - sn * s.z[i], pz = sn * s.x[i] + c * s.z[i];
        double h = 0.0;
        for (int k = 0; k < 10; ++k) {
          const double d = std::sin(std::atan2(pz, px) - double{spectrum.getDirections()[k]}) * std::sqrt(pz * pz + px * px);
          h -= double{spectrum.getAmplitudes()[k]} *
               std::cos(double{spectrum.getWaveNumbers()[k]} * d - double{spectrum.getOmegas()[k]} * kTime +
                        double{spectrum.getPhases()[k]});
        }
        s.outA[i] = h;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// --- Gerstner ---------------------------------------------------------------------

void BM_WaveKinds_GerstnerIntegra(benchmark::State& state) {
  auto wave = boundWave<vantor::GerstnerWave>();
  const int n = scene().size();
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) { wave->Integra(kTime, first, last); });
    benchmark::DoNotOptimize(wave->getCurDeform().data());
  }
  reportPerVertex(state, n);
}

// The wave's formula over plain arrays, with the sines and cosines of a
// chunk of phases from the same block polynomial as the wave's.
void BM_WaveKinds_GerstnerReference(benchmark::State& state) {
  BenchScene& s = scene();
  const int n = s.size();
  const vantor::GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, kTime);
  const double kx = train.waveVector.x, kz = train.waveVector.z, a = train.amplitude;
  const double ax = -train.direction.x * a, az = -train.direction.z * a;
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      constexpr int kChunk = 64;
      double p[kChunk], sp[kChunk], cp[kChunk];
      for (int chunk = first; chunk < last; chunk += kChunk) {
        const int count = std::min(kChunk, last - chunk);
        for (int j = 0; j < count; ++j) p[j] = kx * s.restX[chunk + j] + kz * s.restZ[chunk + j] - train.phaseShift;
        vantor::sinCosBlock(p, count, sp, cp);
        for (int j = 0; j < count; ++j) {
          s.outA[chunk + j] = ax * sp[j];
          s.outB[chunk + j] = a * cp[j];
          s.outC[chunk + j] = az * sp[j];
        }
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// The same with the C library's sine and cosine: what the block polynomial saves.
void BM_WaveKinds_GerstnerReferenceLibm(benchmark::State& state) {
  BenchScene& s = scene();
  const int n = s.size();
  const vantor::GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, kTime);
  const double kx = train.waveVector.x, kz = train.waveVector.z, a = train.amplitude;
  const double ax = -train.direction.x * a, az = -train.direction.z * a;
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const double p = kx * s.restX[i] + kz * s.restZ[i] - train.phaseShift;
        const double sp = std::sin(p), cp = std::cos(p);
        s.outA[i] = ax * sp;
        s.outB[i] = a * cp;
        s.outC[i] = az * sp;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// --- Fractal ----------------------------------------------------------------------

void BM_WaveKinds_FractalIntegra(benchmark::State& state) {
  auto wave = boundWave<vantor::FractalWave>();
  const int n = scene().size();
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) { wave->Integra(kTime, first, last); });
    benchmark::DoNotOptimize(wave->getCurDeform().data());
  }
  reportPerVertex(state, n);
}

// The same sum of octaves at the wave's default parameters, read at run time
// (rotation, scales, octave count, weights and factors), with the velocity,
// over plain arrays, calling the three-coordinate noise directly.
void BM_WaveKinds_FractalReference(benchmark::State& state) {
  BenchScene& s = scene();
  const int n = s.size();
  const vantor::GradientNoiseTable& table = vantor::gradientNoiseTable();
  struct Parameters {
    double c = 1.0, sn = 0.0, scaleX = 1.0, scaleZ = 1.0, lacunarity = 2.0;
    double offsetX = 1.0 * kTime, offsetY = 1.0 * kTime, offsetZ = 0.0;
    int octaves = 4;
    double weights[4] = {1.0, std::pow(2.0, -1.5), std::pow(4.0, -1.5), std::pow(8.0, -1.5)};
    double factors[4] = {0.5, 0.5, 0.5, 1.0};
  } p;
  benchmark::DoNotOptimize(&p);
  const double invDt = 1.0 / kStep;
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const double x0 = s.restX[i], z0 = s.restZ[i];
        double u = (p.c * x0 - p.sn * z0 + 55.0) * 0.2 * p.scaleX;
        double v = 0.0;
        double w = (p.c * z0 + p.sn * x0 + 55.0) * 0.2 * p.scaleZ;
        double h = 0.0;
        for (int k = 0; k < p.octaves; ++k) {
          h += vantor::gradientNoise(table, u + p.offsetX, v + p.offsetY, w + p.offsetZ) * p.weights[k] * p.factors[k];
          u *= p.lacunarity;
          v *= p.lacunarity;
          w *= p.lacunarity;
        }
        s.outB[i] = (h - s.outA[i]) * invDt;
        s.outA[i] = h;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// Diagnostic, not a reference: the Gerstner formula one vertex at a time,
// reading the rest positions straight from the mesh's vertex records (216
// bytes each) between library calls: what the wave's blocked loop saves.
void BM_WaveKinds_GerstnerFromVertexRecords(benchmark::State& state) {
  BenchScene& s = scene();
  const int n = s.size();
  const vantor::sw::VertexSw* vertices = s.surface.mesh.vertices.data();
  const vantor::GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, kTime);
  for (auto _ : state) {
    runPartitioned(n, static_cast<int>(state.range(0)), [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const Vector3<double> d = vantor::gerstnerDisplacement(train, vertices[i].initPos);
        s.outA[i] = d.x;
        s.outB[i] = d.y;
        s.outC[i] = d.z;
      }
    });
    benchmark::DoNotOptimize(s.outA.data());
  }
  reportPerVertex(state, n);
}

// --- Memory -----------------------------------------------------------------------

// Resident bytes of the process ("VmRSS:" of /proc/self/status); -1 where unknown.
long long residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

// What one wave of each kind adds per vertex once bound to the scene's mesh
// and stepped once: `records_B/vertex` its deformation records (by capacity:
// the current ones; the initial ones are allocated only when an initial
// state is captured or asked for, which a stepped wave has not done),
// `resident_B/vertex` the rise of the resident set (records plus whatever
// else the kind keeps per vertex, with allocator overhead), and
// `withInitial_B/vertex` the records once the initial ones are asked for.
// Not timed: one iteration.
template <typename Kind>
void BM_WaveKinds_Memory(benchmark::State& state) {
  BenchScene& s = scene();
  const int n = s.size();
  long long rise = -1;
  std::size_t records = 0;
  std::size_t withInitial = 0;
  for (auto _ : state) {
    const long long before = residentBytes();
    auto wave = std::make_unique<Kind>();
    wave->setWaveSurface(&s.surface);
    wave->preIntegra(kTime);
    wave->Integra(kTime, 0, n);
    const long long after = residentBytes();
    if (before >= 0 && after >= 0) rise = after - before;
    records = std::size_t{wave->getCurDeform().capacity()} * sizeof(vantor::sw::VertexDeformation);
    withInitial = records + std::size_t{wave->getInitDeform().capacity()} * sizeof(vantor::sw::VertexDeformation);
  }
  state.counters["records_B/vertex"] = double(records) / n;
  state.counters["resident_B/vertex"] = double(rise) / n;
  state.counters["withInitial_B/vertex"] = double(withInitial) / n;
}

}  // namespace

BENCHMARK(BM_WaveKinds_SpectrumIntegra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_SpectrumReference)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_SpectrumReferenceLibm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_SpectrumReferenceAtan2)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_GerstnerIntegra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_GerstnerReference)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_GerstnerReferenceLibm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_GerstnerFromVertexRecords)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_FractalIntegra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_FractalReference)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveKinds_Memory<vantor::SpectrumWave>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveKinds_Memory<vantor::GerstnerWave>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveKinds_Memory<vantor::FractalWave>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveKinds_Memory<vantor::DVStatisticalOceanWave>)->Iterations(1)->Unit(benchmark::kMillisecond);
