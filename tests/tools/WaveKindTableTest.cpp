// The tool's table of wave kinds: every row builds its library wave from
// its defaults, and a key the tool's code asks for but no table holds is a
// hard error instead of a silent zero.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/SwcFile.h"
#include "swcore/waves/Wave.h"
#include "tools/Scene.h"
#include "tools/SceneInfo.h"
#include "tools/SceneSurface.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

// Joins every error as an indented "path: message" line, so a failed assertion prints the whole
// list; an empty list gives an empty string.
std::string describe(const std::vector<SceneError>& errors) {
  std::string text;
  for (const SceneError& e : errors) text += "  " + e.path + ": " + e.message + "\n";
  return text;
}

// Keys a kind needs before it can be built at all (its required keys).
const std::map<std::string, std::string> kRequired = {
    {"controlPoints", R"(, "points": [{"x": 0.5, "z": -0.5}])"},
    {"expression", R"j(, "height": "0.1*sin(x - t)")j"},
};

// Builds a two-frame scene on a 3 by 3 surface of 0.25 polygons holding one wave of `kind`, with
// only the keys that kind cannot do without: its entry in kRequired, if any, and, for "sequence"
// alone, a "path" to `sequenceFolder`. Every other key is left to the table's defaults. For
// example, "expression" yields `{"kind": "expression", "height": "0.1*sin(x - t)"}` as the single
// wave.
std::string sceneOfOne(std::string_view kind, const std::string& sequenceFolder = {}) {
  const auto extra = kRequired.find(std::string(kind));
  const std::string path = kind == "sequence" ? R"(, "path": ")" + sequenceFolder + "\"" : std::string();
  return R"({"frames": 2, "surface": {"size": [3, 3], "polygonSize": 0.25}, "waves": [{"kind": ")" +
         std::string(kind) + "\"" + (extra == kRequired.end() ? "" : extra->second) + path + "}]}";
}

// A one-frame SWC sequence of the surface every kind is built on, for the
// sequence kind to play; removed with the object.
struct BakedSequence {
  // The folder name carries the process id, so test processes running side by side do not share
  // it. The gerstner scene goes through the same parse and build path as the tool, is stepped once
  // and written as frame 1. If parsing or building fails, no file is written and the folder stays
  // empty.
  BakedSequence()
      : folder(std::filesystem::temp_directory_path() / ("swcore-kind-table-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
    std::vector<SceneError> errors;
    const std::optional<Scene> scene = parseScene(sceneOfOne("gerstner"), errors);
    SceneSurface surface;
    if (scene && surface.build(*scene)) {
      surface.step(1);
      vantor::SwcFile::write(surface.mesh(), (folder / "sea.00001.swc").string().c_str());
    }
  }
  // Removes the folder with its file, so the baked frame does not outlive the test that made it.
  ~BakedSequence() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

// For each row of the table: `create` must be set, and findWaveKind must return this very row
// rather than a copy. The row's one-wave scene must parse and build into exactly one wave named
// after the kind, and every library wave must report the row's libraryName. Then one step, one
// frame read and a positive memory estimate follow.
TEST(WaveKindTable, EveryRowBuildsItsLibraryWaveFromTheDefaults) {
  // Made once, before the loop, and kept alive for every row, so the sequence kind finds a frame
  // to play whichever row comes first.
  const BakedSequence sequence;
  for (const WaveKindInfo& kind : waveKinds()) {
    SCOPED_TRACE(std::string(kind.kind));
    ASSERT_NE(kind.create, nullptr);
    EXPECT_EQ(findWaveKind(kind.kind), &kind);
    std::vector<SceneError> errors;
    const std::optional<Scene> scene = parseScene(sceneOfOne(kind.kind, sequence.folder.string()), errors);
    ASSERT_TRUE(scene.has_value()) << describe(errors);
    // Every key of the table is present once read, so the row's routines
    // may ask for any of them; a key they ask for that the table lacks throws.
    SceneSurface surface;
    // The outer check catches the logic_error a row's routine throws when it asks for a key its
    // table lacks. The inner check reports the surface's own message when the build simply returns
    // false.
    ASSERT_NO_THROW(ASSERT_TRUE(surface.build(*scene)) << surface.error());
    ASSERT_EQ(surface.waves().size(), 1u);
    EXPECT_EQ(surface.waves()[0].second, kind.kind);
    // With one wave in the scene this is normally a single wave, but every wave the library holds
    // is checked against the row.
    for (const vantor::Wave* wave : surface.library().getAllWaves())
      EXPECT_EQ(std::string(wave->getTypeName().str()), std::string(kind.libraryName));
    surface.step(1);
    std::vector<float> positions, normals;
    EXPECT_TRUE(surface.readFrame(positions, normals)) << surface.error();
    EXPECT_GT(estimateCost(*scene).memoryBytes, 0u);
  }
}

// The scene gives only the kind, yet "amplitude" reads as its default 0.1. Any name outside
// gerstner's own keys, and any accessor of the wrong type, must throw logic_error rather than
// return zero or an empty value.
TEST(WaveKindTable, AKeyNoTableHoldsIsAHardError) {
  std::vector<SceneError> errors;
  const std::optional<Scene> scene = parseScene(R"({"waves": [{"kind": "gerstner"}]})", errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  const WaveSettings& w = scene->waves[0];
  EXPECT_EQ(w.param("amplitude"), 0.1);
  // A typo, a key of another kind, and a key asked for as the wrong type.
  EXPECT_THROW(w.param("amplitud"), std::logic_error);
  EXPECT_THROW(w.param("windSpeed"), std::logic_error);
  EXPECT_THROW(w.isGiven("amplitud"), std::logic_error);
  EXPECT_THROW(w.text("amplitude"), std::logic_error);
  EXPECT_THROW(w.list("amplitude"), std::logic_error);
  // The thrown message must quote the unknown key, so the user sees exactly which name was wrong.
  try {
    w.param("amplitud");
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("'amplitud'"), std::string::npos) << e.what();
  }
}

// The list starts with the keys every wave entry carries (kind, name, weight, active), so a
// parameter that reuses one of them counts as a duplicate. Numeric defaults are checked against
// min (strictly when minExclusive) and max inclusive. A numeric row whose default is given as text
// skips the range check.
TEST(WaveKindTable, KeysAreUniqueAndDefaultsLieInTheirRanges) {
  for (const WaveKindInfo& kind : waveKinds()) {
    std::vector<std::string_view> keys = {"kind", "name", "weight", "active"};
    for (const ParamInfo& p : kind.params) {
      SCOPED_TRACE(std::string(kind.kind) + "." + std::string(p.key));
      EXPECT_EQ(std::find(keys.begin(), keys.end(), p.key), keys.end()) << "key given twice";
      keys.push_back(p.key);
      EXPECT_FALSE(p.help.empty());
      if (p.type == ParamType::Number || p.type == ParamType::Integer) {
        if (p.defaultText.empty()) {
          EXPECT_TRUE(p.minExclusive ? p.defaultValue > p.min : p.defaultValue >= p.min);
          EXPECT_LE(p.defaultValue, p.max);
        }
      }
    }
  }
}

// Whether `text` holds `word` between two `quote` characters.
bool mentions(const std::string& text, char quote, std::string_view word) {
  // Steps one character past each hit, so overlapping hits are seen too. A hit counts only when
  // the quote character stands directly before and after it; a hit at the very start or end of the
  // text never counts. For example, "`gerstner`" matches gerstner, but "`gerstnerX`" does not.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (at > 0 && text[at - 1] == quote && at + word.size() < text.size() && text[at + word.size()] == quote)
      return true;
  return false;
}

// Kind names and top-level keys must appear in backticks, and nested fields in double quotes, as
// they do in JSON examples. If the document cannot be read, readText returns an empty string and
// every check fails.
TEST(WaveKindTable, EveryKindAndKeyIsDocumented) {
  const std::string doc = test::readText(SWCORE_SOURCE_DIR "/docs/scene-format.md");
  for (const WaveKindInfo& kind : waveKinds()) {
    EXPECT_TRUE(mentions(doc, '`', kind.kind)) << kind.kind;
    for (const ParamInfo& p : kind.params) {
      EXPECT_TRUE(mentions(doc, '`', p.key)) << kind.kind << "." << p.key;
      for (const ParamInfo& f : p.fields) EXPECT_TRUE(mentions(doc, '"', f.key)) << p.key << "." << f.key;
    }
  }
}

}  // namespace
}  // namespace swtool

namespace swtool {
namespace {

// ---------------------------------------------------------------------------
// The ripple kinds: springs, controlPoints, perturbation.

std::string oneWave(const std::string& wave) {
  // Four frames on a 4 by 4 surface of 0.1 polygons at 25 frames per second. The wave text is
  // pasted in as it stands, so a caller may pass several comma-separated waves.
  return R"({"frames": 4, "surface": {"size": [4, 4], "polygonSize": 0.1, "frameRate": 25}, "waves": [)" + wave +
         "]}";
}

// Valid cases must simply parse. Each invalid case must yield exactly one error, at the given JSON
// path, whose message contains the given text. The frequency limit with 25 frames per second is
// 12.5 Hz exclusive, so 12.5 itself is refused.
TEST(RippleKinds, SceneEntriesAreCheckedWithTheirPaths) {
  struct Case {
    const char* wave;
    const char* path;     // empty: valid
    const char* message;
  } cases[] = {
      {R"({"kind": "springs"})", "", ""},
      {R"({"kind": "springs", "speed": 2, "damping": 0})", "", ""},
      {R"({"kind": "perturbation", "maxAmplitude": 0.05, "damping": 4})", "", ""},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}, {"z": 1.5, "x": -1}], "startTime": 0.5,
           "cycles": 2, "frequency": 12, "amplitude": 0.02})", "", ""},
      // speed: 0.8 polygon sides per frame is 2 m/s here; damping: frameRate / 6.
      {R"({"kind": "springs", "speed": 2.01})", "$.waves[0].speed", "must be at most 2 m/s"},
      {R"({"kind": "springs", "speed": 0})", "$.waves[0].speed", "must be greater than 0"},
      {R"({"kind": "springs", "damping": 4.2})", "$.waves[0].damping", "must be at most 4.16667"},
      {R"({"kind": "springs", "damping": -1})", "$.waves[0].damping", "must be at least 0"},
      {R"({"kind": "springs", "maxAmplitude": 1})", "$.waves[0].maxAmplitude", "unknown key 'maxAmplitude'"},
      {R"({"kind": "perturbation", "maxAmplitude": 0})", "$.waves[0].maxAmplitude", "must be greater than 0"},
      {R"({"kind": "perturbation", "points": []})", "$.waves[0].points", "unknown key 'points'"},
      {R"({"kind": "controlPoints"})", "$.waves[0]", "missing key 'points'"},
      {R"({"kind": "controlPoints", "points": {"x": 0, "z": 0}})", "$.waves[0].points",
       "expected an array of objects, got an object"},
      {R"({"kind": "controlPoints", "points": []})", "$.waves[0].points", "must hold 1 to 100000 items (got 0)"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}, 3]})", "$.waves[0].points[1]",
       "expected an object, got an integer"},
      {R"({"kind": "controlPoints", "points": [{"x": 0}]})", "$.waves[0].points[0]", "missing key 'z'"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0, "y": 1}]})", "$.waves[0].points[0].y",
       "unknown key 'y'"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}, {"x": "left", "z": 0}]})",
       "$.waves[0].points[1].x", "expected a number, got a string"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}], "frequency": 12.5})", "$.waves[0].frequency",
       "must be below half the frame rate"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}], "cycles": 0})", "$.waves[0].cycles",
       "must be at least 1"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}], "cycles": 1.5})", "$.waves[0].cycles",
       "expected an integer"},
      {R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}], "startTime": -1})", "$.waves[0].startTime",
       "must be at least 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    std::vector<SceneError> errors;
    const std::optional<Scene> scene = parseScene(oneWave(c.wave), errors);
    // Valid cases end here: the error list is printed only to help diagnose a failure, and its
    // size is not checked.
    if (*c.path == '\0') {
      EXPECT_TRUE(scene.has_value()) << describe(errors);
      continue;
    }
    EXPECT_FALSE(scene.has_value());
    // Exactly one error, so a single fault must not also drag follow-on errors into the report.
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    EXPECT_EQ(errors[0].path, c.path);
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
  }
}

// Parsing does not know where the surface lies, so (30, 0) is accepted. Only the build, which has
// the 4 m surface, refuses it. The path names the second point, index 1.
TEST(RippleKinds, APointOffTheSurfaceIsRefusedWhenTheSurfaceIsBuilt) {
  std::vector<SceneError> errors;
  const std::optional<Scene> scene =
      parseScene(oneWave(R"({"kind": "controlPoints", "points": [{"x": 0, "z": 0}, {"x": 30, "z": 0}]})"), errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  SceneSurface surface;
  EXPECT_FALSE(surface.build(*scene));
  EXPECT_EQ(surface.error(), "$.waves[0].points[1]: (30, 0) m is not over the surface");
}

// Waves s and d leave keys out, to check what the library chooses for them. Waves t, p and c give
// values, to check that those values reach the library unchanged.
TEST(RippleKinds, TheScenesValuesReachTheLibrarysWaves) {
  std::vector<SceneError> errors;
  const std::optional<Scene> scene = parseScene(
      oneWave(R"({"kind": "springs", "name": "s"},
                 {"kind": "springs", "name": "t", "speed": 1.5, "damping": 0.5},
                 {"kind": "perturbation", "name": "p", "maxAmplitude": 0.03},
                 {"kind": "controlPoints", "name": "c", "points": [{"x": 0.52, "z": -0.49}, {"x": -1, "z": 1}],
                  "startTime": 0.2, "cycles": 3, "frequency": 2, "amplitude": 0.01},
                 {"kind": "controlPoints", "name": "d", "points": [{"x": 0, "z": 0}]})"),
      errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  SceneSurface surface;
  ASSERT_TRUE(surface.build(*scene)) << surface.error();
  vantor::WaveSurface& library = surface.library();
  auto wave = [&](const char* name) { return library.getWave(vantor::VT_String(name)); };
  // These mirror the polygonSize and frameRate that oneWave writes.
  const double side = 0.1, rate = 25.0;

  // Left out: the library's own choice at the first attachment, half a side
  // per frame (ripples at √1.5 times that), damping 0.1, clamp one side.
  const auto* s = dynamic_cast<const vantor::SpringsWave*>(wave("s"));
  ASSERT_NE(s, nullptr);
  // 0.1 × 25 / 2 = 1.25 m/s.
  EXPECT_NEAR(s->getMdl_Pert_Velocity(), side * rate / 2, 1e-6);  // the surface keeps 1/rate as a float
  EXPECT_DOUBLE_EQ(s->getMdl_Spring_K_Damping(), 0.1);
  EXPECT_DOUBLE_EQ(s->getMdl_Spring_MaxAmp(), side);
  // Given: the ripple speed c = s·√(3κ/2) of the six-neighbour stencil is the scene's speed.
  const auto* t = dynamic_cast<const vantor::SpringsWave*>(wave("t"));
  ASSERT_NE(t, nullptr);
  // Solving 0.1·√(1.5κ) = 1.5 gives κ = (1.5 / 0.1)² / 1.5 = 150.
  EXPECT_NEAR(side * std::sqrt(1.5 * t->getSpringK()), 1.5, 1e-12);
  EXPECT_DOUBLE_EQ(t->getMdl_Spring_K_Damping(), 0.5);
  const auto* p = dynamic_cast<const vantor::PerturbationWave*>(wave("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->getMdl_Spring_MaxAmp(), 0.03);

  const auto* c = dynamic_cast<const vantor::CntrlPntsWave*>(wave("c"));
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->getStartTime(), 0.2);
  EXPECT_EQ(c->getCycles(), 3);
  EXPECT_DOUBLE_EQ(c->getFrequency(), 2.0);
  EXPECT_DOUBLE_EQ(c->getAmplitude(), 0.01);
  ASSERT_EQ(c->getNumPoints(), 2);
  // Each point stands on its nearest vertex, within half a side or so.
  const double given[2][2] = {{0.52, -0.49}, {-1, 1}};
  int k = 0;
  // The points form a linked list walked through `next`, and k indexes `given`, so this also
  // checks that the points keep the scene's order.
  for (const CP* point = c->getPoints(); point != nullptr; point = point->next, ++k) {
    const auto& at = library.mesh.vertices[static_cast<std::uint32_t>(point->vertex)].position;
    // The distance is taken in x and z only; vertex height does not enter.
    EXPECT_LE(std::hypot(at.x - given[k][0], at.z - given[k][1]), 0.6 * side);
  }
  const auto* d = dynamic_cast<const vantor::CntrlPntsWave*>(wave("d"));
  ASSERT_NE(d, nullptr);
  // Wave d gave nothing but its point, so frequency 1, amplitude side (0.1 m) and 5 cycles all
  // come from the library.
  EXPECT_DOUBLE_EQ(d->getFrequency(), 1.0);
  EXPECT_DOUBLE_EQ(d->getAmplitude(), side);  // the library's default, not −1
  EXPECT_EQ(d->getCycles(), 5);
}

// The leading edge of a control point's ring (where the water first moves
// by 2 % of the amplitude) runs outwards at the scene's speed: measured
// between two frames, so the oscillation's start cancels.
TEST(RippleKinds, AControlPointsRingSpreadsAtTheScenesSpeed) {
  // An 8 m surface of 0.05 m polygons on two workers, with undamped ripples at 0.7 m/s from a
  // single point at the origin.
  std::vector<SceneError> errors;
  const std::optional<Scene> scene = parseScene(
      R"({"surface": {"size": [8, 8], "polygonSize": 0.05, "frameRate": 25, "workers": 2},
          "waves": [{"kind": "controlPoints", "points": [{"x": 0, "z": 0}], "startTime": 0.1, "cycles": 3,
                     "frequency": 1.5, "amplitude": 0.04, "speed": 0.7, "damping": 0}]})",
      errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  SceneSurface surface;
  ASSERT_TRUE(surface.build(*scene)) << surface.error();
  const SWMalla& mesh = surface.mesh();
  // Distances are measured from the rest position of the vertex nearest the origin, so the point's
  // snap to the grid does not bias the radius.
  const int at = mesh.GetNearestPoint(vantor::Vector3<double>(0, 0, 0));
  ASSERT_GE(at, 0);
  const auto& centre = mesh.vertices[static_cast<std::uint32_t>(at)].initPos;
  // Returns the greatest x-z distance from the centre of any vertex whose height exceeds 2 % of
  // 0.04 m, that is 0.0008 m. It returns 0 while the water is still.
  auto front = [&] {
    double r = 0;
    for (int i = 0; i < mesh.numVrtx; ++i) {
      const auto& v = mesh.vertices[static_cast<std::uint32_t>(i)];
      if (std::fabs(v.position.y) > 0.02 * 0.04) r = std::max(r, std::hypot(v.initPos.x - centre.x, v.initPos.z - centre.z));
    }
    return r;
  };
  double first = 0, last = 0;
  // The ring is sampled at frame 15 and at frame 55: 40 frames at 25 fps, or 1.6 s, so the front
  // should advance about 0.7 × 1.6 = 1.12 m.
  for (int frame = 1; frame <= 55; ++frame) {
    surface.step(frame);
    if (frame == 15) first = front();
  }
  last = front();
  const double speed = (last - first) / (40 / 25.0);
  // The tolerance is 3 % of 0.7, that is 0.021 m/s.
  EXPECT_NEAR(speed, 0.7, 0.7 * 0.03) << "front at " << first << " m and " << last << " m";
  EXPECT_LT(last, 3.5);  // no reflection from the edges yet
}

// The shipped example: every frame the same bits on one worker and on two.
TEST(RippleKinds, TheRipplesExampleBakesTheSameOnOneAndTwoWorkers) {
  // The same parsed scene is baked once with one worker and once with two. Each stored frame is
  // its positions followed by its normals, kept in frames[workers − 1].
  std::vector<SceneError> errors;
  std::optional<Scene> scene = parseScene(test::readText(SWCORE_SOURCE_DIR "/scenes/ripples.json"), errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  std::vector<std::vector<float>> frames[2];
  for (int workers : {1, 2}) {
    // A fresh SceneSurface is built for each worker count, so nothing carries over from the first
    // bake.
    scene->surface.workers = workers;
    SceneSurface surface;
    ASSERT_TRUE(surface.build(*scene)) << surface.error();
    for (int frame = scene->frames.first; frame <= scene->frames.last; ++frame) {
      surface.step(frame);
      std::vector<float> positions, normals;
      ASSERT_TRUE(surface.readFrame(positions, normals)) << surface.error();
      positions.insert(positions.end(), normals.begin(), normals.end());
      frames[workers - 1].push_back(std::move(positions));
    }
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  // memcmp compares bits, so even a sign change of zero between the two bakes fails the test.
  for (std::size_t f = 0; f < frames[0].size(); ++f)
    ASSERT_EQ(0, std::memcmp(frames[0][f].data(), frames[1][f].data(), frames[0][f].size() * sizeof(float)))
        << "frame " << f + 1;
  // And the water did move: rings of a few centimetres.
  float highest = 0;
  const std::vector<float>& last = frames[0].back();
  // Takes every third value from index 1 of the first half, i.e. the y of each position, which
  // assumes the normals add exactly as many values as the positions.
  for (std::size_t i = 1; i < last.size() / 2; i += 3) highest = std::max(highest, std::fabs(last[i]));
  EXPECT_GT(highest, 0.005f);
  EXPECT_LT(highest, 0.1f);
}

}  // namespace
}  // namespace swtool
