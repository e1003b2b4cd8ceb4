// The surface hands its triangles and UVs to the outputs before its waves
// are set up: what it hands out then is what it holds once built.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Scene.h"
#include "tools/SceneSurface.h"

namespace swtool {
namespace {

TEST(SceneSurface, TheTopologyHandedOutEarlyIsTheBuiltSurfaces) {
  // Placed and turned, with waves of several kinds and crest foam (which keeps the faces' rest areas).
  const char* text = R"({"surface": {"size": [3, 2], "polygonSize": 0.1, "position": [5, 1, -2], "angles": [0, 30, 0]},
    "waves": [{"kind": "gerstner"}, {"kind": "ocean", "resolutionPower": 5}, {"kind": "springs"},
              {"kind": "controlPoints", "points": [{"x": 0, "z": 0}]}],
    "foam": {"crests": {"threshold": 0.01, "amount": 5}}})";
  std::vector<SceneError> errors;
  const std::optional<Scene> scene = parseScene(text, errors);
  ASSERT_TRUE(scene.has_value()) << (errors.empty() ? "" : errors[0].message);

  SceneSurface surface;
  int calls = 0;
  std::vector<std::uint32_t> earlyTriangles;
  std::vector<float> earlyUvs;
  surface.setTopologyReady([&] {
    ++calls;
    earlyTriangles = surface.triangles();
    earlyUvs = surface.uvs();
  });
  ASSERT_TRUE(surface.build(*scene)) << surface.error();
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(earlyTriangles.size(), 3 * std::size_t(surface.faceCount()));
  ASSERT_EQ(earlyUvs.size(), 2 * std::size_t(surface.vertexCount()));
  EXPECT_EQ(earlyTriangles, surface.triangles());
  EXPECT_EQ(earlyUvs, surface.uvs());
  EXPECT_GT(*std::max_element(earlyUvs.begin(), earlyUvs.end()), 0.99f) << "the UVs span the rest box";
}

}  // namespace
}  // namespace swtool
