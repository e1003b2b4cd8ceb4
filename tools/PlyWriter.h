#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/MeshArrays.h"

namespace swtool {

/// Writes binary little-endian PLY 1.0: an element "vertex" with float
/// properties x, y, z, then nx, ny, nz and s, t when given, and an element
/// "face" with a "vertex_indices" list (uchar count, int indices).
class PlyWriter {
 public:
  /// Writes `mesh` to `path` atomically with `comment` as a header comment
  /// (it must not contain a line break). False, with `error()`, on bad arrays
  /// or a file error.
  bool write(const std::string& path, const MeshArrays& mesh, std::string_view comment);
  const std::string& error() const { return error_; }

 private:
  std::vector<unsigned char> bytes_;
  std::string error_;
};

}  // namespace swtool
