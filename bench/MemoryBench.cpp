// Memory per vertex of the tool's measuring scene, scenes/memory-1m.json: a
// grid of 1 000 287 vertices with the default scene's three waves
// (spectrum, Gerstner, statistical ocean), built as `swcore run` builds it,
// stepped once and read into the run's frame buffers.
//
// Counters, bytes per vertex:
// - `floor_B/vertex`, the reference: the published records alone, one
//   VertexSw (216 B), its faces' FaceMeshSw (64 B each, two per vertex) and
//   one current VertexDeformation (64 B) per wave;
// - `mesh_B/vertex`: what the mesh holds of its own (vertex and face arrays,
//   the neighbour arrays and the face-sharing table, by capacity);
// - `waves_B/vertex`: the waves' deformation records, by capacity (initial
//   records only where something asked for them: none here);
// - `tool_B/vertex`: the run's own per-vertex arrays (triangles, UVs, two
//   frames of positions in flight and the last frame's normals);
// - `resident_B/vertex`: the rise of the resident set over all of it
//   (allocator overhead, the box grid and the FFT tile included);
// - `peakRSS_B/vertex`: the rise of the peak resident set (Linux).
// The whole tool's peak, with its writers, is taken from outside:
//   /usr/bin/time -f %M swcore run scenes/memory-1m.json
// (kB × 1024 / 1 000 287).
//
// Run alone: swcore_bench --benchmark_filter=Memory
#ifdef SWCORE_BENCH_TOOLS
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/MemoryMeasure.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/Wave.h"
#include "tools/SceneFile.h"
#include "tools/SceneSurface.h"

namespace {

void BM_Memory_ToolScene(benchmark::State& state) {
  std::vector<swtool::SceneError> errors;
  const std::optional<swtool::LoadedScene> loaded = swtool::loadScene(SWCORE_SOURCE_DIR "/scenes/memory-1m.json", errors);
  if (!loaded) {
    state.SkipWithError("scenes/memory-1m.json does not load");
    return;
  }
  for (auto _ : state) {
    const bool peakKnown = swbench::resetPeakRss();
    const long long before = swbench::procStatusBytes("VmRSS:");
    auto surface = std::make_unique<swtool::SceneSurface>();
    if (!surface->build(loaded->scene)) {
      state.SkipWithError(surface->error().c_str());
      return;
    }
    surface->step(1);
    // The run's buffers: two frames in flight, the last with its normals.
    std::vector<float> positions[2], normals[2];
    surface->readFrame(positions[0], normals[0], false);
    surface->readFrame(positions[1], normals[1], true);
    const long long after = swbench::procStatusBytes("VmRSS:");
    const long long peak = swbench::procStatusBytes("VmHWM:");

    const SWMalla& mesh = surface->mesh();
    const double n = mesh.numVrtx;
    const double facesPerVertex = mesh.numFaces / n;
    const auto& waves = surface->library().getAllWaves();
    std::size_t waveBytes = 0;
    for (const vantor::Wave* w : waves)
      waveBytes += std::size_t{w->getCurDeform().capacity()} * sizeof(vantor::sw::VertexDeformation);
    std::size_t toolBytes = (surface->triangles().capacity() * sizeof(std::uint32_t)) +
                            surface->uvs().capacity() * sizeof(float);
    for (int slot = 0; slot < 2; ++slot)
      toolBytes += (positions[slot].capacity() + normals[slot].capacity()) * sizeof(float);

    state.counters["vertices"] = n;
    state.counters["floor_B/vertex"] = sizeof(SWMalla::VertexSw) + facesPerVertex * sizeof(FaceMeshSw) +
                                       double(waves.size()) * sizeof(vantor::sw::VertexDeformation);
    state.counters["mesh_B/vertex"] = double(swbench::meshArrayBytes(mesh)) / n;
    state.counters["waves_B/vertex"] = double(waveBytes) / n;
    state.counters["tool_B/vertex"] = double(toolBytes) / n;
    if (before > 0 && after > 0) state.counters["resident_B/vertex"] = double(after - before) / n;
    if (peakKnown && before > 0 && peak > 0) state.counters["peakRSS_B/vertex"] = double(peak - before) / n;
    state.PauseTiming();
    surface.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Memory_ToolScene)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
