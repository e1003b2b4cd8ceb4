/*
 * Checks scene parsing and its helpers. Every bad scene fails with an error that carries a JSON
 * path, and the parser collects all of a file's errors in one pass. The shipped default scene
 * parses, and omitted wave parameters take their kind's defaults. The tests also cover frame
 * ranges and format lists from the command line, grid counts from surface size and polygon side,
 * and a missing scene file reported as a scene error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/DefaultScene.h"
#include "tools/Scene.h"
#include "tools/SceneFile.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

// Joins every error as an indented "path: message" line, so a failing expectation shows all the
// parser reported, not just the missing match.
std::string describe(const std::vector<SceneError>& errors) {
  std::string text;
  for (const SceneError& e : errors) text += "  " + e.path + ": " + e.message + "\n";
  return text;
}

// Each case must make parseScene return no scene and must produce at least one error whose path
// equals `path` exactly. That error's message must also contain `message` anywhere, so wording may
// run on past the fragment (as with "must be at least 0 (got -1)"). Other errors in the list are
// allowed.
TEST(SceneErrors, EachIsReportedWithItsPathAndAPlainMessage) {
  struct Case {
    const char* scene;
    // Paths start at "$" for the root, add ".key" for object members and "[i]" for array elements,
    // as in $.surface.size[1]. An error about a whole object, such as a wave lacking its kind,
    // sits on the object's own path.
    const char* path;
    const char* message;
    const char* comment;
  } cases[] = {
      {R"({"waves": [{"kind": "wobble"}]})", "$.waves[0].kind", "unknown wave kind 'wobble'", "unknown kind"},
      {R"({"waves": [{"kind": "gerstnr"}]})", "$.waves[0].kind", "did you mean 'gerstner'", "typo gets a hint"},
      {R"({"waves": [{"kind": "gerstner", "amplitude": "big"}]})", "$.waves[0].amplitude",
       "expected a number, got a string", "wrong type"},
      {R"({"waves": [{"kind": "gerstner", "wavelength": 0}]})", "$.waves[0].wavelength", "must be greater than 0",
       "zero wavelength would divide by zero"},
      {R"({"waves": [{"kind": "gerstner", "amplitude": -1}]})", "$.waves[0].amplitude", "must be at least 0 (got -1)",
       "out of range below"},
      {R"({"waves": [{"kind": "ocean", "resolutionPower": 30}]})", "$.waves[0].resolutionPower",
       "must be at most 11", "a 2^30 tile would not fit in memory"},
      {R"({"waves": [{"kind": "spectrum", "trains": 2.5}]})", "$.waves[0].trains", "expected an integer, got 2.5",
       "fractional count"},
      {R"({"waves": [{"kind": "spectrum", "minFrequency": 2, "maxFrequency": 1}]})", "$.waves[0].maxFrequency",
       "must not be below minFrequency", "inverted band"},
      {R"({"waves": [{"kind": "ocean", "choppy": 1}]})", "$.waves[0].choppy", "expected true or false",
       "number for a boolean"},
      {R"({"waves": [{"kind": "gerstner", "amplitud": 1}]})", "$.waves[0].amplitud",
       "unknown key 'amplitud' (did you mean 'amplitude'?)", "unknown key in a wave"},
      {R"({"waves": [{"kind": "fractal", "windSpeed": 3}]})", "$.waves[0].windSpeed", "unknown key 'windSpeed'",
       "a parameter of another kind"},
      {R"({"waves": [{"weight": 1}]})", "$.waves[0]", "missing key 'kind'", "wave without a kind"},
      {R"({"waves": [{"kind": "gerstner", "name": "A"}, {"kind": "spectrum", "name": "A"}]})", "$.waves[1].name",
       "already named 'A'", "duplicate wave names"},
      {R"({"waves": [{"kind": "gerstner", "name": ""}]})", "$.waves[0].name", "must not be empty", "empty name"},
      {R"({"waves": [{"kind": "gerstner", "amplitude": 1, "amplitude": 2}]})", "$.waves[0].amplitude",
       "duplicate key 'amplitude'", "the parser would keep only the last"},
      {R"({"waves": {}})", "$.waves", "expected an array", "waves not a list"},
      {R"({})", "$", "missing key 'waves'", "no waves key"},
      {R"({"waves": [], "frobnicate": true})", "$.frobnicate", "unknown key 'frobnicate'", "unknown top-level key"},
      {R"({"waves": [], "version": 2})", "$.version", "reads scene version 1", "future format"},
      {R"({"waves": [], "seed": -1})", "$.seed", "must be at least 0", "negative seed"},
      {R"({"waves": [], "frames": 0})", "$.frames", "must be at least 1", "no frames"},
      {R"({"waves": [], "frames": {"start": 10, "end": 5}})", "$.frames", "start (10) is after end (5)",
       "inverted range"},
      {R"({"waves": [], "frames": "all"})", "$.frames", "expected a frame count or an object", "frames as text"},
      {R"({"waves": [], "surface": {"size": [10]}})", "$.surface.size", "two numbers", "size with one value"},
      {R"({"waves": [], "surface": {"size": [10, -3]}})", "$.surface.size[1]", "must be greater than 0",
       "negative size"},
      {R"({"waves": [], "surface": {"polygonSize": 0}})", "$.surface.polygonSize", "must be greater than 0",
       "zero polygon"},
      {R"({"waves": [], "surface": {"size": [1000, 1000], "polygonSize": 0.01}})", "$.surface.polygonSize",
       "vertices; at most", "a grid too large for memory and 32-bit counts"},
      {R"({"waves": [], "surface": {"workers": 0}})", "$.surface.workers", "must be at least 1", "no worker"},
      {R"({"waves": [], "surface": {"frameRate": 0}})", "$.surface.frameRate", "must be at least 1",
       "zero frame rate would divide by zero"},
      {R"({"waves": [], "surface": {"axis": 4}})", "$.surface.axis", "must be at most 3", "axis setting"},
      {R"({"waves": [], "surface": {"position": [0, 0]}})", "$.surface.position", "three numbers", "short vector"},
      {R"({"waves": [], "surface": {"angles": [0, "x", 0]}})", "$.surface.angles[1]", "expected a number",
       "vector element"},
      {R"({"waves": [], "outputs": {"formats": ["obj", "fbx"]}})", "$.outputs.formats[1]",
       "unknown output format 'fbx'", "unsupported format"},
      {R"({"waves": [], "outputs": {"formats": []}})", "$.outputs.formats", "at least one format", "no format"},
      {R"({"waves": [], "outputs": {"name": "../x"}})", "$.outputs.name", "not a usable file name stem",
       "a name that escapes the folder"},
      {R"({"waves": [], "outputs": {"directory": ""}})", "$.outputs.directory", "must not be empty", "no folder"},
      {R"({"waves": [1e999]})", "$", "not valid JSON", "number too large for JSON"},
      {"{\"waves\": [\n  {\"kind\": \"gerstner\",}\n]}", "$", "not valid JSON at line 2", "syntax error has a line"},
      {R"([1, 2])", "$", "expected an object, got an array", "top level not an object"},
  };
  // `found` accumulates across all errors with ||, so the order in which the parser reports them
  // does not matter.
  for (const Case& c : cases) {
    std::vector<SceneError> errors;
    EXPECT_FALSE(parseScene(c.scene, errors).has_value()) << c.comment;
    bool found = false;
    for (const SceneError& e : errors)
      found = found || (e.path == c.path && e.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << c.comment << ": expected " << c.path << ": ..." << c.message << "...\ngot:\n"
                       << describe(errors);
  }
}

// Parsing goes on after an error, so this one text gives five. They are size[1] of 0, workers as a
// string, amplitude -1, the unknown key colour, and the unknown kind nope. Stopping at the first
// error would give one.
TEST(SceneErrors, AllErrorsOfAFileAreReportedAtOnce) {
  std::vector<SceneError> errors;
  const char* scene = R"({
    "surface": {"size": [10, 0], "workers": "two"},
    "waves": [{"kind": "gerstner", "amplitude": -1, "colour": "blue"}, {"kind": "nope"}]
  })";
  EXPECT_FALSE(parseScene(scene, errors).has_value());
  EXPECT_EQ(errors.size(), 5u) << describe(errors);
}

TEST(SceneDefaults, TheDefaultSceneIsValidAndLooksLikeWater) {
  std::vector<SceneError> errors;
  // defaultSceneText is the built-in scene; it must pass the same parser and checks as any user
  // file.
  const std::optional<Scene> scene = parseScene(defaultSceneText(), errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  // Several metres of surface, about 100 frames at 25 fps, a spectrum, a Gerstner wave and the FFT ocean.
  EXPECT_GE(scene->surface.sizeX, 5.0);
  EXPECT_GE(scene->surface.sizeZ, 5.0);
  EXPECT_EQ(scene->surface.frameRate, 25);
  EXPECT_EQ(scene->frames.count(), 100);
  // Fine enough that a render shows crests, not facets (a few tens of
  // thousands of vertices), coarse enough to bake in seconds.
  const GridSize grid = gridSizeOf(scene->surface.sizeX, scene->surface.sizeZ, scene->surface.polygonSize);
  EXPECT_GE(grid.vertices, 20000u);
  EXPECT_LE(grid.vertices, 60000u);
  std::vector<std::string> kinds;
  for (const WaveSettings& w : scene->waves) kinds.push_back(w.kind);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "spectrum"), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "gerstner"), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "ocean"), kinds.end());
  // The shipped file and the built-in scene are the same text.
  EXPECT_EQ(test::readText(SWCORE_SOURCE_DIR "/scenes/default.json"), std::string(defaultSceneText()));
}

TEST(SceneDefaults, OmittedParametersTakeTheWaveKindsDefaults) {
  std::vector<SceneError> errors;
  // Only amplitude is written; every other parameter comes from the gerstner kind's defaults.
  const std::optional<Scene> scene = parseScene(R"({"waves": [{"kind": "gerstner", "amplitude": 0.5}]})", errors);
  ASSERT_TRUE(scene.has_value()) << describe(errors);
  const WaveSettings& w = scene->waves[0];
  EXPECT_EQ(w.param("amplitude"), 0.5);
  // isGiven tells a written value from a default; wavelength below reads 2.0 yet is not given.
  EXPECT_TRUE(w.isGiven("amplitude"));
  EXPECT_EQ(w.param("direction"), 30.0);
  EXPECT_EQ(w.param("wavelength"), 2.0);
  EXPECT_FALSE(w.isGiven("wavelength"));
  // weight and active are wave fields outside the parameter table, with their own defaults of 1
  // and true.
  EXPECT_EQ(w.weight, 1.0);
  EXPECT_TRUE(w.active);
}

TEST(SceneCommandLine, FrameRangesAndFormatLists) {
  struct FrameCase {
    const char* text;
    int first;
    int last;  // 0: refused
  } frameCases[] = {
      {"100", 1, 100}, {"5-20", 5, 20}, {"7-7", 7, 7}, {"0", 0, 0}, {"20-5", 0, 0},
      {"1-", 0, 0},    {"-5", 0, 0},    {"x", 0, 0},   {"1-2000000", 0, 0},
  };
  for (const FrameCase& c : frameCases) {
    FrameRange range;
    const std::string problem = parseFrameRange(c.text, range);
    // Accepted ranges always end at 1 or later, so last == 0 is free to mark cases that must
    // return a problem text. A single number N means frames 1 to N, and "a-b" is inclusive. Zero,
    // inverted, open-ended, non-numeric and overlong ranges are refused.
    if (c.last == 0) {
      EXPECT_FALSE(problem.empty()) << c.text;
    } else {
      EXPECT_EQ(problem, "") << c.text;
      EXPECT_EQ(range.first, c.first) << c.text;
      EXPECT_EQ(range.last, c.last) << c.text;
    }
  }
  // Names are matched without regard to case ("PLY"), and the result is the OR of outputBit for
  // each name. `formats` is reused below; those calls check only the returned message.
  unsigned formats = 0;
  EXPECT_EQ(parseFormatList("obj,PLY,mdd,pc2", formats), "");
  EXPECT_EQ(formats, outputBit("obj") | outputBit("ply") | outputBit("mdd") | outputBit("pc2"));
  // An empty item between commas is refused rather than skipped.
  EXPECT_NE(parseFormatList("obj,,ply", formats), "");
  EXPECT_NE(parseFormatList("ojb", formats).find("did you mean 'obj'"), std::string::npos);
}

TEST(SceneGrid, CountsMatchTheRegularGridRule) {
  // 3 m x 3 m with side 0.1: 30 columns, 34.64 rows rounded to 35 (odd),
  // 35 · 30 + 17 vertices and 59 · 34 faces.
  const GridSize grid = gridSizeOf(3.0, 3.0, 0.1);
  // The existing figures check out: 35 · 30 + 17 = 1067 vertices and 59 · 34 = 2006 faces, the
  // values asserted below.
  EXPECT_EQ(grid.columns, 30u);
  EXPECT_EQ(grid.rows, 35u);
  EXPECT_EQ(grid.vertices, 1067u);
  EXPECT_EQ(grid.faces, 2006u);
  // Smaller than three sides still gives three columns and three rows.
  const GridSize tiny = gridSizeOf(0.1, 0.1, 1.0);
  EXPECT_EQ(tiny.columns, 3u);
  EXPECT_EQ(tiny.rows, 3u);
}

using SceneFiles = test::TempDirTest;

TEST_F(SceneFiles, AnUnreadableFileIsASceneError) {
  std::vector<SceneError> errors;
  // A file that cannot be opened yields no scene and exactly one error, at path "$", rather than
  // an exception or an empty list.
  EXPECT_FALSE(loadScene(path("missing.json"), errors).has_value());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("cannot open"), std::string::npos) << errors[0].message;
  const std::string lines = formatSceneErrors(path("missing.json"), errors);
  // rfind from position 0 can only match at the start, so this asserts that the formatted text
  // begins with "file: $: cannot open".
  EXPECT_EQ(lines.rfind(path("missing.json") + ": $: cannot open", 0), 0u) << lines;
}

}  // namespace
}  // namespace swtool
