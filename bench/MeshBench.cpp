// Regular-grid build and per-step geometry of a surface of about one million
// vertices (30 m × 30 m, side 0.03 m: 1000 × 1155 rows, 1 155 577 vertices).
//
// Counters: `owned_B/vertex` is what the mesh itself holds (vertex, face and
// face-sharing arrays plus every neighbour array, by capacity), exact and
// allocator-independent; `peakRSS_B/vertex` is the rise of the process's
// peak resident set during one build from an empty mesh (allocator overhead
// and page rounding included; Linux, where the peak can be reset).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/MemoryMeasure.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/SWMallaGeometryPass.h"

namespace {

constexpr double kSide = 0.03;
constexpr double kSize = 30.0;

std::size_t ownedBytes(const SWMalla& mesh) {
  return sizeof(SWMalla) + swbench::meshArrayBytes(mesh);
}

std::unique_ptr<SWMalla> buildGrid() {
  auto mesh = std::make_unique<SWMalla>();
  mesh->Init(nullptr);
  mesh->resetToHexaMesh(kSize, kSize, kSide);
  return mesh;
}

// Build from an empty mesh: vertices, faces, neighbour and face-sharing
// tables, normals, up directions and both boxes (the whole first update).
void BM_RegularGridBuild(benchmark::State& state) {
  // One measured build for the memory counters, outside the timed loop.
  const bool peakKnown = swbench::resetPeakRss();
  const long long rssBefore = swbench::procStatusBytes("VmRSS:");
  auto probe = buildGrid();
  const long long peakAfter = swbench::procStatusBytes("VmHWM:");
  const double vertices = probe->numVrtx;
  state.counters["vertices"] = vertices;
  state.counters["owned_B/vertex"] = static_cast<double>(ownedBytes(*probe)) / vertices;
  if (peakKnown && rssBefore > 0 && peakAfter > 0)
    state.counters["peakRSS_B/vertex"] = static_cast<double>(peakAfter - rssBefore) / vertices;
  probe.reset();

  for (auto _ : state) {
    auto mesh = buildGrid();
    benchmark::DoNotOptimize(mesh->vertices.data());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vertices));
}
BENCHMARK(BM_RegularGridBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rebuild of an existing grid of the same size (storage is reused; the
// neighbour arrays are made anew, as every vertex starts as a new record).
void BM_RegularGridRebuild(benchmark::State& state) {
  auto mesh = buildGrid();
  for (auto _ : state) {
    mesh->resetMesh();
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * mesh->numVrtx);
}
BENCHMARK(BM_RegularGridRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// What every step recomputes after the sum: face normals, vertex normals, up
// directions and the bounding box.
void BM_NormalsAndBoundingBox(benchmark::State& state) {
  auto mesh = buildGrid();
  for (auto _ : state) {
    mesh->refFlags().set(SWMalla::FACE_NORMALS_INVALID | SWMalla::BBOX_INVALID);
    mesh->calculateFaceNormals();
    mesh->calculateVertexNormals();
    mesh->calculateVertexUpDir();
    mesh->CalculateBBox();
    benchmark::DoNotOptimize(mesh->bbox);
  }
  state.SetItemsProcessed(state.iterations() * mesh->numVrtx);
}
BENCHMARK(BM_NormalsAndBoundingBox)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same geometry as the step computes it with one worker: a face pass,
// then one vertex pass gathering normal sums from the face-sharing table
// (the multi-worker figures are BM_Step's).
void BM_NormalsAndBoundingBoxGathered(benchmark::State& state) {
  auto mesh = buildGrid();
  for (auto _ : state) {
    mesh->refFlags().set(SWMalla::NORMALS_INVALID | SWMalla::BBOX_INVALID);
    vantor::GeometryPass pass;
    if (!vantor::prepareGeometryPass(*mesh, 1, pass)) {
      state.SkipWithError("the grid was refused");
      break;
    }
    vantor::faceNormalsRange(*mesh, 0, mesh->numFaces);
    vantor::vertexGeometryRange(*mesh, 0, mesh->numVrtx, pass.toLocal, pass.results[0]);
    if (!vantor::finishGeometryPass(*mesh, pass)) {
      state.SkipWithError("the face-sharing table did not match");
      break;
    }
    benchmark::DoNotOptimize(mesh->bbox);
  }
  state.SetItemsProcessed(state.iterations() * mesh->numVrtx);
}
BENCHMARK(BM_NormalsAndBoundingBoxGathered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
