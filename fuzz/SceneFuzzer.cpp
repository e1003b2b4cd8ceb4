// Scene files of the swcore tool (JSON).
//
// Input: the scene text.
//
// Checks, besides crashes and sanitizer reports: a refused scene reports at
// least one error, each with a JSON path and a message; an accepted scene,
// written back as JSON with every setting explicit, parses again to the same
// scene (the same JSON); its cost estimate and its description (of the
// scene without its waves) are made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "SceneJson.h"
#include "tools/SceneFile.h"
#include "tools/SceneInfo.h"

using namespace swfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<swtool::SceneError> errors;
  const std::optional<swtool::Scene> scene = swtool::parseScene(text, errors);
  if (!scene) {
    SWFUZZ_CHECK(!errors.empty(), "a refused scene reports no error");
    for (const swtool::SceneError& e : errors) {
      SWFUZZ_CHECK(!e.path.empty() && e.path[0] == '$', "an error without a JSON path");
      SWFUZZ_CHECK(!e.message.empty(), "an error without a message");
    }
    return 0;
  }
  SWFUZZ_CHECK(errors.empty(), "an accepted scene reports errors");

  const std::string first = sceneToJson(*scene);
  const std::optional<swtool::Scene> again = swtool::parseScene(first, errors);
  SWFUZZ_CHECK(again.has_value(), "the scene written back from an accepted scene is refused");
  SWFUZZ_CHECK(sceneToJson(*again) == first, "write, parse, write gives another scene");

  const swtool::SceneCost cost = swtool::estimateCost(*scene);
  SWFUZZ_CHECK(cost.vertices <= swtool::kMaxVertices, "an accepted scene above the vertex limit");
  // Describing a scene measures its sea by simulating a coarse copy of it
  // (even with every wave switched off, a few hundred steps), whose cost is a
  // run's, not the reader's: the description is made of the scene without
  // its waves.
  swtool::Scene calm = *scene;
  calm.waves.clear();
  for (swtool::BodySettings& b : calm.bodies) b.wake.clear();
  const std::string description = swtool::describeScene({calm, "fuzz.json", {}});
  SWFUZZ_CHECK(!description.empty(), "an empty description");
  return 0;
}
