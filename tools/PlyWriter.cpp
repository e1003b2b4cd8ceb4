#include "tools/PlyWriter.h"

#include "tools/AtomicFile.h"
#include "tools/ByteOrder.h"

namespace swtool {

namespace {
// Records are handed to the file in blocks of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
}  // namespace

bool PlyWriter::write(const std::string& path, const MeshArrays& mesh, std::string_view comment) {
  error_ = checkMeshArrays(mesh);
  if (error_.empty() && comment.find_first_of("\r\n") != std::string_view::npos)
    error_ = "header comment spans lines";
  if (!error_.empty()) {
    error_ = path + ": " + error_;
    return false;
  }
  AtomicFile file;
  if (!file.open(path)) {
    error_ = file.error();
    return false;
  }
  const bool hasNormal = !mesh.normals.empty();
  const bool hasUv = !mesh.uvs.empty();
  std::string header = "ply\nformat binary_little_endian 1.0\n";
  if (!comment.empty()) {
    header += "comment ";
    header += comment;
    header += '\n';
  }
  header += "element vertex " + std::to_string(mesh.vertexCount()) + "\n";
  header += "property float x\nproperty float y\nproperty float z\n";
  if (hasNormal) header += "property float nx\nproperty float ny\nproperty float nz\n";
  // "s"/"t" are texture-coordinate names that both Blender and assimp read.
  if (hasUv) header += "property float s\nproperty float t\n";
  header += "element face " + std::to_string(mesh.faceCount()) + "\n";
  header += "property list uchar int vertex_indices\nend_header\n";
  file.append(header);

  const std::size_t floatsPerVertex = 3 + (hasNormal ? 3 : 0) + (hasUv ? 2 : 0);
  bytes_.clear();
  bytes_.reserve(kFlushSize + 64);
  for (std::uint32_t v = 0; v < mesh.vertexCount(); ++v) {
    float record[8];
    std::size_t n = 0;
    for (std::size_t c = 0; c < 3; ++c) record[n++] = mesh.positions[3 * v + c];
    if (hasNormal)
      for (std::size_t c = 0; c < 3; ++c) record[n++] = mesh.normals[3 * v + c];
    if (hasUv)
      for (std::size_t c = 0; c < 2; ++c) record[n++] = mesh.uvs[2 * v + c];
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 4 * floatsPerVertex);
    for (std::size_t c = 0; c < floatsPerVertex; ++c) storeF32LE(&bytes_[at + 4 * c], record[c]);
    if (bytes_.size() >= kFlushSize) {
      file.append(bytes_.data(), bytes_.size());
      bytes_.clear();
    }
  }
  for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
    // 13 bytes: count 3, then three 32-bit indices (below 2^31, checked above).
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 13);
    bytes_[at] = 3;
    for (std::size_t c = 0; c < 3; ++c) storeU32LE(&bytes_[at + 1 + 4 * c], mesh.triangles[i + c]);
    if (bytes_.size() >= kFlushSize) {
      file.append(bytes_.data(), bytes_.size());
      bytes_.clear();
    }
  }
  file.append(bytes_.data(), bytes_.size());
  if (!file.commit()) {
    error_ = file.error();
    return false;
  }
  return true;
}

}  // namespace swtool
