// SWC files: one cached frame of a surface, as the sequence wave reads it.
//
// Input: a leading byte, then the file. Bit 0 of the byte picks the grid
// shape the reader expects: the fuzz surface's (so that a damaged header
// meets the grid check) or the one the file's own header names (so that the
// records are reached whatever the shape). The vertex count asked for is the
// fuzz surface's, or with bit 1 set a count of (byte >> 2) vertices.
//
// Checks, besides crashes and sanitizer reports:
//  - a refused read leaves what the object held (header, count, positions)
//    exactly as it was, after a good frame was read into it first;
//  - an accepted read holds the file's header and positions, bit for bit;
//  - those positions, set on a surface of the same grid and written by the
//    library's SWC writer, read back to the same bits.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "WaveKindTable.h"
#include "swcore/waves/SwcFile.h"

using namespace swfuzz;

namespace {

// A file in memory with a path, as the reader opens files by name.
class MemoryFile {
 public:
  MemoryFile() {
    fd = memfd_create("swcore-fuzz-swc", 0);
    if (fd < 0) fail("memfd_create");
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) fail("ftruncate");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) fail("pwrite");
      done += static_cast<std::size_t>(n);
    }
  }
  const char* name() const { return path.c_str(); }

 private:
  int fd = -1;
  std::string path;
};

MemoryFile& memoryFile() {
  static MemoryFile* file = new MemoryFile();
  return *file;
}

// What an SwcFile object holds, for comparison.
struct Held {
  vantor::SwcFile::Header header;
  std::uint32_t count = 0;
  Bytes positions;
  explicit Held(const vantor::SwcFile& f) : header(f.header()), count(f.vertexCount()) {
    for (std::uint32_t k = 0; k < count; ++k) {
      const vantor::Vector3<double> p = f.position(k);
      const double xyz[3] = {p.x, p.y, p.z};
      const auto* b = reinterpret_cast<const unsigned char*>(xyz);
      positions.insert(positions.end(), b, b + sizeof xyz);
    }
  }
  bool operator==(const Held& o) const {
    const auto& a = header;
    const auto& b = o.header;
    return count == o.count && positions == o.positions && a.formatVersion == b.formatVersion &&
           a.meshType == b.meshType && a.vertexCount == b.vertexCount && a.numVrtxX == b.numVrtxX &&
           a.numVrtxZ == b.numVrtxZ && std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.angles, &b.angles, sizeof a.angles) == 0;
  }
};

template <typename T>
T at(const std::uint8_t* data, std::size_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof value);  // the file is little-endian, as this machine
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareWaveKinds();
  memoryFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t lead = data[0];
  const std::uint8_t* file = data + 1;
  const std::size_t length = size - 1;
  vantor::WaveSurface& surface = fuzzSurface();
  const SWMalla& mesh = surface.mesh;

  std::int32_t numVrtxX = mesh.numVrtxX;
  std::int32_t numVrtxZ = mesh.numVrtxZ;
  if ((lead & 1) != 0 && length >= vantor::SwcFile::kHeaderBytes) {
    numVrtxX = at<std::int32_t>(file, 57);
    numVrtxZ = at<std::int32_t>(file, 61);
  }
  const std::uint32_t count = (lead & 2) != 0 ? lead >> 2 : static_cast<std::uint32_t>(mesh.numVrtx);

  // The object first holds a good frame of the surface, written by the library.
  MemoryFile& memory = memoryFile();
  vantor::SwcFile swc;
  SWFUZZ_CHECK(vantor::SwcFile::write(mesh, memory.name()), "the surface's frame cannot be written");
  SWFUZZ_CHECK(swc.read(memory.name(), static_cast<std::uint32_t>(mesh.numVrtx), mesh.numVrtxX, mesh.numVrtxZ) ==
                   vantor::SwcFile::ReadResult::kRead,
               "the surface's own frame is refused");
  const Held before(swc);

  memory.fill(file, length);
  const vantor::SwcFile::ReadResult result = swc.read(memory.name(), count, numVrtxX, numVrtxZ);
  const Held after(swc);
  if (result != vantor::SwcFile::ReadResult::kRead) {
    SWFUZZ_CHECK(after == before, "a refused read changed what the object held");
    return 0;
  }

  // Accepted: the header and every position as the file has them.
  SWFUZZ_CHECK(length >= vantor::SwcFile::kHeaderBytes + vantor::SwcFile::kVertexBytes * count,
               "a file shorter than its records is accepted");
  SWFUZZ_CHECK(after.count == count, "another vertex count than asked for");
  SWFUZZ_CHECK(after.header.numVrtxX == numVrtxX && after.header.numVrtxZ == numVrtxZ,
               "a grid of another shape is accepted");
  SWFUZZ_CHECK(after.header.formatVersion == at<std::int32_t>(file, 0) && after.header.meshType == file[4] &&
                   after.header.vertexCount == at<std::int32_t>(file, 5),
               "the header differs from the file's");
  for (std::uint32_t k = 0; k < count; ++k)
    SWFUZZ_CHECK(std::memcmp(after.positions.data() + 24 * static_cast<std::size_t>(k),
                             file + vantor::SwcFile::kHeaderBytes + vantor::SwcFile::kVertexBytes * k, 24) == 0,
                 "a position differs from the file's");

  // Written back through the library's writer from a surface of the grid.
  if (count != static_cast<std::uint32_t>(mesh.numVrtx)) return 0;
  SWMalla copy = mesh;
  for (std::uint32_t k = 0; k < count; ++k) copy.vertices[k].position = swc.position(k);
  SWFUZZ_CHECK(vantor::SwcFile::write(copy, memory.name()), "an accepted frame cannot be written back");
  vantor::SwcFile again;
  SWFUZZ_CHECK(again.read(memory.name(), count, copy.numVrtxX, copy.numVrtxZ) == vantor::SwcFile::ReadResult::kRead,
               "the frame written back is refused");
  SWFUZZ_CHECK(Held(again).positions == after.positions, "write, read gives other positions");
  return 0;
}
