#pragma once

#include <string>
#include <string_view>

#include "tools/MeshArrays.h"

namespace swtool {

/// Writes Wavefront OBJ text: positions, then UVs and normals when given,
/// then triangles whose corners carry the same index for position, UV and
/// normal ("f a/a/a b/b/b c/c/c"). Numbers are the shortest text that reads
/// back to the same float, so the file is exact and the same bytes every run.
///
/// One writer serves a whole sequence; its text buffer is reused per frame.
class ObjWriter {
 public:
  /// Writes `mesh` to `path` (atomically, see AtomicFile) with `comment` as
  /// the first line and `objectName` as its object. False, with `error()`,
  /// when the arrays disagree or the file cannot be written.
  bool write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
             std::string_view objectName);
  const std::string& error() const { return error_; }

 private:
  std::string text_;
  std::string error_;
};

}  // namespace swtool
