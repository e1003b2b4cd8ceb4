/*
 * Builds the report of `swcore info` and the cost estimates behind it, all without running the
 * scene. estimateCost sizes the grid with gridSizeOf. It then adds per-vertex and per-face byte
 * costs for the library's mesh, for each wave and for the tool's buffers, plus each wave kind's
 * own extra and each enabled output's disk size. describeScene prints the settings line by line,
 * with each wave's parameters wrapped near 100 columns, followed by the sea estimate, the bodies,
 * and the memory and disk totals. The helpers in the anonymous namespace turn numbers into the
 * short texts the report uses.
 */
#include "tools/SceneInfo.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "swcore/mesh/FaceMeshSw.h"
#include "swcore/mesh/VertexSw.h"
#include "tools/BodyInfo.h"
#include "tools/OutputFormats.h"
#include "tools/SeaEstimate.h"

namespace swtool {

namespace {

// Per-vertex costs the library's headers do not give by sizeof: a grid vertex
// keeps up to six neighbours (a pointer and a distance each) and the faces
// around it; every wave keeps its current deformation record of seven
// doubles and a table pointer per vertex (the initial records are held only
// once an initial state is captured, which a run does not do).
constexpr std::uint64_t kNeighbourBytesPerVertex = 6 * (8 + 8) + 6 * 4 + 64;
// Seven 8-byte doubles (56 bytes) plus one 8-byte table pointer give these 64 bytes.
constexpr std::uint64_t kWaveBytesPerVertex = 64;
// The tool's buffers per vertex as floats: the positions of two frames in
// flight, one frame's normals and the UVs; per face three indices.
constexpr std::uint64_t kToolBytesPerVertex = (3 + 3 + 3 + 2) * 4;
// The tool's share above is (3 + 3 + 3 + 2) × 4 = 44 bytes per vertex; each face adds three 4-byte
// indices, 12 bytes.
constexpr std::uint64_t kToolBytesPerFace = 3 * 4;
// std::to_chars with no format gives the shortest text that reads back as the same double (0.1 →
// "0.1", 5 → "5") and writes no terminator, so the string is built from the range it reports.
std::string number(double v) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), v);
  return std::string(digits, result.ptr);
}


// One parameter's value as `swcore info` shows it.
std::string valueText(const ParamValues& values, const ParamInfo& param) {
  // A parameter that has a defaultText and that the scene did not set shows that text instead of
  // its stored value.
  if (!param.defaultText.empty() && !values.isGiven(param.key)) return std::string(param.defaultText);
  switch (param.type) {
    case ParamType::Boolean: return values.param(param.key) != 0 ? "true" : "false";
    case ParamType::Text: return "\"" + values.text(param.key) + "\"";
    case ParamType::List: {
      const std::size_t n = values.list(param.key).size();
      // A list shows only its length: 1 → "1 item", 3 → "3 items".
      return std::to_string(n) + (n == 1 ? " item" : " items");
    }
    case ParamType::Number:
    case ParamType::Integer: break;
  }
  // Numbers and integers both fall through to the shortest round-trip text.
  return number(values.param(param.key));
}

// Three significant digits: estimates, not exact figures.
std::string rounded(double v) {
  char text[32];
  // %.3g keeps three significant digits: 5.6123 → "5.61", 0.000123 → "0.000123", 12345 →
  // "1.23e+04".
  std::snprintf(text, sizeof(text), "%.3g", v);
  return text;
}

// Centimetres: the extent differs from the size by a fraction of a side.
std::string extentText(double v) {
  // Two decimals, then trailing zeros and a bare point are dropped: 12.50 → "12.5", 3.00 → "3".
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", v);
  std::string t = text;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

// "Hs 0.31 m, dominant wavelength 5.6 m, period 1.9 s" for one estimate.
std::string estimateText(const WaveEstimate& e) {
  if (!e.estimated) return "not estimated (its motion depends on what came before)";
  std::string text = "significant wave height Hs " + rounded(e.significantHeight) + " m";
  // A positive wavelength with a zero period is reported as standing; a wavelength of zero or less
  // is reported as having no single wavelength.
  if (e.wavelength > 0.0)
    text += ", dominant wavelength " + rounded(e.wavelength) + " m, period " +
            (e.period > 0.0 ? rounded(e.period) + " s" : std::string("none (standing)"));
  else
    text += ", no single wavelength";
  return text;
}

std::string vectorText(const std::array<double, 3>& v) {
  std::string text = "(";
  text += number(v[0]);
  text += ", ";
  text += number(v[1]);
  text += ", ";
  text += number(v[2]);
  text += ")";
  return text;
}

}  // namespace

std::string bytesText(std::uint64_t bytes) {
  char text[64];
  // The unit changes at 1024 × 1024 bytes and at 1024³ bytes: 1536 → "1.5 KiB", while 3 × 1024³ →
  // "3.00 GiB".
  if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f KiB", double(bytes) / 1024.0);
  else if (bytes < 1024ull * 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof(text), "%.2f GiB", double(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

SceneCost estimateCost(const Scene& scene) {
  const GridSize grid = gridSizeOf(scene.surface.sizeX, scene.surface.sizeZ, scene.surface.polygonSize);
  SceneCost cost;
  cost.vertices = grid.vertices;
  cost.faces = grid.faces;
  const std::uint64_t v = grid.vertices;
  // Each vertex costs the library's VertexSw record, its neighbour bookkeeping and the tool's
  // float buffers, and each face costs a FaceMeshSw record and three indices; with 10 000
  // vertices, the tool's buffers alone take 10 000 × 44 = 440 000 bytes.
  cost.memoryBytes = v * (sizeof(vantor::sw::VertexSw) + kNeighbourBytesPerVertex + kToolBytesPerVertex) +
                     grid.faces * (sizeof(FaceMeshSw) + kToolBytesPerFace);
  for (const WaveSettings& wave : scene.waves) {
    // Every wave, whatever its kind, adds its per-vertex deformation record. A kind with a
    // memoryBytes function adds its own extra on top, and an unknown kind adds nothing more.
    cost.memoryBytes += v * kWaveBytesPerVertex;
    const WaveKindInfo* kind = findWaveKind(wave.kind);
    if (kind != nullptr && kind->memoryBytes != nullptr) cost.memoryBytes += kind->memoryBytes(wave, v);
  }
  const std::uint64_t frames = static_cast<std::uint64_t>(scene.frames.count());
  // Bit i of the mask returned by withCompanions selects outputFormats()[i], and each selected
  // format sizes its own files from the vertex, face and frame counts.
  const unsigned outputs = withCompanions(scene.outputs.formats);
  for (std::size_t i = 0; i < outputFormats().size(); ++i)
    if (outputs & (1u << i)) cost.diskBytes += outputFormats()[i].diskBytes(v, grid.faces, frames);
  return cost;
}

std::string describeScene(const LoadedScene& loaded) {
  const Scene& scene = loaded.scene;
  const SurfaceSettings& s = scene.surface;
  const GridSize grid = gridSizeOf(s.sizeX, s.sizeZ, s.polygonSize);
  const SceneCost cost = estimateCost(scene);
  const SeaEstimate sea = estimateSea(scene);
  std::string text;
  text += "scene:    " + loaded.source + "\n";
  if (!scene.description.empty()) text += "          " + scene.description + "\n";
  text += "surface:  " + number(s.sizeX) + " m x " + number(s.sizeZ) + " m, polygon side " + number(s.polygonSize) +
          " m: a grid of " + std::to_string(grid.columns) + " columns x " + std::to_string(grid.rows) + " rows\n";
  text += "          covering " + extentText(sea.extentX) + " m x " + extentText(sea.extentZ) +
          " m (the grid snaps to whole polygon sides along x and whole rows, side x 0.866, along z)\n";
  text += "mesh:     " + std::to_string(grid.vertices) + " vertices, " + std::to_string(grid.faces) + " triangles\n";
  text += "placement: position " + vectorText(s.position) + " m, angles " + vectorText(s.angles) +
          " degrees, axis " + std::to_string(s.axis) + "\n";
  // Frame n is at time n / frameRate: at 24 fps, frame 48 is at t = 2 s.
  const double dt = 1.0 / s.frameRate;
  text += "frames:   " + std::to_string(scene.frames.first) + "-" + std::to_string(scene.frames.last) + " (" +
          std::to_string(scene.frames.count()) + " frames) at " + std::to_string(s.frameRate) + " fps: t = " +
          number(scene.frames.first * dt) + " s to " + number(scene.frames.last * dt) + " s\n";
  text += "workers:  " + std::to_string(s.workers) + "\n";
  text += "seed:     " + std::to_string(scene.seed) + "\n";
  text += "waves:    " + std::to_string(scene.waves.size()) + "\n";
  for (std::size_t i = 0; i < scene.waves.size(); ++i) {
    const WaveSettings& w = scene.waves[i];
    const WaveKindInfo* kindInfo = findWaveKind(w.kind);
    text += "  [";
    text += std::to_string(i);
    text += "] ";
    text += w.name.empty() ? std::string("(default name)") : w.name;
    text += ": " + w.kind + ", weight " + number(w.weight) + (w.active ? "" : ", inactive") + "\n";
    std::string line = "     ";
    // An unknown wave kind lists no parameters, so only the indent is printed on its line.
    for (std::size_t p = 0; kindInfo != nullptr && p < kindInfo->params.size(); ++p) {
      const ParamInfo& param = kindInfo->params[p];
      std::string item(param.key);
      item += ' ';
      item += valueText(w, param);
      if (!param.unit.empty()) {
        item += ' ';
        item += param.unit;
      }
      if (p + 1 < kindInfo->params.size()) item += ',';
      // A line is flushed before an item that would take it past 100 characters, and the new line
      // starts again with the five-space indent.
      if (line.size() + item.size() > 100) {
        text += line + "\n";
        line = "     ";
      }
      line += ' ';
      line += item;
    }
    text += line + "\n";
    // Reads sea.waves at the same index as scene.waves, one estimate per wave.
    text += "      " + estimateText(sea.waves[i]) + "\n";
  }
  if (!scene.waves.empty()) {
    text += "sea:      " + estimateText(sea.sum) + "\n";
    if (sea.sumLeavesOut) text += "          (without the waves that are not estimated)\n";
    text += "          Hs = 4 x the standard deviation of the height, over the surface and time\n";
  }
  const std::string source = loaded.source;
  // A source that starts with '(' is the built-in scene's label, not a path, so describeBodies
  // gets an empty folder instead of the parent of that label.
  text += describeBodies(scene, source.empty() || source[0] == '(' ? std::string()
                                                                   : std::filesystem::path(source).parent_path().string());
  text += "memory:   about " + bytesText(cost.memoryBytes) + "\n";
  const std::string& dir = scene.outputs.directory;
  const std::string& name = scene.outputs.name;
  text += "outputs:  " + formatListText(scene.outputs.formats) + " into " + dir + "/, about " +
          bytesText(cost.diskBytes) + " in all\n";
  const unsigned outputs = withCompanions(scene.outputs.formats);
  for (std::size_t i = 0; i < outputFormats().size(); ++i) {
    const OutputFormatInfo& output = outputFormats()[i];
    // Uses the same mask as estimateCost, so the files listed are the ones counted in the disk
    // total.
    if (outputs & (1u << i))
      text += "          " + outputFileName(output, name) + ": " + std::string(output.help) + "\n";
  }
  // Listed for every scene, whatever formats are chosen.
  text += "          run.json summary\n";
  return text;
}

}  // namespace swtool
