#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/AtomicFile.h"
#include "tools/MeshArrays.h"

namespace swtool {

/// Writes Wavefront OBJ text: positions, then UVs and normals when given,
/// then triangles whose corners carry the same index for position, UV and
/// normal ("f a/a/a b/b/b c/c/c"). Numbers are the shortest text that reads
/// back to the same float, so the file is exact and the same bytes every run.
///
/// One writer serves a whole sequence; its file blocks are reused per frame,
/// and the text is formatted straight into them.
/// A sequence whose UVs and triangles do not change formats them once
/// (`FixedText`) and hands that text to every frame.
class ObjWriter {
 public:
  /// The "vt" and "f" lines of a mesh, formatted once for many frames.
  struct FixedText {
    std::string uvs;    // every "vt" line
    std::string faces;  // every "f" line
  };
  /// Below this many vertices a mesh's texts are formatted on one thread;
  /// from it on, independent pieces are formatted side by side.
  static constexpr std::size_t kBesideVertices = 65536;

  /// Formats the UV and face lines `write` writes for a mesh of these UVs
  /// and triangles, with or without normals. Throws std::bad_alloc when the
  /// text does not fit in memory.
  static FixedText formatFixed(std::span<const float> uvs, std::span<const std::uint32_t> triangles,
                               bool withNormals);

  /// Writes `mesh` to `path` (atomically, see AtomicFile) with `comment` as
  /// the first line and `objectName` as its object. False, with `error()`,
  /// when the arrays disagree or the file cannot be written. With `fixed`
  /// (from `formatFixed` of this mesh's UVs and triangles, and normals when
  /// it has them), that text replaces the UV and face lines.
  bool write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
             std::string_view objectName, const FixedText* fixed = nullptr);
  const std::string& error() const { return error_; }

  /// Whether the next writes of a large mesh format its "vn" lines on a
  /// second thread, beside the "v" lines: the frame is done sooner when a
  /// core is free, at the cost of one more copy of that text (the last
  /// frame of a run, which nothing else is left to overlap).
  void setNormalsBeside(bool beside) { normalsBeside_ = beside; }

 private:
  AtomicFile file_;
  bool normalsBeside_ = false;
  std::string normalsText_;  // the "vn" lines formatted beside, kept for the next frame
  std::string error_;
};

}  // namespace swtool
