// The library's folders are layers: each includes only its own and lower
// ones. This test reads every source and header under swcore/ and fails on
// an include that points up, or on a folder that has no layer yet.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. Folders of one rank may include each other.
const std::map<std::string, int> kLayers = {
    {"common", 0},  // shared types, the base library's typed file functions and streams
    {"host", 1},    // host services and platform stand-ins (workspace, pool, registry, FFT, images)
    {"foam", 2},    // foam density grids and rasterisers, which the mesh owns
    {"mesh", 3},    // the surface mesh; its sum reads the waves through SumTermSource
    {"waves", 4},   // Wave and the kinds
    {"surface", 5}, // WaveSurface, the registry and the step
    {"bodies", 6},  // floating bodies: they read the surface they float in
};

// Upward includes that the design needs, each with its reason.
struct Allowed {
  const char* folder;
  const char* header;
  const char* reason;
};
const Allowed kAllowed[] = {
    {"waves", "swcore/surface/WaveSurface.h",
     "a wave is bound to its surface (setWaveSurface) and reads the surface's mesh and clock"},
    {"surface", "swcore/bodies/SwBody.h",
     "the surface owns its bodies: it makes them through the factory, runs their force pass in the step and "
     "frees them (sources only; no surface header names a body's members)"},
};

bool allowed(const std::string& folder, const std::string& header) {
  for (const Allowed& a : kAllowed)
    if (folder == a.folder && header == a.header) return true;
  return false;
}

// For a line `#include "swcore/FOLDER/NAME"` (or <...>), the folder and the
// header's path; false for any other line.
bool includedFolder(const std::string& line, std::string& folder, std::string& header) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return false;
  const char close = line[at] == '"' ? '"' : '>';
  const std::size_t start = at + 1;
  const std::size_t end = line.find(close, start);
  if (end == std::string::npos) return false;
  header = line.substr(start, end - start);
  if (header.compare(0, 7, "swcore/") != 0) return false;
  const std::size_t slash = header.find('/', 7);
  if (slash == std::string::npos || slash == 7) return false;  // swcore/swcore.h names no folder
  folder = header.substr(7, slash - 7);
  return true;
}

}  // namespace

TEST(FolderLayers, NoFolderIncludesAHigherOne) {
  const fs::path root = fs::path(SWCORE_SOURCE_DIR) / "swcore";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int filesRead = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    const fs::path relative = fs::relative(entry.path(), root);
    if (std::distance(relative.begin(), relative.end()) < 2) continue;  // swcore.h sits above every layer
    const std::string folder = relative.begin()->string();
    const auto own = kLayers.find(folder);
    if (own == kLayers.end()) {
      ADD_FAILURE() << "swcore/" << folder << " has no layer: give it a rank in " << __FILE__;
      continue;
    }
    ++filesRead;
    std::ifstream in(entry.path());
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
      ++lineNumber;
      std::string target;
      std::string header;
      if (!includedFolder(line, target, header)) continue;
      const auto other = kLayers.find(target);
      if (other == kLayers.end()) {
        ADD_FAILURE() << "swcore/" << relative.generic_string() << ":" << lineNumber << " includes " << header
                      << " from a folder with no layer";
      } else if (other->second > own->second && !allowed(folder, header)) {
        ADD_FAILURE() << "swcore/" << relative.generic_string() << ":" << lineNumber << " (" << folder
                      << ") includes " << header << " (" << target << ", a higher layer)";
      }
    }
  }
  EXPECT_GT(filesRead, 50);
}

TEST(FolderLayers, EveryAllowedUpwardIncludeIsStillUsed) {
  // An exception that nothing needs any more goes, so that the table shows
  // only what the design requires.
  const fs::path root = fs::path(SWCORE_SOURCE_DIR) / "swcore";
  for (const Allowed& a : kAllowed) {
    bool used = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / a.folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (!used && std::getline(in, line))
        used = line.find("#include") != std::string::npos && line.find(a.header) != std::string::npos;
      if (used) break;
    }
    EXPECT_TRUE(used) << a.folder << " no longer includes " << a.header << ": remove the exception";
  }
}
