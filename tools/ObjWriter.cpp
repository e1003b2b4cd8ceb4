#include "tools/ObjWriter.h"

#include <charconv>
#include <cstdint>

#include "tools/AtomicFile.h"

namespace swtool {

namespace {
// Text is handed to the file in blocks of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

void appendFloat(std::string& text, float value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  text.append(digits, result.ptr);
}

void appendIndex(std::string& text, std::uint32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  text.append(digits, result.ptr);
}

void appendVectors(std::string& text, AtomicFile& file, const char* tag, std::span<const float> values,
                   std::size_t width) {
  for (std::size_t i = 0; i < values.size(); i += width) {
    text += tag;
    for (std::size_t c = 0; c < width; ++c) {
      text += ' ';
      appendFloat(text, values[i + c]);
    }
    text += '\n';
    if (text.size() >= kFlushSize) {
      file.append(text);
      text.clear();
    }
  }
}
}  // namespace

bool ObjWriter::write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
                      std::string_view objectName) {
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
  text_.clear();
  text_.reserve(kFlushSize + 256);
  text_ += "# ";
  text_ += comment;
  text_ += "\no ";
  text_ += objectName;
  text_ += '\n';
  appendVectors(text_, file, "v", mesh.positions, 3);
  appendVectors(text_, file, "vt", mesh.uvs, 2);
  appendVectors(text_, file, "vn", mesh.normals, 3);

  const bool hasUv = !mesh.uvs.empty();
  const bool hasNormal = !mesh.normals.empty();
  for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
    text_ += 'f';
    for (std::size_t c = 0; c < 3; ++c) {
      // OBJ indices count from 1.
      const std::uint32_t index = mesh.triangles[i + c] + 1;
      text_ += ' ';
      appendIndex(text_, index);
      if (hasUv || hasNormal) {
        text_ += '/';
        if (hasUv) appendIndex(text_, index);
        if (hasNormal) {
          text_ += '/';
          appendIndex(text_, index);
        }
      }
    }
    text_ += '\n';
    if (text_.size() >= kFlushSize) {
      file.append(text_);
      text_.clear();
    }
  }
  file.append(text_);
  if (!file.commit()) {
    error_ = file.error();
    return false;
  }
  return true;
}

}  // namespace swtool
