// Checkpoints of a run: the saved state continues exactly as an
// uninterrupted run would, ranges start from it (or, for a scene that follows
// from the clock alone, at their first frame directly), damaged or foreign
// checkpoints are refused, and the point caches of ranges join into a single
// run's, byte for byte.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "swcore/foam/FoamMesh.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/Wave.h"
#include "tools/Checkpoint.h"
#include "tools/JoinCommand.h"
#include "tools/Scene.h"
#include "tools/SceneBodies.h"
#include "tools/SceneSurface.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::readText;

Scene sceneOf(const std::string& text) {
  std::vector<SceneError> errors;
  std::optional<Scene> scene = parseScene(text, errors);
  EXPECT_TRUE(scene.has_value()) << (errors.empty() ? "" : errors[0].path + ": " + errors[0].message);
  return scene.value_or(Scene{});
}

// Every bit of the state a step reads or writes: each wave's records, each
// vertex's position, normal and velocity, the foam density and the clock.
void expectSameState(SceneSurface& a, SceneSurface& b, const std::string& what) {
  vantor::WaveSurface& sa = a.library();
  vantor::WaveSurface& sb = b.library();
  ASSERT_EQ(sa.getAllWaves().size(), sb.getAllWaves().size()) << what;
  for (unsigned w = 0; w < sa.getAllWaves().size(); ++w) {
    const auto& ra = sa.getAllWaves()[w]->getCurDeform();
    const auto& rb = sb.getAllWaves()[w]->getCurDeform();
    ASSERT_EQ(ra.size(), rb.size()) << what;
    int differing = 0;
    for (unsigned i = 0; i < ra.size(); ++i)
      if (std::memcmp(&ra[i].displacement, &rb[i].displacement, sizeof(ra[i].displacement)) != 0 ||
          std::memcmp(&ra[i].velocity, &rb[i].velocity, sizeof(ra[i].velocity)) != 0)
        ++differing;
    EXPECT_EQ(differing, 0) << what << ": records of " << sa.getAllWaves()[w]->getCharNameId();
  }
  int differing = 0;
  for (int i = 0; i < sa.mesh.numVrtx; ++i) {
    const auto& va = sa.mesh.vertices[static_cast<unsigned>(i)];
    const auto& vb = sb.mesh.vertices[static_cast<unsigned>(i)];
    if (std::memcmp(&va.position, &vb.position, sizeof(va.position)) != 0 ||
        std::memcmp(&va.normal, &vb.normal, sizeof(va.normal)) != 0 ||
        std::memcmp(&va.velocity, &vb.velocity, sizeof(va.velocity)) != 0)
      ++differing;
  }
  EXPECT_EQ(differing, 0) << what << ": vertices";
  const auto* fa = sa.mesh.getFoam2();
  const auto* fb = sb.mesh.getFoam2();
  ASSERT_EQ(fa == nullptr, fb == nullptr) << what;
  if (fa != nullptr) {
    const auto& da = fa->getDensityField();
    const auto& db = fb->getDensityField();
    ASSERT_EQ(da.nx() * da.nz(), db.nx() * db.nz());
    EXPECT_EQ(std::memcmp(da.data(), db.data(), sizeof(double) * da.nx() * da.nz()), 0) << what << ": foam";
  }
  EXPECT_EQ(a.time(), b.time()) << what;
}

// A springs wave with a bump in the middle, and a control points wave whose
// point starts oscillating at once: the kinds that integrate in time.
void addRipples(SceneSurface& surface) {
  vantor::WaveSurface& s = surface.library();
  auto* springs = new vantor::SpringsWave();
  springs->setNameId(vantor::VT_String("Ripples"));
  ASSERT_FALSE(s.addWave(springs).empty());
  const int centre = s.mesh.GetNearestPoint(vantor::Vector3<double>{0.0, 0.0, 0.0});
  ASSERT_GE(centre, 0);
  springs->refCurDeform()[static_cast<unsigned>(centre)].displacement.y = 0.05;
  auto* points = new vantor::CntrlPntsWave();
  points->setNameId(vantor::VT_String("Points"));
  ASSERT_FALSE(s.addWave(points).empty());
  auto* point = new CP();
  point->pos = {0.5f, 0.0f, -0.5f};
  points->AddCP(point);
  points->UpdateCP();
  points->setCycles(3);
  ASSERT_EQ(points->getNumPoints(), 1);
}

constexpr const char* kSurface = R"("seed": 11, "surface": {"size": [2, 2], "polygonSize": 0.2, "frameRate": 25})";

// A checkpoint after frame 4, read into a freshly built surface, steps on
// exactly as the surface that wrote it: the same bits at frames 5 and 9.
TEST(CheckpointState, ASurfaceRestoredFromACheckpointStepsOnAsTheOneThatWroteIt) {
  struct Case {
    const char* what;
    std::string waves;  // the scene's waves and foam
    bool ripples;       // plus the springs and control points kinds
  } cases[] = {
      // The spectrum samples the vertices where the last step left them,
      // which the Gerstner train has moved sideways.
      {"spectrum over a Gerstner swell",
       R"("waves": [{"kind": "gerstner", "amplitude": 0.1, "wavelength": 1.5, "direction": 30},
                    {"kind": "spectrum", "trains": 8, "heightScale": 0.05}])", false},
      {"fractal and ocean",
       R"("waves": [{"kind": "fractal", "amplitude": 0.02, "speed": 0.5},
                    {"kind": "ocean", "resolutionPower": 4, "patchSize": 2, "windSpeed": 4, "heightScale": 2}])",
       false},
      // Foam is carried from step to step (deposits, diffusion, dissipation).
      {"foam on the crests",
       R"("waves": [{"kind": "gerstner", "amplitude": 0.15, "wavelength": 1.0}],
          "foam": {"resolution": 16, "crests": {"threshold": 0.0, "amount": 2}})", false},
      {"springs and control points beside a swell",
       R"("waves": [{"kind": "gerstner", "amplitude": 0.05, "wavelength": 1.5}])", true},
  };
  const fs::path dir = fs::temp_directory_path() / ("swcore-checkpoint-state-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    const Scene scene = sceneOf(std::string("{") + kSurface + ", " + c.waves + "}");
    SceneSurface written;
    ASSERT_TRUE(written.build(scene)) << c.what;
    if (c.ripples) addRipples(written);
    for (int f = 1; f <= 4; ++f) written.step(f);
    const std::string path = (dir / "state.swstate").string();
    std::string error;
    CheckpointRun run;
    run.every = 4;
    SceneBodies noBodies;
    ASSERT_TRUE(writeCheckpoint(path, run, 4, written, noBodies, error)) << c.what << ": " << error;

    SceneSurface restored;
    ASSERT_TRUE(restored.build(scene)) << c.what;
    if (c.ripples) addRipples(restored);
    CheckpointFile file;
    ASSERT_TRUE(file.read(path, error)) << c.what << ": " << error;
    EXPECT_EQ(file.frame(), 4);
    ASSERT_TRUE(file.applyTo(restored, noBodies, error)) << c.what << ": " << error;
    for (int f = 5; f <= 9; ++f) {
      written.step(f);
      restored.step(f);
      if (f == 5 || f == 9) expectSameState(written, restored, std::string(c.what) + ", frame " + std::to_string(f));
    }
    if (c.ripples) {
      // The ripples really moved: the state carried over was not a flat sea.
      const auto& records = restored.library().getWave(vantor::VT_String("Ripples"))->getCurDeform();
      double largest = 0.0;
      for (unsigned i = 0; i < records.size(); ++i) largest = std::max(largest, std::abs(records[i].displacement.y));
      EXPECT_GT(largest, 1e-4) << c.what;
    }
  }
  fs::remove_all(dir);
}

// --- The command line --------------------------------------------------------------------

// A foam layer makes this scene carry state from frame to frame; its waves
// alone would follow from the clock.
constexpr const char* kFoamScene = R"({
  "seed": 7,
  "frames": 12,
  "surface": {"size": [2, 2], "polygonSize": 0.25, "frameRate": 25},
  "waves": [
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.1, "wavelength": 1.5, "speed": 1.53, "direction": 30},
    {"kind": "spectrum", "name": "Chop", "trains": 8, "minFrequency": 0.3, "maxFrequency": 1.5, "heightScale": 0.05}
  ],
  "foam": {"resolution": 16, "crests": {"threshold": 0.0, "amount": 2}},
  "outputs": {"name": "sea", "formats": ["obj", "mdd", "pc2", "foam"]}
})";

// Ripples integrate in time: control points that start before the
// checkpoint and after it, a springs wave beside them, on a swell.
constexpr const char* kRipplesScene = R"({
  "seed": 7,
  "frames": 12,
  "surface": {"size": [2, 2], "polygonSize": 0.1, "frameRate": 25},
  "waves": [
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.05, "wavelength": 1.5},
    {"kind": "controlPoints", "name": "Rings", "points": [{"x": -0.5, "z": -0.4}, {"x": 0.4, "z": 0.3}],
     "startTime": 0.04, "cycles": 3, "frequency": 2, "amplitude": 0.03, "damping": 0.05},
    {"kind": "controlPoints", "name": "Late", "points": [{"x": 0.5, "z": -0.5}],
     "startTime": 0.3, "cycles": 2, "frequency": 2, "amplitude": 0.03},
    {"kind": "springs", "name": "Still"}
  ],
  "outputs": {"name": "sea", "formats": ["obj", "mdd", "pc2"]}
})";

// Waves that follow from the clock alone. The SWC files hold each vertex's
// velocity, which the fractal takes from its height one frame before.
std::string clockScene(const std::string& waves) {
  return R"({
  "seed": 7,
  "frames": 12,
  "surface": {"size": [2, 2], "polygonSize": 0.25, "frameRate": 25},
  "waves": [)" + waves + R"(],
  "outputs": {"name": "sea", "formats": ["obj", "mdd", "pc2", "swc"]}
})";
}
const std::string kClockScene = clockScene(R"(
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.1, "wavelength": 1.5, "speed": 1.53, "direction": 30},
    {"kind": "fractal", "name": "Ripples", "amplitude": 0.02, "speed": 0.5},
    {"kind": "ocean", "name": "Ocean", "resolutionPower": 4, "patchSize": 2, "windSpeed": 4, "heightScale": 2})");
const std::string kSpectrumScene = clockScene(R"(
    {"kind": "spectrum", "name": "Chop", "trains": 8, "minFrequency": 0.3, "maxFrequency": 1.5, "heightScale": 0.05},
    {"kind": "fractal", "name": "Ripples", "amplitude": 0.02, "speed": 0.5})");
// The spectrum samples the vertices where the last step left them, and the
// swell moves them sideways: the state depends on every frame before.
const std::string kSpectrumOnSwellScene = clockScene(R"(
    {"kind": "spectrum", "name": "Chop", "trains": 8, "minFrequency": 0.3, "maxFrequency": 1.5, "heightScale": 0.05},
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.1, "wavelength": 1.5, "speed": 1.53, "direction": 30})");

// Bodies carry state from frame to frame: a keyed hull and a free crate,
// both stirring a perturbation wake, the crate integrated under the forces,
// their waterlines painting foam.
constexpr const char* kBodiesScene = R"({
  "seed": 3,
  "frames": 12,
  "surface": {"size": [6, 6], "polygonSize": 0.2, "frameRate": 25, "workers": 2},
  "waves": [
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.05, "wavelength": 3.0, "direction": 30},
    {"kind": "perturbation", "name": "Wake", "speed": 2.5, "damping": 0.05}
  ],
  "foam": {"resolution": 16},
  "outputs": {"name": "sea", "formats": ["obj", "mdd", "pc2", "foam"]},
  "bodies": [
    {"name": "hull", "shape": "box", "size": [2.0, 0.6, 0.8], "subdivisions": 4, "density": 450, "wake": "Wake",
     "keys": [{"time": 0.0, "position": [-2.5, -0.05, 0.0]}, {"time": 0.48, "position": [0.5, -0.05, 0.0]}]},
    {"name": "crate", "shape": "box", "size": [0.6, 0.6, 0.6], "density": 500, "wake": "Wake", "motion": "free",
     "position": [1.0, 0.1, 1.2], "rotation": [10, 20, 5]}
  ]
})";

class CheckpointRunTest : public test::ToolRunTest {
 protected:
  // Every file of `reference` (run.json aside, which holds timings) has the same bytes in `other`.
  void expectSameFiles(const std::string& reference, const std::string& other,
                       const std::function<bool(const std::string&)>& wanted = {}) {
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(path(reference))) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name == "run.json" || (wanted && !wanted(name))) continue;
      const std::string twin = path(other + "/" + name);
      ASSERT_TRUE(fs::exists(twin)) << twin;
      EXPECT_EQ(readBytes(entry.path().string()), readBytes(twin)) << name;
      ++compared;
    }
    EXPECT_GT(compared, 0);
  }
  void resumeAfterAFailure(const std::string& scene);
  void rangeFromACheckpoint(const std::string& scene);
  nlohmann::json runJson(const std::string& folder) { return nlohmann::json::parse(readText(path(folder + "/run.json"))); }
};

TEST_F(CheckpointRunTest, AResumedRunWritesTheBytesOfAnUninterruptedOne) {
  for (const char* scene : {kFoamScene, kRipplesScene}) {
    for (const char* folder : {"full", "cut"}) fs::remove_all(path(folder));
    resumeAfterAFailure(scene);
  }
}

void CheckpointRunTest::resumeAfterAFailure(const std::string& scene) {
  SCOPED_TRACE(scene);
  writeScene("sea.json", scene);
  ASSERT_EQ(swcore("run sea.json --out full --quiet"), 0);
  // Frame 7's OBJ cannot be written (a folder has its name): the run stops
  // after the checkpoint of frame 4, keeping its unfinished point caches.
  fs::create_directories(path("cut/sea.0007.obj"));
  std::string output;
  EXPECT_EQ(swcore("run sea.json --out cut --quiet --checkpoint-every 4", &output), 1) << output;
  EXPECT_NE(output.find("swcore run --resume"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(path("cut/checkpoints/sea.00004.swstate")));
  EXPECT_FALSE(fs::exists(path("cut/checkpoints/sea.00008.swstate")));
  EXPECT_TRUE(fs::exists(path("cut/sea.mdd.partial")));
  EXPECT_FALSE(fs::exists(path("cut/sea.mdd")));
  fs::remove(path("cut/sea.0007.obj"));

  ASSERT_EQ(swcore("run --resume cut --quiet", &output), 0) << output;
  expectSameFiles("full", "cut");
  const nlohmann::json run = runJson("cut");
  EXPECT_EQ(run["start"]["from"], "checkpoint");
  EXPECT_EQ(run["start"]["frame"], 5);
  EXPECT_FALSE(fs::exists(path("cut/sea.mdd.partial")));
  // The resumed run went on writing checkpoints at the same interval.
  EXPECT_TRUE(fs::exists(path("cut/checkpoints/sea.00012.swstate")));
}

TEST_F(CheckpointRunTest, RangesStartFromTheNearestCheckpointAndTheirCachesJoinIntoTheWholeRun) {
  for (const char* scene : {kFoamScene, kRipplesScene}) {
    for (const char* folder : {"full", "first", "second"}) fs::remove_all(path(folder));
    rangeFromACheckpoint(scene);
  }
}

void CheckpointRunTest::rangeFromACheckpoint(const std::string& scene) {
  SCOPED_TRACE(scene);
  writeScene("sea.json", scene);
  ASSERT_EQ(swcore("run sea.json --out full --quiet --checkpoint-every 4"), 0);
  ASSERT_EQ(swcore("run sea.json --out first --quiet --frames 1-6"), 0);
  // Frames 7-12 start from the state after frame 4 (the nearest before 7).
  ASSERT_EQ(swcore("run sea.json --out second --quiet --frames 7-12 --checkpoints full/checkpoints"), 0);
  const nlohmann::json run = runJson("second");
  EXPECT_EQ(run["start"]["from"], "checkpoint");
  EXPECT_EQ(run["start"]["frame"], 5);
  EXPECT_NE(run["start"]["checkpoint"].get<std::string>().find("sea.00004.swstate"), std::string::npos);
  expectSameFiles("second", "full", [](const std::string& name) { return name.find(".0") != std::string::npos; });

  std::string output;
  ASSERT_EQ(swcore("join joined.mdd first/sea.mdd second/sea.mdd", &output), 0) << output;
  ASSERT_EQ(swcore("join joined.pc2 first/sea.pc2 second/sea.pc2", &output), 0) << output;
  EXPECT_EQ(readBytes(path("joined.mdd")), readBytes(path("full/sea.mdd")));
  EXPECT_EQ(readBytes(path("joined.pc2")), readBytes(path("full/sea.pc2")));
}

// The lines of a forces table from `frame` on.
std::string forcesFrom(const std::string& table, int frame) {
  std::string lead(1, '\n');
  lead += std::to_string(frame);
  lead += ',';
  const std::size_t at = table.find(lead);
  return at == std::string::npos ? std::string() : table.substr(at + 1);
}

TEST_F(CheckpointRunTest, ScenesWithBodiesResumeAndStartFromCheckpointsWithTheSameBytes) {
  // Every file of the resumed run, the bodies' OBJ, MDD, PC2 and forces tables included.
  resumeAfterAFailure(kBodiesScene);
  for (const char* folder : {"full", "cut"}) fs::remove_all(path(folder));
  rangeFromACheckpoint(kBodiesScene);
  std::string output;
  for (const char* body : {"hull", "crate"}) {
    SCOPED_TRACE(body);
    const std::string b = body;
    for (const std::string extension : {".mdd", ".pc2"}) {
      std::string command = "join joined";
      command.append(extension).append(" first/").append(b).append(extension);
      command.append(" second/").append(b).append(extension);
      ASSERT_EQ(swcore(command, &output), 0) << output;
      EXPECT_EQ(readBytes(path("joined" + extension)), readBytes(path("full/" + b + extension))) << extension;
    }
    const std::string second = readText(path("second/" + b + ".forces.csv"));
    EXPECT_EQ(second.substr(0, second.find('\n')), "frame,time,fx,fy,fz,tx,ty,tz,x,y,z,qw,qx,qy,qz,mass,submergedVolume");
    EXPECT_EQ(forcesFrom(second, 7), forcesFrom(readText(path("full/" + b + ".forces.csv")), 7));
    EXPECT_FALSE(forcesFrom(second, 7).empty());
  }
  // The bodies really stirred the sea, and the crate really moved.
  std::string calm = kBodiesScene;
  calm.erase(calm.find(",\n  \"bodies\""), std::string::npos);
  calm += '}';
  writeScene("calm.json", calm);
  ASSERT_EQ(swcore("run calm.json --out calm --quiet", &output), 0) << output;
  EXPECT_NE(readBytes(path("calm/sea.mdd")), readBytes(path("full/sea.mdd")));
  EXPECT_NE(readBytes(path("full/crate.0001.obj")), readBytes(path("full/crate.0012.obj")));
}

// Checkpoints written before bodies were saved (layout 1: the same without
// the bodies block) are still read; a layout this tool does not know is refused.
TEST_F(CheckpointRunTest, CheckpointsOfTheFirstLayoutAreStillRead) {
  writeScene("sea.json", kRipplesScene);
  ASSERT_EQ(swcore("run sea.json --out full --quiet --checkpoint-every 4"), 0);
  const std::vector<unsigned char> now = readBytes(path("full/checkpoints/sea.00004.swstate"));
  ASSERT_GT(now.size(), 36u);
  // Layout 2 ends with the body count (0 here) and the C runtime generator's
  // state (u32 length, then the bytes); layout 1 ends before them.
  auto u32At = [&](std::size_t at) {
    return std::uint32_t(now[at]) | std::uint32_t(now[at + 1]) << 8 | std::uint32_t(now[at + 2]) << 16 |
           std::uint32_t(now[at + 3]) << 24;
  };
  std::size_t tail = 0;
  for (std::size_t bytes : {8u, 32u, 64u, 128u, 256u})
    if (now.size() > 32 + 8 + bytes && u32At(now.size() - bytes - 4) == bytes && u32At(now.size() - bytes - 8) == 0)
      tail = 8 + bytes;
  ASSERT_GT(tail, 0u);
  auto withLayout = [&](std::uint32_t layout, std::size_t payloadBytes) {
    std::vector<unsigned char> file(now.begin(), now.begin() + static_cast<long>(32 + payloadBytes));
    auto putLe = [&](std::size_t at, std::uint64_t value, int bytes) {
      for (int k = 0; k < bytes; ++k) file[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(value >> (8 * k));
    };
    putLe(8, layout, 4);
    putLe(16, payloadBytes, 8);
    putLe(24, checkpointChecksum(file.data() + 32, payloadBytes), 8);
    return std::string(file.begin(), file.end());
  };
  fs::create_directories(path("old"));
  test::writeText(path("old/sea.00004.swstate"), withLayout(1, now.size() - 32 - tail));
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out range --quiet --frames 7-12 --checkpoints old", &output), 0) << output;
  EXPECT_EQ(runJson("range")["start"]["from"], "checkpoint");
  expectSameFiles("range", "full", [](const std::string& name) { return name.find(".0") != std::string::npos; });

  test::writeText(path("old/sea.00004.swstate"), withLayout(3, now.size() - 32));
  EXPECT_EQ(swcore("run sea.json --out later --quiet --frames 7-12 --checkpoints old", &output), 2);
  EXPECT_NE(output.find("has layout 3; this swcore reads layouts 1 and 2"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(path("later")));
}

TEST_F(CheckpointRunTest, AStatelessSceneStartsNextToItsFirstFrameFromTheClockAlone) {
  for (const std::string* scene : {&kClockScene, &kSpectrumScene}) {
    for (const char* folder : {"full", "a", "b", "c"}) fs::remove_all(path(folder));
    writeScene("sea.json", *scene);
    ASSERT_EQ(swcore("run sea.json --out full --quiet"), 0);
    ASSERT_EQ(swcore("run sea.json --out a --quiet --frames 1-5"), 0);
    ASSERT_EQ(swcore("run sea.json --out b --quiet --frames 6-9"), 0);
    ASSERT_EQ(swcore("run sea.json --out c --quiet --frames 10-12"), 0);
    // Frame 5 is simulated once, for what the fractal keeps of the frame before.
    const nlohmann::json run = runJson("b");
    EXPECT_EQ(run["start"]["from"], "clock");
    EXPECT_EQ(run["start"]["frame"], 5);
    expectSameFiles("b", "full", [](const std::string& name) { return name.find(".0") != std::string::npos; });
    std::string output;
    ASSERT_EQ(swcore("join joined.mdd a/sea.mdd b/sea.mdd c/sea.mdd", &output), 0) << output;
    ASSERT_EQ(swcore("join joined.pc2 a/sea.pc2 b/sea.pc2 c/sea.pc2", &output), 0) << output;
    EXPECT_EQ(readBytes(path("joined.mdd")), readBytes(path("full/sea.mdd")));
    EXPECT_EQ(readBytes(path("joined.pc2")), readBytes(path("full/sea.pc2")));
  }
  // Without checkpoints, a scene whose state depends on every frame before is simulated from frame 1.
  writeScene("sea.json", kSpectrumOnSwellScene);
  ASSERT_EQ(swcore("run sea.json --out d --quiet --frames 6-7"), 0);
  EXPECT_EQ(runJson("d")["start"]["from"], "beginning");
  EXPECT_EQ(runJson("d")["start"]["frame"], 1);
}

// A checkpoint that does not belong to the run, or is not whole, is refused
// before anything is written; the checkpoint itself stays as it was.
TEST_F(CheckpointRunTest, ForeignOrDamagedCheckpointsAreRefusedAndNothingChanges) {
  writeScene("sea.json", kFoamScene);
  ASSERT_EQ(swcore("run sea.json --out base --quiet --frames 1-4 --checkpoint-every 4"), 0);
  const std::string good = path("base/checkpoints/sea.00004.swstate");
  const std::vector<unsigned char> bytes = readBytes(good);
  ASSERT_GT(bytes.size(), 100u);
  // Another scene: the same surface and outputs, a different swell.
  std::string other = kFoamScene;
  other.replace(other.find("\"amplitude\": 0.1"), 16, "\"amplitude\": 0.2");
  writeScene("other.json", other);

  struct Case {
    const char* what;
    std::function<void()> damage;  // applied to a copy of the good checkpoint in ck/
    std::string command;
    const char* message;
  } cases[] = {
      {"another scene file", [] {}, "run other.json --out out --frames 6-8 --checkpoints ck", "another scene"},
      {"another seed", [] {}, "run sea.json --seed 8 --out out --frames 6-8 --checkpoints ck", "another scene"},
      {"truncated by one byte",
       [&] { test::writeText(path("ck/sea.00004.swstate"), std::string(bytes.begin(), bytes.end() - 1)); },
       "run sea.json --out out --frames 6-8 --checkpoints ck", "truncated"},
      {"one byte changed",
       [&] {
         std::string text(bytes.begin(), bytes.end());
         text[text.size() / 2] ^= 0x10;
         test::writeText(path("ck/sea.00004.swstate"), text);
       },
       "run sea.json --out out --frames 6-8 --checkpoints ck", "checksum"},
      {"not a checkpoint", [&] { test::writeText(path("ck/sea.00004.swstate"), "{\"frames\": 4}\n"); },
       "run sea.json --out out --frames 6-8 --checkpoints ck", "not a checkpoint"},
      {"resumed with a changed scene file",
       [&] {
         fs::copy(path("base"), path("out"), fs::copy_options::recursive);
         test::writeText(path("sea.json"), std::string(kFoamScene) + "\n");
       },
       "run --resume out", "has changed"},
      {"resume of a folder without checkpoints", [] {}, "run --resume base/checkpoints/none", "no checkpoint"},
  };
  for (const Case& c : cases) {
    fs::remove_all(path("ck"));
    fs::remove_all(path("out"));
    writeScene("sea.json", kFoamScene);
    fs::create_directories(path("ck"));
    fs::copy_file(good, path("ck/sea.00004.swstate"));
    c.damage();
    const std::vector<unsigned char> before = readBytes(path("ck/sea.00004.swstate"));
    const bool outExisted = fs::exists(path("out"));
    std::string output;
    EXPECT_EQ(swcore(c.command, &output), 2) << c.what << "\n" << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << "\n" << output;
    EXPECT_NE(output.find("nothing was written"), std::string::npos) << c.what << "\n" << output;
    EXPECT_EQ(readBytes(path("ck/sea.00004.swstate")), before) << c.what;
    if (!outExisted) {
      EXPECT_FALSE(fs::exists(path("out"))) << c.what;
    }
  }
}

TEST_F(CheckpointRunTest, ResumeTakesTheRunsOwnSettings) {
  std::string output;
  EXPECT_EQ(swcore("run --resume somewhere --frames 1-3", &output), 2);
  EXPECT_NE(output.find("--resume continues a run"), std::string::npos) << output;
  EXPECT_EQ(swcore("run --checkpoint-every 0 --frames 2", &output), 2);
  EXPECT_NE(output.find("--checkpoint-every"), std::string::npos) << output;
}

// Caches that are not consecutive ranges of one surface are refused, and no
// joined file appears.
TEST_F(CheckpointRunTest, JoinRefusesCachesThatDoNotFollowEachOther) {
  writeScene("sea.json", kClockScene);
  ASSERT_EQ(swcore("run sea.json --out a --quiet --frames 1-4"), 0);
  ASSERT_EQ(swcore("run sea.json --out b --quiet --frames 5-8"), 0);
  ASSERT_EQ(swcore("run sea.json --out c --quiet --frames 7-9"), 0);
  std::string bigger = kClockScene;
  bigger.replace(bigger.find("\"size\": [2, 2]"), 14, "\"size\": [3, 2]");
  writeScene("big.json", bigger);
  ASSERT_EQ(swcore("run big.json --out big --quiet --frames 5-8"), 0);
  const std::vector<unsigned char> mdd = readBytes(path("b/sea.mdd"));
  test::writeText(path("short.mdd"), std::string(mdd.begin(), mdd.end() - 4));

  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string output;
    const char* message;
  } cases[] = {
      {"a gap between PC2 ranges", {"a/sea.pc2", "c/sea.pc2"}, "j.pc2", "without a gap"},
      {"an overlap of PC2 ranges", {"b/sea.pc2", "c/sea.pc2"}, "j.pc2", "without a gap"},
      {"MDD ranges out of order", {"b/sea.mdd", "a/sea.mdd"}, "j.mdd", "frame order"},
      {"another surface", {"a/sea.mdd", "big/sea.mdd"}, "j.mdd", "not the same surface"},
      {"a truncated MDD", {"a/sea.mdd", "short.mdd"}, "j.mdd", "truncated"},
      {"a PC2 given as MDD", {"a/sea.mdd", "b/sea.pc2"}, "j.mdd", "not a .mdd file"},
      {"an unknown format", {"a/sea.mdd", "b/sea.mdd"}, "j.obj", "must end in .mdd or .pc2"},
      {"the output among the inputs", {"a/sea.mdd", "b/sea.mdd"}, "b/sea.mdd", "also one of the inputs"},
      {"a single range", {"a/sea.mdd"}, "j.mdd", "at least two"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::vector<unsigned char> before = readBytes(path("b/sea.mdd"));
    std::vector<std::string> inputs;
    for (const std::string& input : c.inputs) inputs.push_back(path(input));
    EXPECT_FALSE(joinPointCaches(path(c.output), inputs, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(fs::exists(path("j.mdd")) || fs::exists(path("j.pc2")) || fs::exists(path("j.obj"))) << c.what;
    EXPECT_EQ(readBytes(path("b/sea.mdd")), before) << c.what;
  }
  std::string output;
  EXPECT_EQ(swcore("join j.mdd a/sea.mdd short.mdd", &output), 2);
  EXPECT_NE(output.find("truncated"), std::string::npos) << output;
}

}  // namespace
}  // namespace swtool
