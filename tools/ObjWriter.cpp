#include "tools/ObjWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "tools/AtomicFile.h"

namespace swtool {

namespace {
// Text is handed to the file in blocks of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// Room for the longest line: "vn" and three shortest floats (at most 15
// characters each), or "f" and three corners of three 10-digit indices.
constexpr std::size_t kLineRoom = 128;

// Appends the lines of one tag. The text grows in place: `end` is the used
// size, and the string is handed to the file whenever a block is full, so
// every byte is copied once, from the formatter into the file.
std::size_t appendVectors(std::string& text, std::size_t end, AtomicFile* file, const char* tag,
                          std::span<const float> values, std::size_t width) {
  const std::size_t tagLength = std::char_traits<char>::length(tag);
  for (std::size_t i = 0; i < values.size(); i += width) {
    if (text.size() < end + kLineRoom) text.resize(std::max(2 * text.size(), end + kLineRoom + kFlushSize));
    char* out = text.data() + end;
    for (std::size_t c = 0; c < tagLength; ++c) *out++ = tag[c];
    for (std::size_t c = 0; c < width; ++c) {
      *out++ = ' ';
      out = std::to_chars(out, text.data() + text.size(), values[i + c]).ptr;
    }
    *out++ = '\n';
    end = static_cast<std::size_t>(out - text.data());
    if (file != nullptr && end >= kFlushSize) {
      file->append(text.data(), end);
      end = 0;
    }
  }
  return end;
}

std::size_t appendFaces(std::string& text, std::size_t end, AtomicFile* file, std::span<const std::uint32_t> triangles,
                        bool hasUv, bool hasNormal) {
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    if (text.size() < end + kLineRoom) text.resize(std::max(2 * text.size(), end + kLineRoom + kFlushSize));
    char* out = text.data() + end;
    char* const limit = text.data() + text.size();
    *out++ = 'f';
    for (std::size_t c = 0; c < 3; ++c) {
      // OBJ indices count from 1.
      const std::uint32_t index = triangles[i + c] + 1;
      *out++ = ' ';
      out = std::to_chars(out, limit, index).ptr;
      if (hasUv || hasNormal) {
        *out++ = '/';
        if (hasUv) out = std::to_chars(out, limit, index).ptr;
        if (hasNormal) {
          *out++ = '/';
          out = std::to_chars(out, limit, index).ptr;
        }
      }
    }
    *out++ = '\n';
    end = static_cast<std::size_t>(out - text.data());
    if (file != nullptr && end >= kFlushSize) {
      file->append(text.data(), end);
      end = 0;
    }
  }
  return end;
}
}  // namespace

ObjWriter::FixedText ObjWriter::formatFixed(std::span<const float> uvs, std::span<const std::uint32_t> triangles,
                                            bool withNormals) {
  FixedText fixed;
  // Sized for typical lines up front, so the text rarely grows.
  fixed.uvs.resize(uvs.size() / 2 * 24 + kLineRoom);
  fixed.uvs.resize(appendVectors(fixed.uvs, 0, nullptr, "vt", uvs, 2));
  fixed.faces.resize(triangles.size() / 3 * 40 + kLineRoom);
  fixed.faces.resize(appendFaces(fixed.faces, 0, nullptr, triangles, !uvs.empty(), withNormals));
  return fixed;
}

bool ObjWriter::write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
                      std::string_view objectName, const FixedText* fixed) {
  error_ = checkMeshArrays(mesh);
  if (!error_.empty()) {
    error_ = path + ": " + error_;
    return false;
  }
  AtomicFile file;
  if (!file.open(path)) {
    error_ = file.error();
    return false;
  }
  if (text_.size() < kFlushSize + kLineRoom) text_.resize(kFlushSize + kLineRoom);
  std::string head = "# ";
  head += comment;
  head += "\no ";
  head += objectName;
  head += '\n';
  std::size_t end = head.size();
  if (text_.size() < end) text_.resize(end + kFlushSize);
  head.copy(text_.data(), head.size());
  end = appendVectors(text_, end, &file, "v", mesh.positions, 3);
  if (fixed != nullptr) {
    file.append(text_.data(), end);
    file.append(fixed->uvs);
    end = 0;
  } else {
    end = appendVectors(text_, end, &file, "vt", mesh.uvs, 2);
  }
  end = appendVectors(text_, end, &file, "vn", mesh.normals, 3);
  if (fixed != nullptr) {
    file.append(text_.data(), end);
    file.append(fixed->faces);
    end = 0;
  } else {
    end = appendFaces(text_, end, &file, mesh.triangles, !mesh.uvs.empty(), !mesh.normals.empty());
  }
  file.append(text_.data(), end);
  if (!file.commit()) {
    error_ = file.error();
    return false;
  }
  return true;
}

}  // namespace swtool
