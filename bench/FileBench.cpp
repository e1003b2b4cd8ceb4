// The library's file writers and readers on a surface of about one million
// vertices (30 m × 30 m, side 0.03 m: 1 155 577 vertices), each beside a
// plain fwrite/fread of the same number of bytes in the same run: the
// SWC cache written and read per frame, the sequence wave's whole load of a
// frame (read plus the placement back to displacements), and an LWO2 object.
// Files live in the temporary folder, so the figures are those of the page
// cache, not of a disk.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/SwcFile.h"

namespace {

constexpr double kSide = 0.03;
constexpr double kSize = 30.0;

const SWMalla& bigMesh() {
  static const std::unique_ptr<SWMalla> mesh = [] {
    auto m = std::make_unique<SWMalla>();
    m->Init(nullptr);
    m->resetToHexaMesh(kSize, kSize, kSide);
    for (SWMalla::VertexSw& v : m->vertices) v.position.y = 0.01 * v.initPos.x;
    return m;
  }();
  return *mesh;
}

std::string scratchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("swcore-bench-") + name)).string();
}

void writePlain(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void BM_SwcWrite(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::string path = scratchPath("w.swc");
  for (auto _ : state) benchmark::DoNotOptimize(vantor::SwcFile::write(mesh, path.c_str()));
  state.counters["vertices"] = mesh.numVrtx;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SwcWrite)->Unit(benchmark::kMillisecond);

// Reference: the same bytes from a ready buffer through one fwrite.
void BM_SwcWrite_PlainFwrite(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::vector<unsigned char> bytes(vantor::SwcFile::kHeaderBytes + vantor::SwcFile::kVertexBytes * mesh.vertices.size(), 1);
  const std::string path = scratchPath("p.swc");
  for (auto _ : state) writePlain(path, bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SwcWrite_PlainFwrite)->Unit(benchmark::kMillisecond);

void BM_SwcRead(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::string path = scratchPath("r.swc");
  vantor::SwcFile::write(mesh, path.c_str());
  vantor::SwcFile file;
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.read(path.c_str(), mesh.vertices.size(), mesh.numVrtxX, mesh.numVrtxZ));
    benchmark::DoNotOptimize(file.position(mesh.vertices.size() - 1));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SwcRead)->Unit(benchmark::kMillisecond);

// Reference: the same bytes into a ready buffer through one fread.
void BM_SwcRead_PlainFread(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::string path = scratchPath("q.swc");
  std::vector<unsigned char> bytes(vantor::SwcFile::kHeaderBytes + vantor::SwcFile::kVertexBytes * mesh.vertices.size(), 1);
  writePlain(path, bytes);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SwcRead_PlainFread)->Unit(benchmark::kMillisecond);

void BM_Lwo2Write(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::string path = scratchPath("w.lwo");
  for (auto _ : state) benchmark::DoNotOptimize(mesh.GrabaLWO2(path.c_str()));
  state.counters["faces"] = mesh.numFaces;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_Lwo2Write)->Unit(benchmark::kMillisecond);

// Reference: as many bytes as the LWO2 file from a ready buffer through one fwrite.
void BM_Lwo2Write_PlainFwrite(benchmark::State& state) {
  const SWMalla& mesh = bigMesh();
  const std::string probe = scratchPath("probe.lwo");
  mesh.GrabaLWO2(probe.c_str());
  const std::vector<unsigned char> bytes(std::filesystem::file_size(probe), 1);
  std::filesystem::remove(probe);
  const std::string path = scratchPath("p.lwo");
  for (auto _ : state) writePlain(path, bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_Lwo2Write_PlainFwrite)->Unit(benchmark::kMillisecond);

}  // namespace
