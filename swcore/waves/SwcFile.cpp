/*
 * Encodes a mesh's placement, grid shape and per-vertex position and velocity into a little-endian
 * binary frame file, and reads such a file back for per-vertex position lookups. write encodes a
 * fixed 65-byte header, then streams the vertices through one reused block buffer. read decodes
 * the header, checks the grid shape and the file length, and loads the records into staging_. Only
 * a fully successful read replaces header_, count_ and records_. position decodes straight from
 * records_, so it relies on an earlier successful read.
 */
#include "swcore/waves/SwcFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "swcore/common/Matrix4.h"
#include "swcore/host/HostServices.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/host/SwWorkspace.h"

namespace vantor {

namespace {

// Little-endian encoding of plain values into a byte buffer and back.
template <typename T>
unsigned char* put(unsigned char* out, T value) {
  std::memcpy(out, &value, sizeof(T));
  // Reversing after the copy keeps the file little-endian on any host; on a little-endian host
  // this is a plain copy.
  if constexpr (std::endian::native == std::endian::big) std::reverse(out, out + sizeof(T));
  return out + sizeof(T);
}

unsigned char* putVector(unsigned char* out, const Vector3<double>& v) {
  // The innermost call runs first, so x, y and z are written in that order, 8 bytes each, 24 bytes
  // in all.
  return put(put(put(out, v.x), v.y), v.z);
}

template <typename T>
const unsigned char* get(const unsigned char* in, T& value) {
  if constexpr (std::endian::native == std::endian::big) {
    unsigned char bytes[sizeof(T)];
    std::reverse_copy(in, in + sizeof(T), bytes);
    std::memcpy(&value, bytes, sizeof(T));
  } else {
    std::memcpy(&value, in, sizeof(T));
  }
  return in + sizeof(T);
}

const unsigned char* getVector(const unsigned char* in, Vector3<double>& v) {
  return get(get(get(in, v.x), v.y), v.z);
}

// Vertices encoded per block written.
constexpr std::uint32_t kBlockVertices = 4096;

}  // namespace

bool SwcFile::write(const SWMalla& mesh, const char* path) {
  // This check comes before fopen, so a mesh whose count disagrees with its array leaves no file
  // behind.
  if (path == nullptr || mesh.numVrtx < 0 || static_cast<std::uint32_t>(mesh.numVrtx) != mesh.vertices.size())
    return false;

  // Scene positions are (rest + displacement)·xform, and xform scales before
  // it places. The file records the placement alone, so a scaled mesh's
  // positions are taken back through xform and placed again without scale.
  const Vector3<double>& scale = mesh.getScale();
  // Exact comparison: any component that is not exactly 1.0 takes the unscale path.
  const bool unscaled = scale.x == 1.0 && scale.y == 1.0 && scale.z == 1.0;
  const Matrix4<double> unscale =
      unscaled ? Matrix4<double>::identity()
               : mesh.getXform().inverse() *
                     SWMalla::placementMatrix(mesh.getpos(), mesh.getAngles(), lookupWorkspace().axis);

  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  unsigned char header[kHeaderBytes];
  unsigned char* out = put(header, kFormatVersion);
  out = put(out, static_cast<std::uint8_t>(mesh.getMeshType()));
  out = put(out, static_cast<std::int32_t>(mesh.numVrtx));
  out = putVector(out, mesh.getpos());
  out = putVector(out, mesh.getAngles());
  out = put(out, static_cast<std::int32_t>(mesh.numVrtxX));
  // The fields total 4+1+4+24+24+4+4 = 65 bytes, which fills kHeaderBytes exactly.
  put(out, static_cast<std::int32_t>(mesh.numVrtxZ));
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;

  std::vector<unsigned char> block(kBlockVertices * kVertexBytes);
  const std::uint32_t count = mesh.vertices.size();
  for (std::uint32_t first = 0; ok && first < count; first += kBlockVertices) {
    // For example, with count 10000 the blocks are [0,4096) and [4096,8192); then count−first =
    // 1808 < 4096, so last = 10000.
    const std::uint32_t last = count - first < kBlockVertices ? count : first + kBlockVertices;
    unsigned char* p = block.data();
    for (std::uint32_t k = first; k < last; ++k) {
      const SWMalla::VertexSw& v = mesh.vertices[k];
      p = putVector(p, unscaled ? v.position : unscale.transformPoint(v.position));
      p = putVector(p, v.velocity);
    }
    // Only the filled part of the buffer is written, so the final partial block writes 48 bytes
    // per vertex it holds.
    const auto bytes = static_cast<std::size_t>(p - block.data());
    ok = std::fwrite(block.data(), 1, bytes, file) == bytes;
  }
  // The file is closed even after a failed write, and fclose's result still counts because
  // buffered bytes are flushed there.
  return std::fclose(file) == 0 && ok;
}

SwcFile::ReadResult SwcFile::read(const char* path, std::uint32_t vertexCount, std::int32_t numVrtxX,
                                  std::int32_t numVrtxZ) {
  if (path == nullptr) return ReadResult::kUnopenable;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return ReadResult::kUnopenable;
  // Each early return goes through this lambda, so the file is closed on every failure path.
  const auto close = [file](ReadResult result) {
    std::fclose(file);
    return result;
  };

  unsigned char bytes[kHeaderBytes];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return close(ReadResult::kShort);
  Header fresh;
  const unsigned char* in = get(bytes, fresh.formatVersion);
  in = get(in, fresh.meshType);
  in = get(in, fresh.vertexCount);
  in = getVector(in, fresh.position);
  in = getVector(in, fresh.angles);
  in = get(in, fresh.numVrtxX);
  get(in, fresh.numVrtxZ);
  if (fresh.numVrtxX != numVrtxX || fresh.numVrtxZ != numVrtxZ) return close(ReadResult::kGridMismatch);

  // The length before the records: a short or truncated file is refused
  // before a byte of it is used, and no buffer is sized from it.
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  // The product is 64-bit, so large counts cannot wrap; trailing bytes beyond the records are
  // accepted.
  if (error || length < kHeaderBytes + kVertexBytes * vertexCount) return close(ReadResult::kShort);
  const std::size_t recordBytes = static_cast<std::size_t>(kVertexBytes * vertexCount);
  staging_.resize(recordBytes);
  if (std::fread(staging_.data(), 1, recordBytes, file) != recordBytes) return close(ReadResult::kShort);
  std::fclose(file);

  header_ = fresh;
  count_ = vertexCount;
  // The swap leaves the previous buffer in staging_, so the next read of the same size reuses its
  // capacity.
  records_.swap(staging_);
  return ReadResult::kRead;
}

Vector3<double> SwcFile::position(std::uint32_t k) const {
  Vector3<double> p;
  // Widening before the multiply avoids 32-bit overflow; k is not bounds-checked.
  getVector(records_.data() + static_cast<std::size_t>(k) * kVertexBytes, p);
  return p;
}

}  // namespace vantor
