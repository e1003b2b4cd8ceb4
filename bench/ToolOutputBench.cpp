// The swcore tool's per-frame writers on a one-million-vertex grid, beside
// the plain reference: the same number of bytes written from memory through
// the same atomic file (what the disk and page cache take). Bytes per second
// are the file's bytes.

#ifdef SWCORE_BENCH_TOOLS

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/AtomicFile.h"
#include "tools/FloatText.h"
#include "tools/ObjWriter.h"
#include "tools/PlyWriter.h"

namespace {

// A 1000 x 1000 grid over 100 m with metre-scale waves: positions, normals
// and UVs as the tool writes them, two triangles per cell.
struct GridFrame {
  static constexpr std::uint32_t kSide = 1000;
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint32_t> triangles;
  GridFrame() {
    for (std::uint32_t j = 0; j < kSide; ++j) {
      for (std::uint32_t i = 0; i < kSide; ++i) {
        const float x = 0.1f * float(i), z = 0.1f * float(j);
        positions.insert(positions.end(), {x, 0.3f * std::sin(0.7f * x + 0.3f * z), z});
        const float nx = -0.21f * std::cos(0.7f * x + 0.3f * z), nz = -0.09f * std::cos(0.7f * x + 0.3f * z);
        const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
        normals.insert(normals.end(), {nx / length, 1.0f / length, nz / length});
        uvs.insert(uvs.end(), {float(i) / float(kSide - 1), float(j) / float(kSide - 1)});
      }
    }
    for (std::uint32_t j = 0; j + 1 < kSide; ++j) {
      for (std::uint32_t i = 0; i + 1 < kSide; ++i) {
        const std::uint32_t a = j * kSide + i;
        triangles.insert(triangles.end(), {a, a + kSide + 1, a + 1, a, a + kSide, a + kSide + 1});
      }
    }
  }
  swtool::MeshArrays view() const { return {positions, normals, uvs, triangles}; }
};

const GridFrame& frame() {
  static const GridFrame grid;
  return grid;
}

std::string benchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("swcore-bench-") + name)).string();
}

void reportFile(benchmark::State& state, const std::string& path) {
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB"] = double(bytes) / 1e6;
  std::filesystem::remove(path);
}

void BM_ObjFrame(benchmark::State& state) {
  const std::string path = benchPath("frame.obj");
  swtool::ObjWriter writer;
  for (auto _ : state) benchmark::DoNotOptimize(writer.write(path, frame().view(), "bench", "surface"));
  reportFile(state, path);
}
BENCHMARK(BM_ObjFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the tool's OBJ output writes frames: UV and face lines formatted once.
void BM_ObjFrameFixedText(benchmark::State& state) {
  const std::string path = benchPath("fixed.obj");
  const swtool::ObjWriter::FixedText fixed = swtool::ObjWriter::formatFixed(frame().uvs, frame().triangles, true);
  swtool::ObjWriter writer;
  for (auto _ : state) benchmark::DoNotOptimize(writer.write(path, frame().view(), "bench", "surface", &fixed));
  reportFile(state, path);
}
BENCHMARK(BM_ObjFrameFixedText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlyFrame(benchmark::State& state) {
  const std::string path = benchPath("frame.ply");
  swtool::PlyWriter writer;
  for (auto _ : state) benchmark::DoNotOptimize(writer.write(path, frame().view(), "bench"));
  reportFile(state, path);
}
BENCHMARK(BM_PlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlyFrameFixedFaces(benchmark::State& state) {
  const std::string path = benchPath("fixed.ply");
  const std::vector<unsigned char> faces = swtool::PlyWriter::encodeFaces(frame().triangles);
  swtool::PlyWriter writer;
  for (auto _ : state) benchmark::DoNotOptimize(writer.write(path, frame().view(), "bench", &faces));
  reportFile(state, path);
}
BENCHMARK(BM_PlyFrameFixedFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

// The OBJ text's numbers: a frame's positions and normals (6 M floats) as
// shortest text into memory, by the tool's formatter and, as the reference,
// by std::to_chars, which gives the same bytes. Items are floats.
template <class Format>
void formatFrameFloats(benchmark::State& state, Format format) {
  std::vector<char> text(2 * swtool::kShortestFloatRoom);
  std::size_t floats = 0;
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::vector<float>* values : {&frame().positions, &frame().normals}) {
      for (const float v : *values) {
        // The same small window for every number: the cost measured is the
        // formatting, not the memory the text fills.
        char* const end = format(text.data(), v);
        bytes += static_cast<std::size_t>(end - text.data());
      }
      floats += values->size();
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(floats));
}

void BM_FloatTextShortest(benchmark::State& state) {
  formatFrameFloats(state, [](char* out, float v) { return swtool::writeShortestFloat(out, v); });
}
BENCHMARK(BM_FloatTextShortest)->Unit(benchmark::kMillisecond);

void BM_FloatTextToCharsReference(benchmark::State& state) {
  formatFrameFloats(state, [](char* out, float v) {
    return std::to_chars(out, out + swtool::kShortestFloatRoom, v).ptr;
  });
}
BENCHMARK(BM_FloatTextToCharsReference)->Unit(benchmark::kMillisecond);

// Reference: an OBJ frame's bytes (state.range(0) MB) written from memory.
void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
  const std::string path = benchPath("plain.bin");
  const std::vector<char> bytes(static_cast<std::size_t>(state.range(0)) * 1000000, 'x');
  for (auto _ : state) {
    swtool::AtomicFile file;
    file.open(path);
    file.append(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(file.commit());
  }
  reportFile(state, path);
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Arg(160)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif  // SWCORE_BENCH_TOOLS
