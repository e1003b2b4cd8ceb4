// The foam layer of a scene as the swcore program bakes it: grey PNGs read
// back by the image reader (and by pngcheck when it is installed), the same
// bytes on 1 and 2 workers, the depth map and the scene's foam errors.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "swcore/host/VT_Image.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

namespace fs = std::filesystem;
using test::readBytes;

// A 4 m × 4 m sea with a steep swell and a choppy ocean, foam from both.
constexpr const char* kFoamScene = R"({
  "seed": 3,
  "frames": 12,
  "surface": {"size": [4, 4], "polygonSize": 0.2, "frameRate": 25},
  "waves": [
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.15, "wavelength": 1.5, "speed": 1.53, "direction": 30},
    {"kind": "ocean", "name": "Ocean", "resolutionPower": 5, "patchSize": 4, "windSpeed": 6, "heightScale": 3,
     "choppy": true, "choppyFactor": 1.0}
  ],
  "foam": {"resolution": 32, "dissipation": 0.1,
           "folding": {"threshold": 0.05, "amount": 20}, "crests": {"threshold": 0.05, "amount": 10}},
  "outputs": {"name": "sea", "formats": ["foam"]}
})";

// Uses the tool-run fixture's path() and swcore() helpers, with no state of its own.
class FoamOutput : public test::ToolRunTest {};

TEST_F(FoamOutput, OneGreyPngPerFrameWithFoamOnTheCrests) {
  test::writeText(path("sea.json"), kFoamScene);
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out out --quiet", &output), 0) << output;
  for (int frame = 1; frame <= 12; ++frame) {
    char name[32];
    // Frames are numbered from 0001 with four digits, and the scene asks for 12.
    std::snprintf(name, sizeof(name), "out/sea.foam.%04d.png", frame);
    ASSERT_TRUE(fs::exists(path(name))) << name;
  }
  // No frame beyond the scene's frame count is written.
  EXPECT_FALSE(fs::exists(path("out/sea.foam.0013.png")));
  vantor::VT_Image last;
  ASSERT_TRUE(last.read(path("out/sea.foam.0012.png").c_str()));
  EXPECT_EQ(last.width(), 32u);
  EXPECT_EQ(last.height(), 32u);
  // 8 bits per pixel means a single grey channel.
  EXPECT_EQ(last.bitsPerPixel(), 8u) << "a grey picture";
  unsigned white = 0, black = 0;
  for (unsigned x = 0; x < 32; ++x)
    for (unsigned y = 0; y < 32; ++y) {
      // Byte 0 is the grey level. Above 128 counts as white foam and below 16 as dark.
      white += last.pixel(x, y)[0] > 128;
      black += last.pixel(x, y)[0] < 16;
    }
  EXPECT_GT(white, 0u) << "crests are white";
  EXPECT_GT(black, 0u) << "troughs stay dark";

  // run.json records the layer.
  const auto summary = nlohmann::json::parse(test::readText(path("out/run.json")));
  EXPECT_EQ(summary["foam"]["resolution"], 32);
  EXPECT_EQ(summary["outputs"]["files"]["foam"], "sea.foam.####.png");

  // An independent reader, when the machine has it (CI installs it).
  if (std::system("command -v pngcheck > /dev/null 2>&1") == 0) {
    EXPECT_EQ(test::runShell("pngcheck -q '" + path("out/sea.foam.0012.png") + "'", output), 0) << output;
  }
}

TEST_F(FoamOutput, TheSameBytesWhateverTheWorkerCount) {
  test::writeText(path("sea.json"), kFoamScene);
  std::string output;
  // --frames 6 overrides the scene's 12 frames.
  ASSERT_EQ(swcore("run sea.json --out one --threads 1 --frames 6 --quiet", &output), 0) << output;
  ASSERT_EQ(swcore("run sea.json --out two --threads 2 --frames 6 --quiet", &output), 0) << output;
  for (int frame : {1, 6}) {
    const std::string name = "sea.foam.000" + std::to_string(frame) + ".png";
    // Compares the first and the last of the six frames.
    EXPECT_EQ(readBytes(path("one/" + name)), readBytes(path("two/" + name))) << name;
  }
}

TEST_F(FoamOutput, FormatFoamWithoutAFoamBlockBakesAnEmptyLayer) {
  test::writeText(path("calm.json"), R"({"frames": 2, "surface": {"size": [2, 2], "polygonSize": 0.25},
    "waves": [{"kind": "gerstner", "amplitude": 0.05}]})");
  std::string output;
  // --format foam adds the layer even though the scene has no foam block. The output name then
  // falls back to surface.
  ASSERT_EQ(swcore("run calm.json --out out --format foam --quiet", &output), 0) << output;
  vantor::VT_Image image;
  ASSERT_TRUE(image.read(path("out/surface.foam.0002.png").c_str()));
  EXPECT_EQ(image.width(), 128u) << "the layer's default resolution";
}

TEST_F(FoamOutput, ADepthMapIsReadRelativeToTheSceneAndABadOneRefused) {
  fs::create_directories(path("scenes"));
  // A small image saved next to the scene, to be used as its depth map.
  vantor::VT_Image map(4, 4, 8, 8);
  ASSERT_TRUE(map.write(path("scenes/depth.png").c_str()));
  const std::string scene = R"({"frames": 1, "surface": {"size": [2, 2], "polygonSize": 0.25},
    "waves": [], "foam": {"depthMap": "DEPTH"}, "outputs": {"formats": ["obj"]}})";
  auto withMap = [&](const std::string& file) {
    std::string text = scene;
    // 5 is the length of the DEPTH placeholder it replaces.
    text.replace(text.find("DEPTH"), 5, file);
    return text;
  };
  test::writeText(path("scenes/good.json"), withMap("depth.png"));
  std::string output;
  // The scene says depth.png, which resolves against scenes/, not against the working directory.
  EXPECT_EQ(swcore("run scenes/good.json --out out --quiet", &output), 0) << output;

  test::writeText(path("scenes/empty.png"), "");
  struct Case {
    const char* file;
    const char* why;
  } cases[] = {{"missing.png", "no such file"}, {"empty.png", "zero bytes"}, {".", "a directory"}};
  for (const Case& c : cases) {
    test::writeText(path("scenes/bad.json"), withMap(c.file));
    // A depth map that cannot be read fails the run with 1, not as a scene error with 2, and the
    // message names $.foam.depthMap.
    EXPECT_EQ(swcore("run scenes/bad.json --out bad --quiet", &output), 1) << c.why;
    EXPECT_NE(output.find("$.foam.depthMap"), std::string::npos) << c.why << ": " << output;
  }
}

TEST_F(FoamOutput, SceneErrorsNameTheirPlace) {
  struct Case {
    const char* foam;
    const char* where;
  } cases[] = {
      {R"({"resolution": 0})", "$.foam.resolution"},
      {R"({"resolution": 5000})", "$.foam.resolution"},
      {R"({"dissipation": -1})", "$.foam.dissipation"},
      {R"({"folding": {"amount": -2}})", "$.foam.folding.amount"},
      {R"({"crests": {"threshold": "high"}})", "$.foam.crests.threshold"},
      {R"({"depthMap": ""})", "$.foam.depthMap"},
      {R"({"colour": 1})", "$.foam"},
      {R"([])", "$.foam"},
  };
  for (const Case& c : cases) {
    // Each foam value is spliced into a minimal scene. The [] case makes foam an array instead of
    // an object.
    test::writeText(path("bad.json"), std::string(R"({"frames": 1, "waves": [], "foam": )") + c.foam + "}");
    std::string output;
    // Every case is a scene error, exit code 2, and the message names the field's path, or $.foam
    // for an unknown key or wrong type.
    EXPECT_EQ(swcore("run bad.json --out out --quiet", &output), 2) << c.foam;
    EXPECT_NE(output.find(c.where), std::string::npos) << c.foam << ": " << output;
  }
}

}  // namespace
}  // namespace swtool

#if SWCORE_TOOL_OPENEXR
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

namespace swtool {
namespace {

// Reads one float channel of an EXR file, rows top to bottom.
std::vector<float> exrChannel(const std::string& file, const char* channel, int& width, int& height) {
  Imf::InputFile in(file.c_str());
  const Imath::Box2i window = in.header().dataWindow();
  // Data-window bounds are inclusive, hence the +1.
  width = window.max.x - window.min.x + 1;
  height = window.max.y - window.min.y + 1;
  std::vector<float> values(std::size_t(width) * height);
  Imf::FrameBuffer buffer;
  // Each value is one float apart, and one row is width floats.
  buffer.insert(channel, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values.data()), sizeof(float),
                                    sizeof(float) * std::size_t(width)));
  in.setFrameBuffer(buffer);
  in.readPixels(window.min.y, window.max.y);
  return values;
}

class OceanBake : public test::ToolRunTest {};

TEST_F(OceanBake, DisplacementAndFoldingMapsOfTheTile) {
  test::writeText(path("sea.json"), kFoamScene);
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out out --format exr --frames 3 --quiet", &output), 0) << output;
  int width = 0, height = 0;
  // The tile's height is in channel G, and below the sideways dx is in R.
  const std::vector<float> heights = exrChannel(path("out/sea.displacement.0003.exr"), "G", width, height);
  EXPECT_EQ(width, 32) << "2^resolutionPower cells";
  EXPECT_EQ(height, 32);
  const std::vector<float> dx = exrChannel(path("out/sea.displacement.0003.exr"), "R", width, height);
  const std::vector<float> folding = exrChannel(path("out/sea.folding.0003.exr"), "Y", width, height);
  double mean = 0.0, lowest = 1e9, highest = -1e9, foldMax = -1e9, sideways = 0.0;
  for (std::size_t k = 0; k < heights.size(); ++k) {
    ASSERT_TRUE(std::isfinite(heights[k]) && std::isfinite(dx[k]) && std::isfinite(folding[k])) << k;
    mean += heights[k];
    lowest = std::min<double>(lowest, heights[k]);
    highest = std::max<double>(highest, heights[k]);
    foldMax = std::max<double>(foldMax, folding[k]);
    sideways = std::max<double>(sideways, std::fabs(dx[k]));
  }
  mean /= double(heights.size());
  // A random sea: heights about a zero mean (no k = 0 mode), crests and troughs, choppy sideways motion.
  EXPECT_LT(std::fabs(mean), 0.1 * (highest - lowest));
  EXPECT_LT(lowest, 0.0);
  EXPECT_GT(highest, 0.0);
  EXPECT_GT(sideways, 0.0);
  EXPECT_GT(foldMax, 0.0);
  // Runs only when exrheader is installed, to confirm the folding map is a 32-bit float Y channel.
  if (std::system("command -v exrheader > /dev/null 2>&1") == 0) {
    ASSERT_EQ(test::runShell("exrheader '" + path("out/sea.folding.0003.exr") + "'", output), 0) << output;
    EXPECT_NE(output.find("Y, 32-bit floating-point"), std::string::npos) << output;
  }
}

TEST_F(OceanBake, ASceneWithoutAnOceanIsARunFailure) {
  test::writeText(path("calm.json"), R"({"frames": 1, "surface": {"size": [2, 2], "polygonSize": 0.25},
    "waves": [{"kind": "gerstner", "amplitude": 0.05}]})");
  std::string output;
  // The exr bake needs an ocean wave, so a scene without one fails with 1 and writes no
  // displacement file.
  EXPECT_EQ(swcore("run calm.json --out out --format exr --quiet", &output), 1);
  EXPECT_NE(output.find("no ocean wave"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(path("out/surface.displacement.0001.exr")));
}

}  // namespace
}  // namespace swtool
#endif
