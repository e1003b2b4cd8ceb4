#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "swcore/mesh/SWMalla.h"

// LightWave object export: LWOB and LWO2, both IFF files with big-endian
// numbers, four-letter chunk IDs and zero-terminated strings padded to an
// even length. One surface, "Meshsurf"; LWO2 adds the vertices' texture map.

namespace {

constexpr char kSurfaceName[] = "Meshsurf";
constexpr char kUvMapName[] = "Swelmar Mapping";
// First value that LWO2's variable-length index writes in four bytes.
constexpr std::uint32_t kShortIndexLimit = 0xFF00;
// Indices a VX can carry: 0xFF000000 plus the index must keep its top byte.
constexpr std::uint32_t kMaxVxCount = 0x1000000;
// LWOB's point indices are 16 bits wide.
constexpr std::uint32_t kMaxLwobVertices = 0xFFFF;

// A name with its zero byte, padded to an even length.
constexpr std::uint32_t paddedLength(const char* name) {
  std::uint32_t n = 0;
  while (name[n] != '\0') ++n;
  return (n + 1 + 1) & ~1u;
}

// Big-endian output through a block buffer, counting every byte written.
class IffWriter {
 public:
  explicit IffWriter(std::FILE* file) : file_(file), buffer_(kBlock) {}

  void id(const char (&tag)[5]) { bytes(tag, 4); }
  void u8(std::uint8_t v) { put(v); }
  void u16(std::uint32_t v) {
    put(static_cast<std::uint8_t>(v >> 8));
    put(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  // LWO2's VX: u16 below 0xFF00, else u32 with 0xFF000000 added.
  void vx(std::uint32_t v) {
    if (v < kShortIndexLimit)
      u16(v);
    else
      u32(v + 0xFF000000u);
  }
  // The name, its zero byte and the pad byte that makes the length even.
  void name(const char* text) {
    const std::uint32_t padded = paddedLength(text);
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    bytes(text, length);
    for (std::uint32_t k = length; k < padded; ++k) put(0);
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t k = 0; k < n; ++k) put(p[k]);
  }

  std::uint64_t count() const { return count_; }
  // Flushes the buffer; false when the file took fewer bytes at any time.
  bool flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) ok_ = false;
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  void put(std::uint8_t b) {
    buffer_[used_++] = b;
    ++count_;
    if (used_ == kBlock) flush();
  }

  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;  // kBlock bytes, the first `used_` pending
  std::size_t used_ = 0;
  std::uint64_t count_ = 0;
  bool ok_ = true;
};

// Writes the FORM size (everything after the first eight bytes) over the
// placeholder and closes the file; false if any write fell short or the
// file is larger than a FORM can say.
bool finish(std::FILE* file, IffWriter& out) {
  bool ok = out.flush() && out.count() - 8 <= 0xFFFFFFFFu;
  if (ok) {
    const auto size = static_cast<std::uint32_t>(out.count() - 8);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                   static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
  }
  return std::fclose(file) == 0 && ok;
}

void writeFormHeader(IffWriter& out, const char (&type)[5]) {
  out.id("FORM");
  out.bytes("KKKK", 4);  // placeholder for the size, written at the end
  out.id(type);
}

void writePoints(IffWriter& out, const vantor::Array<SWMalla::VertexSw>& vertices) {
  out.id("PNTS");
  out.u32(vertices.size() * 12u);
  for (const SWMalla::VertexSw& v : vertices) {
    out.f32(static_cast<float>(v.position.x));
    out.f32(static_cast<float>(v.position.y));
    out.f32(static_cast<float>(v.position.z));
  }
}

}  // namespace

bool SWMalla::lwoWritable(std::uint32_t maxVertices) const {
  if (numVrtx < 0 || static_cast<std::uint32_t>(numVrtx) != vertices.size()) return false;
  if (numFaces < 0 || static_cast<std::uint32_t>(numFaces) != faces.size()) return false;
  if (vertices.size() > maxVertices) return false;
  // Every corner must be a vertex of this mesh whose index names its slot.
  for (const FaceMeshSw& face : faces)
    for (const VertexSw* corner : face.vrtx)
      if (corner == nullptr || corner->index >= vertices.size()) return false;
  return true;
}

bool SWMalla::GrabaLWO(const char* path) const {
  if (path == nullptr || !lwoWritable(kMaxLwobVertices)) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  IffWriter out(file);
  writeFormHeader(out, "LWOB");
  writePoints(out, vertices);

  out.id("SRFS");
  out.u32(paddedLength(kSurfaceName));
  out.name(kSurfaceName);

  out.id("POLS");
  out.u32(faces.size() * 10u);
  for (const FaceMeshSw& face : faces) {
    out.u16(3);
    // The mesh's own winding reversed: corners 0, 2, 1.
    out.u16(face.vrtx[0]->index);
    out.u16(face.vrtx[2]->index);
    out.u16(face.vrtx[1]->index);
    out.u16(1);  // surface 1, "Meshsurf"
  }

  out.id("SURF");
  out.u32(paddedLength(kSurfaceName) + 36);
  out.name(kSurfaceName);
  out.id("COLR");
  out.u16(4);
  out.bytes("\xC8\xC8\xC8\x00", 4);  // grey 200, 200, 200
  out.id("FLAG");
  out.u16(2);
  out.u16(0);
  out.id("DIFF");
  out.u16(2);
  out.u16(0x0100);
  out.id("VDIF");
  out.u16(4);
  out.f32(1.0f);
  return finish(file, out);
}

bool SWMalla::GrabaLWO2(const char* path) const {
  // VX holds 24 bits of index, so vertex and face numbers stop below 2^24.
  if (path == nullptr || !lwoWritable(kMaxVxCount) || faces.size() > kMaxVxCount) return false;
  const std::uint32_t vertexCount = vertices.size();
  const std::uint32_t faceCount = faces.size();
  const auto vxWidth = [](std::uint32_t v) -> std::uint64_t { return v < kShortIndexLimit ? 2 : 4; };

  // Chunk sizes are u32: a mesh whose chunks cannot say their size is refused.
  std::uint64_t vmapSize = 6 + paddedLength(kUvMapName);
  vmapSize += 14ull * (vertexCount < kShortIndexLimit ? vertexCount : kShortIndexLimit);
  if (vertexCount > kShortIndexLimit) vmapSize += 16ull * (vertexCount - kShortIndexLimit);
  std::uint64_t polsSize = 4;
  for (const FaceMeshSw& face : faces)
    polsSize += 2 + vxWidth(face.vrtx[0]->index) + vxWidth(face.vrtx[1]->index) + vxWidth(face.vrtx[2]->index);
  const std::uint64_t ptagSize =
      faceCount < kShortIndexLimit ? 4 + 4ull * faceCount : 6ull * faceCount - 130556ull;
  if (12ull * vertexCount > 0xFFFFFFFFu || vmapSize > 0xFFFFFFFFu || polsSize > 0xFFFFFFFFu ||
      ptagSize > 0xFFFFFFFFu)
    return false;

  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  IffWriter out(file);
  writeFormHeader(out, "LWO2");

  out.id("TAGS");
  out.u32(paddedLength(kSurfaceName));
  out.name(kSurfaceName);  // tag 0

  out.id("LAYR");
  out.u32(18);
  out.u16(0);  // layer number
  out.u16(0);  // flags
  out.f32(0.0f);
  out.f32(0.0f);
  out.f32(0.0f);  // pivot
  out.name("");

  writePoints(out, vertices);

  out.id("VMAP");
  out.u32(static_cast<std::uint32_t>(vmapSize));
  out.id("TXUV");
  out.u16(3);  // three values per vertex
  out.name(kUvMapName);
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const vantor::Vector3<float>& uvw = vertices[i].uvw;
    out.vx(i);
    out.f32(uvw.x);
    out.f32(uvw.z);
    out.f32(uvw.y);
  }

  out.id("POLS");
  out.u32(static_cast<std::uint32_t>(polsSize));
  out.id("FACE");
  for (const FaceMeshSw& face : faces) {
    out.u16(3);
    out.vx(face.vrtx[0]->index);
    out.vx(face.vrtx[2]->index);
    out.vx(face.vrtx[1]->index);
  }

  out.id("PTAG");
  out.u32(static_cast<std::uint32_t>(ptagSize));
  out.id("SURF");
  for (std::uint32_t k = 0; k < faceCount; ++k) {
    out.vx(k);
    out.u16(0);
  }

  out.id("SURF");
  out.u32(paddedLength(kSurfaceName) + 32);
  out.name(kSurfaceName);
  out.name("");  // no source surface
  out.id("COLR");
  out.u16(14);
  out.f32(1.0f);
  out.f32(1.0f);
  out.f32(1.0f);
  out.vx(0);  // no envelope
  out.id("SMAN");
  out.u16(4);
  out.f32(1.5625f);
  return finish(file, out);
}
