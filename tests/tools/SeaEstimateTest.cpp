#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Scene.h"
#include "tools/SceneSurface.h"
#include "tools/SeaEstimate.h"

namespace swtool {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kG = 9.81;

Scene sceneOf(const std::string& text) {
  std::vector<SceneError> errors;
  std::optional<Scene> scene = parseScene(text, errors);
  EXPECT_TRUE(scene.has_value()) << (errors.empty() ? "" : errors[0].message);
  return scene.value_or(Scene{});
}

// Hs = 4σ against the waves' own physics: a trochoid's vertical motion is
// a·sin, so σ = a/√2; a sum of independent trains has σ² = Σ A²/2.
TEST(SeaEstimate, SignificantHeightsFollowFromTheWavesAmplitudes) {
  const Scene gerstner = sceneOf(R"({"waves": [{"kind": "gerstner", "amplitude": 0.2, "wavelength": 3,
                                                "speed": 1.5}]})");
  const SeaEstimate g = estimateSea(gerstner);
  EXPECT_NEAR(g.waves[0].significantHeight, 2.0 * std::sqrt(2.0) * 0.2, 0.03 * 0.566);
  EXPECT_DOUBLE_EQ(g.waves[0].wavelength, 3.0);
  EXPECT_DOUBLE_EQ(g.waves[0].period, 2.0);

  const Scene spectrum = sceneOf(R"({"waves": [{"kind": "spectrum", "trains": 16, "minFrequency": 0.25,
                                                "maxFrequency": 1.5, "heightScale": 0.05}]})");
  double variance = 0.0;
  for (int i = 0; i < 16; ++i) {
    const double w = 2.0 * kPi * std::pow((i + 1) / 16.0, 2.0);
    const double a = 0.05 * std::sqrt(75.0 * std::exp(-5.0 / (w * w)) / std::pow(w, 5.0));
    variance += a * a / 2.0;
  }
  const SeaEstimate s = estimateSea(spectrum);
  EXPECT_NEAR(s.waves[0].significantHeight, 4.0 * std::sqrt(variance), 0.05 * 4.0 * std::sqrt(variance));
  // Deep water: L = g·T²/2π.
  const double T = s.waves[0].period;
  EXPECT_NEAR(s.waves[0].wavelength, 9.812865 * T * T / (2.0 * kPi), 1e-6);

  // Two independent waves: the variances add; a weight scales the height.
  const Scene both = sceneOf(R"({"waves": [
      {"kind": "gerstner", "amplitude": 0.2, "wavelength": 3, "speed": 1.5},
      {"kind": "spectrum", "weight": 2, "trains": 16, "minFrequency": 0.25, "maxFrequency": 1.5,
       "heightScale": 0.05}]})");
  const SeaEstimate sum = estimateSea(both);
  EXPECT_NEAR(sum.waves[1].significantHeight, 2.0 * s.waves[0].significantHeight, 1e-3);
  const double expected = std::hypot(sum.waves[0].significantHeight, sum.waves[1].significantHeight);
  EXPECT_NEAR(sum.sum.significantHeight, expected, 0.05 * expected);
  EXPECT_FALSE(sum.sumLeavesOut);
}

// A bare ocean takes its tile from the surface: its waves are as long as the
// surface and move at their deep-water speed (T = √(2π·L/g)), its height is
// a modest fraction of the tile.
TEST(SeaEstimate, ABareOceanFitsTheSurfaceItIsPutOn) {
  for (double side : {10.0, 40.0}) {
    const std::string size = std::to_string(side);
    const Scene scene = sceneOf(R"({"surface": {"size": [)" + size + "," + size + R"(], "polygonSize": )" +
                                std::to_string(side / 50) + R"(}, "waves": [{"kind": "ocean"}]})");
    EXPECT_DOUBLE_EQ(scene.waves[0].param("patchSize"), side);
    const SeaEstimate sea = estimateSea(scene);
    const WaveEstimate& ocean = sea.waves[0];
    EXPECT_NEAR(ocean.wavelength, side, 1e-3) << side;
    EXPECT_NEAR(ocean.period, std::sqrt(2.0 * kPi * ocean.wavelength / kG), 1e-3) << side;
    EXPECT_GT(ocean.significantHeight, side / 100) << side;
    EXPECT_LT(ocean.significantHeight, side / 15) << side;
  }
  // Given values are kept.
  const Scene given = sceneOf(R"({"waves": [{"kind": "ocean", "patchSize": 500, "heightScale": 0.006}]})");
  EXPECT_DOUBLE_EQ(given.waves[0].param("patchSize"), 500.0);
  EXPECT_DOUBLE_EQ(given.waves[0].param("heightScale"), 0.006);
}

// The grid snaps to whole sides along x and whole rows along z: the extent
// reported is the one the built surface's rest pose covers.
TEST(SeaEstimate, TheExtentIsThatOfTheBuiltGrid) {
  for (const char* text : {R"({"surface": {"size": [10, 10], "polygonSize": 0.2}, "waves": []})",
                           R"({"surface": {"size": [7, 3], "polygonSize": 0.45}, "waves": []})"}) {
    const Scene scene = sceneOf(text);
    SceneSurface surface;
    ASSERT_TRUE(surface.build(scene));
    FrameBuffers rest;
    surface.readRestPose(rest);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (std::size_t i = 0; i < rest.positions.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], double(rest.positions[i]));
      hi[i % 3] = std::max(hi[i % 3], double(rest.positions[i]));
    }
    const auto [x, z] = gridExtent(scene.surface);
    EXPECT_NEAR(x, hi[0] - lo[0], 1e-4) << text;
    EXPECT_NEAR(z, hi[2] - lo[2], 1e-4) << text;
  }
  const auto [x, z] = gridExtent(SurfaceSettings{});
  EXPECT_NEAR(x, 9.8, 1e-9);
  EXPECT_NEAR(z, 10.05, 0.005);
}

TEST(SeaEstimate, ScenesMayCarryComments) {
  std::vector<SceneError> errors;
  const std::optional<Scene> scene = parseScene(R"({
    // a swell
    "waves": [{"kind": "gerstner", /* metres */ "amplitude": 0.3}]
  })", errors);
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ(scene->waves[0].param("amplitude"), 0.3);
}

}  // namespace
}  // namespace swtool
