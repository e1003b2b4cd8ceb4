#pragma once

// The folder the sequence target's readers are confined to: made under the
// system's temporary directory when first asked for, filled with a few SWC
// sequences of the fuzz surface written by the library's SWC writer, and
// removed when the process ends normally. The frame-name service is confined
// to it, so that no path a stream names lists or opens anything outside it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "WaveKindTable.h"
#include "swcore/host/FileNameStitcher.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/SwcFile.h"

namespace swfuzz {

/// Names inside the sandbox, relative to it, as streams give them.
inline constexpr const char* kSandboxSequences[] = {
    "seq/sea.00001.swc",  // three frames, number before the extension
    "sea.swc.0010",       // two frames, number after the extension
    "flat7",              // one frame, no extension
    "other.00001.swc",    // another grid: refused by the grid check
    "short.00001.swc",    // shorter than its records
};

class Sandbox {
 public:
  Sandbox() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "swcore-fuzz-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) fail("the sandbox folder cannot be made");
    root = pattern;
    const SWMalla& mesh = fuzzSurface().mesh;
    const auto frame = [&](const std::string& name, double lift) {
      SWMalla copy = mesh;
      for (std::uint32_t k = 0; k < copy.vertices.size(); ++k)
        copy.vertices[k].position.y = lift + 0.01 * static_cast<double>(k % 5);
      if (!vantor::SwcFile::write(copy, (root / name).string().c_str())) fail("a sandbox frame cannot be written");
    };
    std::filesystem::create_directories(root / "seq");
    for (int n = 1; n <= 3; ++n) frame("seq/sea.0000" + std::to_string(n) + ".swc", 0.1 * n);
    frame("sea.swc.0010", -0.5);
    frame("sea.swc.0011", 0.5);
    frame("flat7", 0.25);
    SWMalla other;
    other.resetToHexaMesh(0.5, 0.2, 0.1);
    if (!vantor::SwcFile::write(other, (root / "other.00001.swc").string().c_str())) fail("the other grid's frame");
    frame("short.00001.swc", 0.0);
    std::filesystem::resize_file(root / "short.00001.swc", vantor::SwcFile::kHeaderBytes + 7);
    vantor::FileNameStitcher::instance().setConfinement(root.string());
  }
  ~Sandbox() {
    vantor::FileNameStitcher::instance().setConfinement({});
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& folder() const { return root; }

 private:
  std::filesystem::path root;
};

/// The process's sandbox, made (and the stitcher confined to it) on first use.
inline const Sandbox& sandbox() {
  static const Sandbox box;
  return box;
}

}  // namespace swfuzz
