// Ripples and point location on about one million vertices (30 m × 30 m,
// side 0.03 m: 1 155 577 grid vertices; the custom mesh is a 1075 × 1075
// square lattice of the same extent, 1 155 625 vertices).
//
// - Springs `CalculateAccels` + `Integra` per vertex, 1 and 2 workers (the
//   vertex range split as the step splits it; the mesh's compact vertex
//   tables and the wave's working arrays checked before each step, as the
//   step checks them), beside a minimal stencil over
//   plain arrays: heights, velocities, accelerations, κ per vertex and the
//   neighbour indices in one flat table, the same arithmetic in the same order.
// - Nearest vertex and face holding a point, per call, on the grid and on
//   the custom mesh; `getFaceForProyPnt` through its face grid beside the
//   scan over every face, and the face grid's build.
// - `resetVoxelization` of the custom mesh.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/SpringsWave.h"

using vantor::Vector3;

namespace {

constexpr double kSide = 0.03;
constexpr double kSize = 30.0;
constexpr int kLattice = 1075;  // custom mesh: 1075² vertices 30/1074 m apart

struct SpringsScene {
  SpringsScene() {
    surface.sw_Init(25, 1);
    surface.setSurface_IDC_SW_SIZE({kSize, kSize});
    surface.setPoligonSize(kSide);
    surface.mesh.recalculateHexaMesh();
    wave = new vantor::SpringsWave();
    wave->setNameId("S");
    surface.addWave(wave);
    surface.dt = 0.04;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> height(-0.01, 0.01);
    for (auto& r : wave->refCurDeform()) r.displacement.y = height(random);
    // What the step does before its passes when the mesh or the records changed.
    surface.mesh.refreshVertexTables();
    wave->refreshVerticalState();
  }
  ~SpringsScene() { surface.sw_Destroy(); }
  vantor::WaveSurface surface;
  vantor::SpringsWave* wave = nullptr;
};

SpringsScene& springsScene() {
  static SpringsScene scene;
  return scene;
}

// Runs `work(first, last)` over `workers` ranges as the step splits them.
template <typename Work>
void overRanges(int n, int workers, Work&& work) {
  if (workers == 1) {
    work(0, n);
    return;
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    const int first = static_cast<int>(std::int64_t{n} * i / workers);
    const int last = static_cast<int>(std::int64_t{n} * (i + 1) / workers);
    threads.emplace_back([&work, first, last] { work(first, last); });
  }
  for (auto& t : threads) t.join();
}

void BM_SpringsAccelsAndIntegra(benchmark::State& state) {
  SpringsScene& scene = springsScene();
  const int n = scene.surface.mesh.numVrtx;
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // As the step: the tables and working arrays are checked (and here found current) before the passes.
    scene.surface.mesh.refreshVertexTables();
    scene.wave->refreshVerticalState();
    overRanges(n, workers, [&](int first, int last) { scene.wave->CalculateAccels(first, last); });
    overRanges(n, workers, [&](int first, int last) { scene.wave->Integra(0.0, first, last); });
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns/vertex"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpringsAccelsAndIntegra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same passes as a host runs them without the step's preparation: on
// the deformation records themselves (as every step did before the working arrays).
void BM_SpringsAccelsAndIntegraOnRecords(benchmark::State& state) {
  SpringsScene& scene = springsScene();
  const int n = scene.surface.mesh.numVrtx;
  const int workers = static_cast<int>(state.range(0));
  scene.surface.mesh.refreshVertexTables();
  scene.wave->recordsChanged();  // the working arrays no longer hold the records
  for (auto _ : state) {
    overRanges(n, workers, [&](int first, int last) { scene.wave->CalculateAccels(first, last); });
    overRanges(n, workers, [&](int first, int last) { scene.wave->Integra(0.0, first, last); });
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns/vertex"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpringsAccelsAndIntegraOnRecords)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two passes over plain arrays: the reference the kind is measured against.
struct PlainStencil {
  std::vector<double> y, vy, a, kappa;
  std::vector<std::uint32_t> start, neighbour;
  std::vector<unsigned char> free;
};

PlainStencil& plainStencil() {
  static PlainStencil p = [] {
    SpringsScene& scene = springsScene();
    const SWMalla& mesh = scene.surface.mesh;
    PlainStencil out;
    const auto n = static_cast<std::size_t>(mesh.numVrtx);
    out.y.resize(n);
    out.vy.assign(n, 0.0);
    out.a.assign(n, 0.0);
    out.kappa.resize(n);
    out.free.assign(n, 1);
    out.start.push_back(0);
    for (std::size_t v = 0; v < n; ++v) {
      out.y[v] = scene.wave->getCurDeform()[static_cast<std::uint32_t>(v)].displacement.y;
      out.kappa[v] = mesh.vertices[static_cast<std::uint32_t>(v)].depthFactor * scene.wave->getSpringK();
      for (const auto* nb : mesh.vertices[static_cast<std::uint32_t>(v)].neighbors) out.neighbour.push_back(nb->index);
      out.start.push_back(static_cast<std::uint32_t>(out.neighbour.size()));
    }
    return out;
  }();
  return p;
}

void BM_SpringsPlainArrayReference(benchmark::State& state) {
  PlainStencil& p = plainStencil();
  const int n = static_cast<int>(p.y.size());
  const int workers = static_cast<int>(state.range(0));
  const double dt = 0.04, damping = 0.1, held = 0.0, halfSide = kSide * 0.5;
  for (auto _ : state) {
    overRanges(n, workers, [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        const double y = p.y[i], vy = p.vy[i], k = p.kappa[i];
        const double dF = vy * damping, dS = vy * held;
        double a = 0.0;
        for (std::uint32_t j = p.start[i]; j < p.start[i + 1]; ++j) {
          const std::uint32_t nb = p.neighbour[j];
          a += (p.y[nb] - y) * k - (p.free[nb] ? dF : dS);
        }
        p.a[i] = a;
        p.vy[i] = vy + dt * a;
      }
    });
    overRanges(n, workers, [&](int first, int last) {
      for (int i = first; i < last; ++i) {
        double step = p.vy[i] * dt;
        if (step > halfSide) step = halfSide;
        if (step < -halfSide) step = -halfSide;
        p.y[i] += step;
      }
    });
    benchmark::DoNotOptimize(p.y.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns/vertex"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpringsPlainArrayReference)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Point location ----------------------------------------------------------------------------

struct CustomScene {
  CustomScene() {
    auto& server = vantor::VT_ArrayServer::instance();
    const std::uint32_t vertexCount = kLattice * kLattice;
    const std::uint32_t faceCount = 2 * (kLattice - 1) * (kLattice - 1);
    vertices = server.create(sizeof(vantor::drovic::Vertex), vertexCount);
    faces = server.create(sizeof(vantor::drovic::Face), faceCount);
    auto* v = server.data<vantor::drovic::Vertex>(vertices);
    const float spacing = static_cast<float>(kSize / (kLattice - 1));
    for (int r = 0; r < kLattice; ++r)
      for (int c = 0; c < kLattice; ++c) {
        auto& p = v[r * kLattice + c];
        p.position[0] = -15.0f + c * spacing;
        p.position[1] = 0.0f;
        p.position[2] = -15.0f + r * spacing;
      }
    auto* f = server.data<vantor::drovic::Face>(faces);
    for (int r = 0; r + 1 < kLattice; ++r)
      for (int c = 0; c + 1 < kLattice; ++c) {
        const std::int32_t a = r * kLattice + c;
        *f++ = faceOf(a, a + 1, a + kLattice);
        *f++ = faceOf(a + 1, a + kLattice + 1, a + kLattice);
      }
    mesh.Init(nullptr);
    mesh.refMeshType() = SWMalla::MESH_CUSTOM;
    mesh.resetCustomMesh(vertices, faces);
    mesh.resetMeshCustomConnectivity();
    mesh.recalculateHexaMesh();
  }
  static vantor::drovic::Face faceOf(std::int32_t a, std::int32_t b, std::int32_t c) {
    vantor::drovic::Face face{};
    face.index[0] = a;
    face.index[1] = b;
    face.index[2] = c;
    return face;
  }
  vantor::ArrayHandle vertices, faces;
  SWMalla mesh;
};

CustomScene& customScene() {
  static CustomScene scene;
  return scene;
}

SWMalla& gridMesh() {
  static SWMalla* mesh = [] {
    auto* m = new SWMalla();
    m->Init(nullptr);
    m->resetToHexaMesh(kSize, kSize, kSide);
    m->recalculateHexaMesh();
    return m;
  }();
  return *mesh;
}

std::vector<Vector3<double>> queryPoints() {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> across(-14.0, 14.0);
  std::vector<Vector3<double>> out(4096);
  for (auto& p : out) p = {across(random), across(random) * 0.01, across(random)};
  return out;
}

SWMalla& meshOf(const benchmark::State& state) { return state.range(0) == 0 ? gridMesh() : customScene().mesh; }

void BM_NearestVertex(benchmark::State& state) {
  const SWMalla& mesh = meshOf(state);
  const auto points = queryPoints();
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mesh.GetNearestPoint(points[k++ & 4095]));
  state.SetLabel(state.range(0) == 0 ? "grid" : "custom");
}
BENCHMARK(BM_NearestVertex)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_FaceContainingPoint(benchmark::State& state) {
  const SWMalla& mesh = meshOf(state);
  const auto points = queryPoints();
  std::size_t k = 0;
  FaceMeshSw face;
  for (auto _ : state) benchmark::DoNotOptimize(mesh.getFaceContainingPoint(points[k++ & 4095], face));
  state.SetLabel(state.range(0) == 0 ? "grid" : "custom");
}
BENCHMARK(BM_FaceContainingPoint)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The face under a point: through the face grid (built once per box-grid
// rebuild; here built before timing), beside the scan over every face that
// gives the same answers.
void BM_FaceForProjectedPoint(benchmark::State& state) {
  const SWMalla& mesh = meshOf(state);
  const auto points = queryPoints();
  std::size_t k = 0;
  FaceMeshSw face;
  mesh.getFaceForProyPnt(points[0], face);  // lays the face grid
  for (auto _ : state) benchmark::DoNotOptimize(mesh.getFaceForProyPnt(points[k++ & 4095], face));
  state.SetLabel(state.range(0) == 0 ? "grid, face grid" : "custom, face grid");
}
BENCHMARK(BM_FaceForProjectedPoint)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_FaceForProjectedPointScan(benchmark::State& state) {
  const SWMalla& mesh = meshOf(state);
  const auto points = queryPoints();
  std::size_t k = 0;
  FaceMeshSw face;
  for (auto _ : state) benchmark::DoNotOptimize(mesh.getFaceForProyPntScan(points[k++ & 4095], face));
  state.SetLabel(state.range(0) == 0 ? "grid, scans every face" : "custom, scans every face");
}
BENCHMARK(BM_FaceForProjectedPointScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Laying the face grid anew (what the first query after each box-grid
// rebuild pays), per face.
void BM_FaceGridBuild(benchmark::State& state) {
  const SWMalla& mesh = meshOf(state);
  const Vector3<double> p{0.1, 0.0, 0.2};
  FaceMeshSw face;
  for (auto _ : state) {
    mesh.faceGrid.invalidate();
    benchmark::DoNotOptimize(mesh.getFaceForProyPnt(p, face));
  }
  state.counters["cells"] = static_cast<double>(mesh.faceGrid.columns()) * mesh.faceGrid.rows();
  state.counters["entries/face"] = static_cast<double>(mesh.faceGrid.listedEntries()) / mesh.numFaces;
  state.counters["ns/face"] = benchmark::Counter(static_cast<double>(mesh.numFaces),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) == 0 ? "grid" : "custom");
}
BENCHMARK(BM_FaceGridBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResetVoxelization(benchmark::State& state) {
  SWMalla& mesh = customScene().mesh;
  for (auto _ : state) {
    mesh.refFlags().set(SWMalla::VOXELS_INVALID);
    mesh.resetVoxelization();
  }
  state.counters["cells"] = mesh.vrtxBoxes.getCellCount();
  state.counters["ns/vertex"] = benchmark::Counter(static_cast<double>(mesh.numVrtx),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResetVoxelization)->Unit(benchmark::kMillisecond);

}  // namespace

