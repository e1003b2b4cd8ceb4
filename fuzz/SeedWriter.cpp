// Writes the fuzz targets' starting inputs with the library's and the tool's
// own writers, so that the seeds follow every change of a stored layout.
//
// Usage: swcore_fuzz_seeds OUTPUT_DIR
// Writes OUTPUT_DIR/<target>/<name> for the targets wave_stream, records,
// scene, cli, image, swc, legacy and sequence, and the dictionaries OUTPUT_DIR/<target>.dict.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "LegacyRecord.h"
#include "RecordTable.h"
#include "Sandbox.h"
#include "SequenceKind.h"
#include "SceneJson.h"
#include "WaveKindTable.h"
#include "swcore/host/VT_Image.h"
#include "swcore/waves/SwcFile.h"
#include "tools/DefaultScene.h"
#include "tools/OutputFormats.h"
#include "tools/Scene.h"

using namespace swfuzz;
namespace fs = std::filesystem;

namespace {

bool save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream file(dir / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(file);
}

Bytes withLead(std::uint8_t lead, const Bytes& body) {
  Bytes out(body.size() + 1);
  out[0] = lead;
  std::copy(body.begin(), body.end(), out.begin() + 1);
  return out;
}

Bytes withLead(const Bytes& lead, const Bytes& body) {
  Bytes out = lead;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool waveSeeds(const fs::path& dir) {
  bool ok = true;
  const auto kinds = waveKinds();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    for (bool endian : {false, true}) {
      const Bytes lead = encodeWaveInput(k, 0, endian);
      const std::string stem = std::string(kinds[k].name) + (endian ? "-endian" : "-raw");
      // As made, and with a weight and a few more properties.
      std::unique_ptr<vantor::Wave> w = kinds[k].make();
      ok = save(dir, stem, withLead(lead, kinds[k].write(*w, endian))) && ok;
      w->refUsrPptys().addProperty(vantor::VT_StringProperty("note", vantor::VT_String("calm sea")));
      w->refUsrPptys().addProperty(vantor::VT_IntProperty("count", 3));
      w->setWeight(0.625f);
      if (auto* points = dynamic_cast<vantor::CntrlPntsWave*>(w.get())) addControlPoints(*points);
      ok = save(dir, stem + "-more", withLead(lead, kinds[k].write(*w, endian))) && ok;
    }
  }
  return ok;
}

template <typename Stream, typename Subject>
bool recordSeed(const fs::path& dir, std::size_t record, bool endian) {
  Subject subject;
  const std::string name = std::string(kRecordNames[record]) + (endian ? "-endian" : "-raw");
  return save(dir, name, withLead(encodeRecordInput(record, 0, endian), subjectBytes<Stream>(subject)));
}

template <typename Stream>
bool recordSeeds(const fs::path& dir, bool endian) {
  bool ok = recordSeed<Stream, DeformationSubject>(dir, 0, endian);
  ok = recordSeed<Stream, AnimationSubject>(dir, 1, endian) && ok;
  ok = recordSeed<Stream, PropertiesSubject>(dir, 2, endian) && ok;
  ok = recordSeed<Stream, SpectrumSubject>(dir, 3, endian) && ok;
  ok = recordSeed<Stream, GizmoSubject>(dir, 4, endian) && ok;
  ok = recordSeed<Stream, BodySubject>(dir, 5, endian) && ok;
  ok = recordSeed<Stream, MeshSubject>(dir, 6, endian) && ok;
  const MeshSubject grid(true);
  ok = save(dir, std::string("mesh-grid") + (endian ? "-endian" : "-raw"),
            withLead(encodeRecordInput(6, 0, endian), subjectBytes<Stream>(grid))) &&
       ok;
  // The one-byte form of an all-zero deformation record.
  DeformationSubject zero;
  zero.record.setZero();
  ok = save(dir, std::string("deformation-zero") + (endian ? "-endian" : "-raw"),
            withLead(encodeRecordInput(0, 0, endian), subjectBytes<Stream>(zero))) &&
       ok;
  return ok;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every key of a table at its upper or lower end: numbers at the range's end
// (an open lower end at the default), texts at the first or last choice (or
// the default), lists with their fewest (at least one) or a few items.
void fillAtEnd(std::span<const swtool::ParamInfo> table, bool upper, swtool::ParamValues& values) {
  for (const swtool::ParamInfo& p : table) {
    const std::string key(p.key);
    values.given[key] = true;
    switch (p.type) {
      case swtool::ParamType::Number:
      case swtool::ParamType::Integer:
      case swtool::ParamType::Boolean:
        values.params[key] = upper ? p.max : (p.minExclusive ? p.defaultValue : p.min);
        break;
      case swtool::ParamType::Text:
        values.texts[key] = p.choices.empty() ? std::string(p.defaultString)
                                              : std::string(upper ? p.choices.back() : p.choices.front());
        break;
      case swtool::ParamType::List: {
        const double count = upper ? std::min(p.max, 3.0) : std::max(p.min, 1.0);
        std::vector<swtool::ParamValues> items(static_cast<std::size_t>(count));
        for (swtool::ParamValues& item : items) fillAtEnd(p.fields, upper, item);
        values.lists[key] = std::move(items);
        break;
      }
    }
  }
}

bool sceneSeeds(const fs::path& dir) {
  std::vector<swtool::SceneError> errors;
  std::optional<swtool::Scene> scene = swtool::parseScene(swtool::defaultSceneText(), errors);
  if (!scene) return false;
  bool ok = save(dir, "default.json", textBytes(sceneToJson(*scene)));
  // One scene per wave kind with every parameter at its lower end, and one
  // at its upper end (open lower ends stay at the default).
  for (const swtool::WaveKindInfo& kind : swtool::waveKinds()) {
    for (bool upper : {false, true}) {
      swtool::Scene one = *scene;
      one.waves.clear();
      swtool::WaveSettings wave;
      wave.kind = std::string(kind.kind);
      wave.name = std::string(kind.kind) + "-1";
      fillAtEnd(kind.params, upper, wave);
      one.waves.push_back(wave);
      ok = save(dir, std::string(kind.kind) + (upper ? "-upper.json" : "-lower.json"), textBytes(sceneToJson(one))) &&
           ok;
    }
  }
  // Scenes with a body of every shape and motion, one writing a wake.
  swtool::Scene floating = *scene;
  floating.waves.resize(1);
  floating.waves[0].name = "wake";
  const swtool::BodyShape shapes[] = {swtool::BodyShape::Box, swtool::BodyShape::Sphere, swtool::BodyShape::Cylinder,
                                      swtool::BodyShape::Mesh};
  for (std::size_t i = 0; i < 4; ++i) {
    swtool::BodySettings body;
    body.name = "body" + std::to_string(i + 1);
    body.shape = shapes[i];
    body.size = {1.5, 0.5 + 0.25 * static_cast<double>(i), 2.0};
    body.position = {0.5 * static_cast<double>(i), -0.25, 1.0};
    body.rotation = {0.0, 15.0 * static_cast<double>(i), 0.0};
    body.motion = static_cast<swtool::BodyMotion>(i % 3);
    if (body.shape == swtool::BodyShape::Mesh) body.file = "hull.obj";
    if (body.motion == swtool::BodyMotion::Keys)
      body.keys = {{0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}, {2.5, {1.0, 0.0, -1.0}, {0.0, 90.0, 0.0}}};
    if (i == 2) {
      body.centerOfGravity = std::array<double, 3>{0.0, -0.1, 0.0};
      body.wake = "wake";
    }
    // Every key at its default; the second body gives them all, the others a mass.
    for (const swtool::ParamInfo& p : swtool::bodyParams()) {
      const bool given = i == 1 || p.key == std::string_view("mass");
      body.params[std::string(p.key)] = given ? p.min + 0.5 * (p.max - p.min) : p.defaultValue;
      body.given[std::string(p.key)] = given;
    }
    floating.bodies.push_back(body);
  }
  ok = save(dir, "bodies.json", textBytes(sceneToJson(floating))) && ok;
  return ok;
}

// SWC frames of the fuzz surface, written by the library's SWC writer: as the
// surface stands, and after a step of a wave; each with the grid check met by
// the surface's shape and by the file's own.
bool swcSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path scratch = dir / "frame.tmp";
  bool ok = true;
  vantor::WaveSurface& surface = fuzzSurface();
  for (int frame = 0; frame < 2; ++frame) {
    SWMalla mesh = surface.mesh;
    if (frame == 1)
      for (std::uint32_t k = 0; k < mesh.vertices.size(); ++k) {
        mesh.vertices[k].position.y = 0.01 * static_cast<double>(k % 7);
        mesh.vertices[k].velocity.y = -0.5;
      }
    ok = vantor::SwcFile::write(mesh, scratch.string().c_str()) && ok;
    std::ifstream in(scratch, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::uint8_t lead : {std::uint8_t{0}, std::uint8_t{1}})
      ok = save(dir, "frame" + std::to_string(frame) + "-lead" + std::to_string(lead), withLead(lead, bytes)) && ok;
  }
  fs::remove(scratch);
  return ok;
}

// Legacy records laid out at the versions that change them, each converted
// into every kind a record converts into; with and without a spectrum.
bool legacySeeds(const fs::path& dir) {
  bool ok = true;
  for (std::size_t v = 0; v < kVersionCount; ++v) {
    const std::int32_t version = kVersions[v];
    const bool gate = version == kNewestVersion || version == vantor::LegacyWave::kVersionNoFlagBytes ||
                      version == vantor::LegacyWave::kVersionNoFlagBytes - 1 ||
                      version == vantor::LegacyWave::kVersionInitialState + 1 ||
                      version == vantor::LegacyWave::kVersionInitialState ||
                      version == vantor::LegacyWave::kVersionInitialState - 1;
    if (!gate) continue;
    for (std::size_t t = 0; t < kLegacyTargetCount; ++t) {
      const bool full = version == kNewestVersion;
      if (!full && t != 0 && std::string_view(kLegacyTargets[t]) != "controlPoints") continue;
      std::string stem = "v";
      stem += std::to_string(version);
      stem += '-';
      stem += kLegacyTargets[t];
      ok = save(dir, stem, withLead(encodeLegacyInput(v, t), legacyBytes(goodLegacy(version, 3)))) && ok;
      if (full && t == 0) {
        // Read against the other mesh: every conversion is refused.
        const vantor::LegacyWave other = goodLegacy(version, 1, legacyOtherMesh().numVrtx);
        ok = save(dir, stem + "-other-mesh", withLead(encodeLegacyInput(v, t, true), legacyBytes(other))) && ok;
      }
      if (full) {
        vantor::LegacyWave plain = goodLegacy(version, -1);
        plain.hasWeights = false;
        plain.weightsIn.clear();
        ok = save(dir, stem + "-plain", withLead(encodeLegacyInput(v, t), legacyBytes(plain))) && ok;
      }
    }
  }
  return ok;
}

// Sequence waves naming each sequence of the sandbox (and none), by play
// mode, written by the wave's own writer in both stream classes; the step
// frame falls inside each sequence.
bool sequenceSeeds(const fs::path& dir) {
  sandbox();
  bool ok = true;
  const WaveKindRow& kind = sequenceKind();
  int n = 0;
  for (const char* path : kSandboxSequences) {
    for (bool endian : {false, true}) {
      std::unique_ptr<vantor::Wave> w = kind.make();
      auto& wave = static_cast<vantor::SwcWave&>(*w);
      ok = wave.setPath(vantor::VT_String(path)) && ok;
      wave.setPlayMode(n % 3);
      wave.setReverse(n % 2 == 1);
      wave.setStartFrame(n % 2);
      std::string name = "seq";
      name += std::to_string(n++);
      name += endian ? "-endian" : "-raw";
      ok = save(dir, name, withLead(encodeSequenceInput(2, 0, endian), kind.write(wave, endian))) && ok;
    }
  }
  std::unique_ptr<vantor::Wave> none = kind.make();
  ok = save(dir, "none-raw", withLead(encodeSequenceInput(0, 0, false), kind.write(*none, false))) && ok;
  return ok;
}

// libFuzzer dictionaries: the words a scene or a command line is made of.
// One entry: the word in double quotes (escaped), with `quoted` the word
// itself in JSON double quotes, and `suffix` (an escape) after it.
std::string dictEntry(std::string_view word, bool quoted = false, std::string_view suffix = {}) {
  std::string entry;
  entry.push_back('"');
  if (quoted) entry.append("\\\"");
  for (char c : word) {
    if (c == '"' || c == '\\') entry.push_back('\\');
    entry.push_back(c);
  }
  if (quoted) entry.append("\\\"");
  entry.append(suffix);
  entry.append("\"\n");
  return entry;
}

bool sceneDictionary(const fs::path& file) {
  std::string text;
  for (std::string_view key : {"version", "description", "seed", "frames", "start", "end", "surface", "size",
                               "polygonSize", "position", "angles", "axis", "frameRate", "workers", "waves",
                               "kind", "name", "weight", "active", "outputs", "directory", "formats", "foam",
                               "resolution", "diffusion", "dissipation", "depthMap", "folding", "crests",
                               "threshold", "amount", "bodies", "shape", "file", "rotation", "centerOfGravity",
                               "wake", "motion", "keys", "time", "box", "sphere", "cylinder", "mesh", "fixed",
                               "free"})
    text += dictEntry(key, true);
  for (const swtool::ParamInfo& p : swtool::bodyParams()) text += dictEntry(p.key, true);
  for (const swtool::OutputFormatInfo& output : swtool::outputFormats()) text += dictEntry(output.key, true);
  for (const swtool::WaveKindInfo& kind : swtool::waveKinds()) {
    text += dictEntry(kind.kind, true);
    for (const swtool::ParamInfo& p : kind.params) {
      text += dictEntry(p.key, true);
      for (const swtool::ParamInfo& f : p.fields) text += dictEntry(f.key, true);
      for (std::string_view choice : p.choices) text += dictEntry(choice, true);
    }
  }
  for (std::string_view token : {"true", "false", "null", "1e308", "-0", "0.5", "4294967296", "[", "]", "{", "}"})
    text += dictEntry(token);
  return save(file.parent_path(), file.filename().string(), Bytes(text.begin(), text.end()));
}

bool cliDictionary(const fs::path& file) {
  std::string text;
  for (std::string_view word : {"run", "validate", "info", "--frames", "--frames=", "--out", "--out=", "--threads",
                                "--threads=", "--format", "--format=", "--seed", "--seed=", "--quiet", "-q",
                                "--help", "-h", "--version", "--", "1-100"})
    // Each argument ends with a NUL byte in the input.
    text += dictEntry(word, false, "\\x00");
  for (const swtool::OutputFormatInfo& output : swtool::outputFormats()) text += dictEntry(output.key);
  return save(file.parent_path(), file.filename().string(), Bytes(text.begin(), text.end()));
}

bool cliSeeds(const fs::path& dir) {
  const std::vector<std::vector<std::string>> lines = {
      {"run"},
      {"run", "--frames", "3", "--quiet"},
      {"run", "scene.json", "--frames=2-5", "--format=obj,ply", "--threads=2", "--seed=7", "-q"},
      {"run", "--format", "pc2,mdd", "--out", "baked", "--seed", "4294967295"},
      {"validate", "scene.json"},
      {"info"},
      {"info", "scene.json"},
      {"--help"},
      {"run", "--help"},
      {"--version"},
  };
  bool ok = true;
  int n = 0;
  for (const auto& line : lines) {
    Bytes bytes;
    for (const std::string& arg : line) {
      bytes.insert(bytes.end(), arg.begin(), arg.end());
      bytes.push_back(0);
    }
    ok = save(dir, "line" + std::to_string(n++), bytes) && ok;
  }
  return ok;
}

// Small images of each kind the reader takes, written by the image class.
bool imageSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  bool ok = true;
  struct Seed {
    const char* name;
    std::uint32_t width, height, bitsPerPixel;
  } seeds[] = {{"grey.png", 5, 4, 8}, {"rgb.png", 7, 3, 24}, {"rgb.jpg", 8, 8, 24}, {"grey.jpg", 9, 2, 8}};
  for (const Seed& seed : seeds) {
    vantor::VT_Image image(seed.width, seed.height, 8, seed.bitsPerPixel);
    for (std::size_t i = 0; i < image.bufferSize(); ++i) image.getBuffer()[i] = static_cast<unsigned char>(i * 37);
    ok = image.write((dir / seed.name).string().c_str()) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: swcore_fuzz_seeds OUTPUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  prepareWaveKinds();
  bool ok = waveSeeds(out / "wave_stream");
  ok = recordSeeds<vantor::FileStreamRaw>(out / "records", false) && ok;
  ok = recordSeeds<vantor::FileStreamEndian>(out / "records", true) && ok;
  ok = sceneSeeds(out / "scene") && ok;
  ok = cliSeeds(out / "cli") && ok;
  ok = imageSeeds(out / "image") && ok;
  ok = swcSeeds(out / "swc") && ok;
  ok = legacySeeds(out / "legacy") && ok;
  ok = sequenceSeeds(out / "sequence") && ok;
  ok = sceneDictionary(out / "scene.dict") && ok;
  ok = cliDictionary(out / "cli.dict") && ok;
  if (!ok) {
    std::fprintf(stderr, "swcore_fuzz_seeds: could not write every seed under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
