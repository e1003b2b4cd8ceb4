/*
 * Writes one binary little-endian PLY mesh through an AtomicFile. It checks the arrays and the
 * comment, builds the text header, streams the vertex records and then the face records into the
 * file's block, and commits. Face records either come pre-encoded from encodeFaces or are encoded
 * here in blocks of about a megabyte, so a large mesh never needs its whole face section in
 * memory. Validation failures are reported with the path in front.
 */
#include "tools/PlyWriter.h"

#include <algorithm>

#include "tools/AtomicFile.h"
#include "tools/ByteOrder.h"

namespace swtool {

namespace {
// Face records are encoded in blocks of about this size when they are not given.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// A face record: count 3, then three 32-bit indices (below 2^31, checked by checkMeshArrays).
constexpr std::size_t kFaceBytes = 13;
}  // namespace

std::vector<unsigned char> PlyWriter::encodeFaces(std::span<const std::uint32_t> triangles) {
  // Integer division drops trailing indices short of a full triangle; e.g. 7 indices give 2
  // records, 26 bytes.
  std::vector<unsigned char> bytes(triangles.size() / 3 * kFaceBytes);
  for (std::size_t f = 0; f < triangles.size() / 3; ++f) {
    unsigned char* record = &bytes[f * kFaceBytes];
    record[0] = 3;
    // Indices are stored unchanged as little-endian 32-bit values, and the header declares them
    // int.
    for (std::size_t c = 0; c < 3; ++c) storeU32LE(record + 1 + 4 * c, triangles[3 * f + c]);
  }
  return bytes;
}

bool PlyWriter::write(const std::string& path, const MeshArrays& mesh, std::string_view comment,
                      const std::vector<unsigned char>* faces) {
  error_ = checkMeshArrays(mesh);
  if (error_.empty() && comment.find_first_of("\r\n") != std::string_view::npos)
    error_ = "header comment spans lines";
  // Pre-encoded faces must be exactly 13 bytes per triangle of this mesh, or the face count in the
  // header would not match the data that follows.
  if (error_.empty() && faces != nullptr && faces->size() != mesh.triangles.size() / 3 * kFaceBytes)
    error_ = "face records do not match the triangles";
  if (!error_.empty()) {
    error_ = path + ": " + error_;
    return false;
  }
  if (!file_.open(path)) {
    error_ = file_.error();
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
  file_.append(header);

  // Vertex records straight into the file's block, a room at a time: x y z, then nx ny nz, then s t.
  const std::size_t recordBytes = 4 * (3 + (hasNormal ? 3 : 0) + (hasUv ? 2 : 0));
  // How many whole vertex records fit in one room; with normals and UVs a record is 32 bytes,
  // without them 12.
  const std::uint32_t roomVertices = static_cast<std::uint32_t>(AtomicFile::kRoomBytes / recordBytes);
  const std::uint32_t vertexCount = mesh.vertexCount();
  for (std::uint32_t first = 0; first < vertexCount; first += roomVertices) {
    const std::uint32_t last = std::min(vertexCount, first + roomVertices);
    // Each pass writes at most roomVertices records into room(), then advance takes exactly the
    // bytes written.
    unsigned char* const start = reinterpret_cast<unsigned char*>(file_.room().data());
    unsigned char* out = start;
    for (std::uint32_t v = first; v < last; ++v) {
      for (std::size_t c = 0; c < 3; ++c, out += 4) storeF32LE(out, mesh.positions[3 * std::size_t(v) + c]);
      if (hasNormal)
        for (std::size_t c = 0; c < 3; ++c, out += 4) storeF32LE(out, mesh.normals[3 * std::size_t(v) + c]);
      if (hasUv)
        for (std::size_t c = 0; c < 2; ++c, out += 4) storeF32LE(out, mesh.uvs[2 * std::size_t(v) + c]);
    }
    file_.advance(static_cast<std::size_t>(out - start));
  }
  if (faces != nullptr) {
    file_.append(faces->data(), faces->size());
  } else {
    // Each block covers 80659 triangles (1048576 / 13, rounded down), i.e. 241977 indices, so
    // encodeFaces' temporary stays just under kFlushSize.
    for (std::size_t first = 0; first < mesh.triangles.size(); first += 3 * (kFlushSize / kFaceBytes)) {
      const std::size_t count = std::min(mesh.triangles.size() - first, 3 * (kFlushSize / kFaceBytes));
      const std::vector<unsigned char> block = encodeFaces(mesh.triangles.subspan(first, count));
      file_.append(block.data(), block.size());
    }
  }
  // On a failed commit the message comes from the file, not from these checks.
  if (!file_.commit()) {
    error_ = file_.error();
    return false;
  }
  return true;
}

}  // namespace swtool
