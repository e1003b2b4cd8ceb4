#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/AtomicFile.h"
#include "tools/MeshArrays.h"

namespace swtool {

/// Writes binary little-endian PLY 1.0: an element "vertex" with float
/// properties x, y, z, then nx, ny, nz and s, t when given, and an element
/// "face" with a "vertex_indices" list (uchar count, int indices).
///
/// A sequence whose triangles do not change encodes the face records once
/// (`encodeFaces`) and hands them to every frame.
class PlyWriter {
 public:
  /// The face records of `triangles` as `write` writes them.
  static std::vector<unsigned char> encodeFaces(std::span<const std::uint32_t> triangles);

  /// Writes `mesh` to `path` atomically with `comment` as a header comment
  /// (it must not contain a line break). False, with `error()`, on bad arrays
  /// or a file error. With `faces` (from `encodeFaces` of the same
  /// triangles), those bytes replace the face records.
  bool write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
             const std::vector<unsigned char>* faces = nullptr);
  const std::string& error() const { return error_; }

 private:
  AtomicFile file_;  // its blocks are reused frame after frame
  std::string error_;
};

}  // namespace swtool
