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
// Values are stored straight into the block, a record at a time: `room`
// makes space for a record (flushing the block when it would not fit), the
// store functions fill it, `advance` takes it in.
class IffWriter {
 public:
  explicit IffWriter(std::FILE* file) : file_(file), buffer_(kBlock) {}

  void id(const char (&tag)[5]) { bytes(tag, 4); }
  void u8(std::uint8_t v) {
    *room(1) = v;
    advance(1);
  }
  void u16(std::uint32_t v) {
    storeU16(room(2), v);
    advance(2);
  }
  void u32(std::uint32_t v) {
    storeU32(room(4), v);
    advance(4);
  }
  void f32(float v) {
    storeF32(room(4), v);
    advance(4);
  }
  void vx(std::uint32_t v) { advance(storeVx(room(4), v)); }
  // The name, its zero byte and the pad byte that makes the length even.
  void name(const char* text) {
    const std::uint32_t padded = paddedLength(text);
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    bytes(text, length);
    for (std::uint32_t k = length; k < padded; ++k) u8(0);
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
      const std::size_t take = n < kBlock ? n : kBlock;
      std::memcpy(room(take), p, take);
      advance(take);
      p += take;
      n -= take;
    }
  }

  // Space for `n` (at most kBlock) more bytes: where they go. Nothing is
  // counted until `advance`.
  std::uint8_t* room(std::size_t n) {
    if (kBlock - used_ < n) flush();
    return buffer_.data() + used_;
  }
  void advance(std::size_t n) {
    used_ += n;
    count_ += n;
  }

  static void storeU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
  }
  static void storeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
  }
  static void storeF32(std::uint8_t* p, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    storeU32(p, bits);
  }
  // LWO2's VX: u16 below 0xFF00, else u32 with 0xFF000000 added. The bytes stored.
  static std::size_t storeVx(std::uint8_t* p, std::uint32_t v) {
    if (v < kShortIndexLimit) {
      storeU16(p, v);
      return 2;
    }
    storeU32(p, v + 0xFF000000u);
    return 4;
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

// A face corner's vertex index, as the corner's record names it. When every
// vertex's index names its own slot (as in every mesh the library builds),
// a corner inside the vertex array has the index of its place there: the
// faces are then written without reading the vertex records they point at.
class CornerIndices {
 public:
  explicit CornerIndices(const vantor::Array<SWMalla::VertexSw>& vertices)
      : begin_(reinterpret_cast<std::uintptr_t>(vertices.begin())), count_(vertices.size()) {
    for (std::uint32_t i = 0; i < count_ && slots_; ++i) slots_ = vertices[i].index == i;
  }
  std::uint32_t operator()(const SWMalla::VertexSw* corner) const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(corner);
    if (slots_ && at >= begin_) {
      const std::uintptr_t offset = at - begin_;
      if (offset % sizeof(SWMalla::VertexSw) == 0 && offset / sizeof(SWMalla::VertexSw) < count_)
        return static_cast<std::uint32_t>(offset / sizeof(SWMalla::VertexSw));
    }
    return corner->index;
  }

 private:
  std::uintptr_t begin_;
  std::uint32_t count_;
  bool slots_ = true;
};

void writeFormHeader(IffWriter& out, const char (&type)[5]) {
  out.id("FORM");
  out.bytes("KKKK", 4);  // placeholder for the size, written at the end
  out.id(type);
}

void writePoints(IffWriter& out, const vantor::Array<SWMalla::VertexSw>& vertices) {
  out.id("PNTS");
  out.u32(vertices.size() * 12u);
  for (const SWMalla::VertexSw& v : vertices) {
    std::uint8_t* p = out.room(12);
    IffWriter::storeF32(p, static_cast<float>(v.position.x));
    IffWriter::storeF32(p + 4, static_cast<float>(v.position.y));
    IffWriter::storeF32(p + 8, static_cast<float>(v.position.z));
    out.advance(12);
  }
}

}  // namespace

bool SWMalla::lwoWritable(std::uint32_t maxVertices, std::uint64_t* polsSize) const {
  if (numVrtx < 0 || static_cast<std::uint32_t>(numVrtx) != vertices.size()) return false;
  if (numFaces < 0 || static_cast<std::uint32_t>(numFaces) != faces.size()) return false;
  if (vertices.size() > maxVertices) return false;
  // Every corner must be a vertex of this mesh whose index names its slot.
  const CornerIndices indexOf(vertices);
  // POLS: four bytes of type, then per face a count and three VX indices.
  std::uint64_t size = 4;
  for (const FaceMeshSw& face : faces) {
    size += 2;
    for (const VertexSw* corner : face.vrtx) {
      if (corner == nullptr) return false;
      const std::uint32_t index = indexOf(corner);
      if (index >= vertices.size()) return false;
      size += index < kShortIndexLimit ? 2 : 4;
    }
  }
  if (polsSize != nullptr) *polsSize = size;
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
  const CornerIndices indexOf(vertices);
  for (const FaceMeshSw& face : faces) {
    std::uint8_t* p = out.room(10);
    IffWriter::storeU16(p, 3);
    // The mesh's own winding reversed: corners 0, 2, 1.
    IffWriter::storeU16(p + 2, indexOf(face.vrtx[0]));
    IffWriter::storeU16(p + 4, indexOf(face.vrtx[2]));
    IffWriter::storeU16(p + 6, indexOf(face.vrtx[1]));
    IffWriter::storeU16(p + 8, 1);  // surface 1, "Meshsurf"
    out.advance(10);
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
  std::uint64_t polsSize = 0;
  if (path == nullptr || faces.size() > kMaxVxCount || !lwoWritable(kMaxVxCount, &polsSize)) return false;
  const std::uint32_t vertexCount = vertices.size();
  const std::uint32_t faceCount = faces.size();

  // Chunk sizes are u32: a mesh whose chunks cannot say their size is refused.
  std::uint64_t vmapSize = 6 + paddedLength(kUvMapName);
  vmapSize += 14ull * (vertexCount < kShortIndexLimit ? vertexCount : kShortIndexLimit);
  if (vertexCount > kShortIndexLimit) vmapSize += 16ull * (vertexCount - kShortIndexLimit);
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
    std::uint8_t* p = out.room(16);
    const std::size_t n = IffWriter::storeVx(p, i);
    IffWriter::storeF32(p + n, uvw.x);
    IffWriter::storeF32(p + n + 4, uvw.z);
    IffWriter::storeF32(p + n + 8, uvw.y);
    out.advance(n + 12);
  }

  out.id("POLS");
  out.u32(static_cast<std::uint32_t>(polsSize));
  out.id("FACE");
  const CornerIndices indexOf(vertices);
  for (const FaceMeshSw& face : faces) {
    std::uint8_t* p = out.room(14);
    IffWriter::storeU16(p, 3);
    std::size_t n = 2;
    n += IffWriter::storeVx(p + n, indexOf(face.vrtx[0]));
    n += IffWriter::storeVx(p + n, indexOf(face.vrtx[2]));
    n += IffWriter::storeVx(p + n, indexOf(face.vrtx[1]));
    out.advance(n);
  }

  out.id("PTAG");
  out.u32(static_cast<std::uint32_t>(ptagSize));
  out.id("SURF");
  for (std::uint32_t k = 0; k < faceCount; ++k) {
    std::uint8_t* p = out.room(6);
    const std::size_t n = IffWriter::storeVx(p, k);
    IffWriter::storeU16(p + n, 0);
    out.advance(n + 2);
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
