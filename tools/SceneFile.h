#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/Scene.h"

namespace swtool {

/// A scene together with where it came from, for messages and run.json.
struct LoadedScene {
  Scene scene;
  std::string source;  // the file path, or "(built-in default scene)"
  std::string text;    // the scene's JSON text as read
};

/// Reads and checks the scene at `path`, or the built-in default scene when
/// `path` is empty. On failure returns nothing and `errors` holds every
/// problem, each with its JSON path ("$" for problems with the file itself).
std::optional<LoadedScene> loadScene(const std::string& path, std::vector<SceneError>& errors);

/// "source: path: message" lines, one per error.
std::string formatSceneErrors(const std::string& source, const std::vector<SceneError>& errors);

}  // namespace swtool
