/*
 * Loads a scene's JSON text, either from a file or from the built-in default text, parses it, and
 * records where it came from. readWholeFile reads the file in 64 KiB blocks and refuses folders
 * and anything over 16 MiB. loadScene then hands the text to parseScene. Only when parsing
 * succeeds does it keep the scene, its text and the scene file's folder, against which relative
 * paths such as the foam depth map are resolved.
 */
#include "tools/SceneFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/DefaultScene.h"

namespace swtool {

namespace {
// A scene is a few kilobytes; a file far larger is not a scene.
constexpr long kMaxSceneBytes = 16L << 20;

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ignored;
  // Checked before fopen so that a folder gets a message naming the mistake; the error code is
  // ignored, so a failed check just falls through to fopen.
  if (std::filesystem::is_directory(path, ignored)) {
    error = "this is a folder, not a scene file; give the scene's JSON file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot open the scene file: ") + std::strerror(errno);
    return false;
  }
  text.clear();
  char block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
    text.append(block, got);
    // Checked after each block, so reading stops at most one block past the limit instead of
    // loading an arbitrarily large file.
    if (text.size() > static_cast<std::size_t>(kMaxSceneBytes)) {
      std::fclose(file);
      error = "the file is larger than 16 MiB; it is not a scene";
      return false;
    }
  }
  // fread returning 0 means either end of file or a read error; ferror tells the two apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read the scene file";
    return false;
  }
  return true;
}
}  // namespace

std::optional<LoadedScene> loadScene(const std::string& path, std::vector<SceneError>& errors) {
  errors.clear();
  LoadedScene loaded;
  std::string text;
  if (path.empty()) {
    loaded.source = "(built-in default scene)";
    text = std::string(defaultSceneText());
  } else {
    loaded.source = path;
    std::string error;
    if (!readWholeFile(path, text, error)) {
      // "$" is the JSON root path, marking a problem with the file itself rather than with a value
      // in it.
      errors.push_back({"$", error});
      return std::nullopt;
    }
  }
  std::optional<Scene> scene = parseScene(text, errors);
  if (!scene) return std::nullopt;
  loaded.scene = std::move(*scene);
  loaded.text = std::move(text);
  // The built-in scene has no file, so its folder stays as parseScene left it.
  if (!path.empty()) loaded.scene.folder = std::filesystem::path(path).parent_path().string();
  // A depth map is named relative to the scene file that names it.
  std::string& depthMap = loaded.scene.foam.depthMap;
  // Absolute depth map paths, and any path in the built-in scene, are left as written.
  if (!path.empty() && !depthMap.empty() && std::filesystem::path(depthMap).is_relative())
    depthMap = (std::filesystem::path(path).parent_path() / depthMap).string();
  return loaded;
}

std::string formatSceneErrors(const std::string& source, const std::vector<SceneError>& errors) {
  std::string text;
  for (const SceneError& e : errors) text += source + ": " + e.path + ": " + e.message + "\n";
  return text;
}

}  // namespace swtool
