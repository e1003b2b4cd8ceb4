// A checkpoint of a surface of about one million vertices (30 m × 30 m, side
// 0.03 m: 1 155 577 vertices) with a Gerstner swell and a fractal chop,
// written and read back into the surface, each beside a plain fwrite/fread
// of the same number of bytes in the same run. Files live in the temporary
// folder, so the figures are those of the page cache, not of a disk; the
// write includes putting the file on disk (fsync), as a checkpoint must.

#ifdef SWCORE_BENCH_TOOLS

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/Checkpoint.h"
#include "tools/Scene.h"
#include "tools/SceneBodies.h"
#include "tools/SceneSurface.h"

namespace {

swtool::SceneSurface& bigSurface() {
  static const std::unique_ptr<swtool::SceneSurface> surface = [] {
    std::vector<swtool::SceneError> errors;
    const std::optional<swtool::Scene> scene = swtool::parseScene(R"({
      "surface": {"size": [30, 30], "polygonSize": 0.03, "frameRate": 25},
      "waves": [{"kind": "gerstner", "amplitude": 0.2, "wavelength": 4},
                {"kind": "fractal", "amplitude": 0.02}]})", errors);
    auto s = std::make_unique<swtool::SceneSurface>();
    if (!scene || !s->build(*scene)) std::abort();
    s->step(1);
    s->step(2);
    return s;
  }();
  return *surface;
}

swtool::SceneBodies& noBodies() {
  static swtool::SceneBodies bodies;
  return bodies;
}

std::string scratchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("swcore-bench-") + name)).string();
}

swtool::CheckpointRun benchRun() {
  swtool::CheckpointRun run;
  run.every = 2;
  run.lastFrame = 2;
  return run;
}

void BM_CheckpointWrite(benchmark::State& state) {
  swtool::SceneSurface& surface = bigSurface();
  const std::string path = scratchPath("state.swstate");
  std::string error;
  for (auto _ : state)
    if (!swtool::writeCheckpoint(path, benchRun(), 2, surface, noBodies(), error)) state.SkipWithError(error.c_str());
  state.counters["vertices"] = surface.vertexCount();
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_CheckpointWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same number of bytes from a ready buffer through one
// fwrite, put on disk the same way.
void BM_CheckpointWrite_PlainFwrite(benchmark::State& state) {
  swtool::SceneSurface& surface = bigSurface();
  const std::string sample = scratchPath("size.swstate");
  std::string error;
  swtool::writeCheckpoint(sample, benchRun(), 2, surface, noBodies(), error);
  const std::vector<unsigned char> bytes(std::filesystem::file_size(sample), 1);
  std::filesystem::remove(sample);
  const std::string path = scratchPath("plain.swstate");
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_CheckpointWrite_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read, check and put back into the surface.
void BM_CheckpointRead(benchmark::State& state) {
  swtool::SceneSurface& surface = bigSurface();
  const std::string path = scratchPath("read.swstate");
  std::string error;
  swtool::writeCheckpoint(path, benchRun(), 2, surface, noBodies(), error);
  swtool::CheckpointFile file;
  for (auto _ : state)
    if (!file.read(path, error) || !file.applyTo(surface, noBodies(), error)) state.SkipWithError(error.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_CheckpointRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckpointRead_PlainFread(benchmark::State& state) {
  swtool::SceneSurface& surface = bigSurface();
  const std::string path = scratchPath("plainread.swstate");
  std::string error;
  swtool::writeCheckpoint(path, benchRun(), 2, surface, noBodies(), error);
  std::vector<unsigned char> bytes(std::filesystem::file_size(path));
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_CheckpointRead_PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif  // SWCORE_BENCH_TOOLS
