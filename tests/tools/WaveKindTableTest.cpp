// The tool's table of wave kinds: every row builds its library wave from
// its defaults, and a key the tool's code asks for but no table holds is a
// hard error instead of a silent zero.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/Wave.h"
#include "tools/Scene.h"
#include "tools/SceneInfo.h"
#include "tools/SceneSurface.h"

namespace swtool {
namespace {

std::string describe(const std::vector<SceneError>& errors) {
  std::string text;
  for (const SceneError& e : errors) text += "  " + e.path + ": " + e.message + "\n";
  return text;
}

// Keys a kind needs before it can be built at all (its required keys).
const std::map<std::string, std::string> kRequired = {
    {"controlPoints", R"(, "points": [{"x": 0.5, "z": -0.5}])"},
};

std::string sceneOfOne(std::string_view kind) {
  const auto extra = kRequired.find(std::string(kind));
  return R"({"frames": 2, "surface": {"size": [3, 3], "polygonSize": 0.25}, "waves": [{"kind": ")" +
         std::string(kind) + "\"" + (extra == kRequired.end() ? "" : extra->second) + "}]}";
}

TEST(WaveKindTable, EveryRowBuildsItsLibraryWaveFromTheDefaults) {
  for (const WaveKindInfo& kind : waveKinds()) {
    SCOPED_TRACE(std::string(kind.kind));
    ASSERT_NE(kind.create, nullptr);
    EXPECT_EQ(findWaveKind(kind.kind), &kind);
    std::vector<SceneError> errors;
    const std::optional<Scene> scene = parseScene(sceneOfOne(kind.kind), errors);
    ASSERT_TRUE(scene.has_value()) << describe(errors);
    // Every key of the table is present once read, so the row's routines
    // may ask for any of them; a key they ask for that the table lacks throws.
    SceneSurface surface;
    ASSERT_NO_THROW(ASSERT_TRUE(surface.build(*scene)) << surface.error());
    ASSERT_EQ(surface.waves().size(), 1u);
    EXPECT_EQ(surface.waves()[0].second, kind.kind);
    for (const vantor::Wave* wave : surface.library().getAllWaves())
      EXPECT_EQ(std::string(wave->getTypeName().str()), std::string(kind.libraryName));
    surface.step(1);
    std::vector<float> positions, normals;
    EXPECT_TRUE(surface.readFrame(positions, normals)) << surface.error();
    EXPECT_GT(estimateCost(*scene).memoryBytes, 0u);
  }
}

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
  try {
    w.param("amplitud");
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("'amplitud'"), std::string::npos) << e.what();
  }
}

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

}  // namespace
}  // namespace swtool
