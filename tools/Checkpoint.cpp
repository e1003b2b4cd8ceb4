#include "tools/Checkpoint.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <stdio_ext.h>
#include <stdlib.h>
#include <sys/types.h>

#include "swcore/common/FileIO.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/host/DameRandom.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/Wave.h"
#include "swcore/bodies/SwBody.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "tools/AtomicFile.h"
#include "tools/SceneBodies.h"
#include "tools/SceneSurface.h"

// A checkpoint file, every number little-endian:
//
//   char[8]  "SWSTATE\0"
//   u32      layout (2; layout 1 is the same without the bodies block)
//   u32      0
//   u64      payload bytes
//   u64      checksum of the payload (see `checksum`)
//   payload:
//     u64    scene digest
//     i32    frame (the last one simulated), first frame, last frame, checkpoint interval
//     u32    output formats, seed
//     string scene path, output folder, name (u32 length, then the bytes)
//     u32    vertex count
//     f64    clock: time, step, transport clock; i32 the clock's frame
//     u64    random state
//     u32    length, then the mesh record (as SWMalla::Save writes it)
//     u64    length, then every vertex's record (as VertexSw::Save writes it), in order
//     u32    wave count; per wave: string name, u32 kind number, u64 length, then
//            the wave's stream (as its writeTo writes it)
//     u8     foam layer present; when 1: u32 nx, nz, then nx · nz f64 densities
//     u32    body count; per body, in the scene's order:
//            string name
//            u32 length, then the body record (as SwBody::Save writes it)
//            u32 length, then what its passes carry between steps (SwBody::writeStepState)
//            f64 × 13 motion: centre of gravity, orientation (w, x, y, z), velocity, angular velocity
//            u32 count, then the host vertex records (112 bytes each)
//            u32 count, then the host face records (208 bytes each; corner pointers written as 0)
//     u32    length, then the C runtime generator's state (see `runtimeRandomState`)

namespace swtool {

namespace {

constexpr char kMagic[8] = {'S', 'W', 'S', 'T', 'A', 'T', 'E', '\0'};
constexpr std::uint32_t kLayout = 2;
// The first layout: no bodies block (its scenes had no bodies).
constexpr std::uint32_t kLayoutWithoutBodies = 1;
constexpr std::size_t kHeaderBytes = 32;
constexpr const char* kExtension = ".swstate";
// Bounds of what a checkpoint may claim, checked before anything is used.
constexpr std::uint32_t kMaxString = 4096;
constexpr std::uint32_t kMaxWaves = 4096;
constexpr std::uint32_t kMaxBodies = 4096;

// --- Bytes -------------------------------------------------------------------------

class Writer {
 public:
  std::vector<unsigned char>& bytes() { return bytes_; }
  template <typename T>
  void put(T value) {
    static_assert(std::is_arithmetic_v<T>);
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    bytes_.insert(bytes_.end(), b, b + sizeof(T));
  }
  void putString(const std::string& text) {
    put(static_cast<std::uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  void putBlock(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), b, b + size);
  }
  // Writes `value` over the bytes at `at` (a length put before its block was known).
  void patch(std::size_t at, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) bytes_[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(value >> (8 * k));
  }

 private:
  std::vector<unsigned char> bytes_;
};

// Reads from a block, never past its end; once a read falls short every
// later read fails too.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  template <typename T>
  bool get(T& value) {
    if (!ok_ || size_ - at_ < sizeof(T)) return ok_ = false;
    unsigned char b[sizeof(T)];
    std::memcpy(b, data_ + at_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    std::memcpy(&value, b, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool getString(std::string& text) {
    std::uint32_t length = 0;
    if (!get(length) || length > kMaxString || size_ - at_ < length) return ok_ = false;
    text.assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }
  // A block of `length` bytes: its place in the data.
  bool skip(std::uint64_t length, std::size_t& start) {
    if (!ok_ || size_ - at_ < length) return ok_ = false;
    start = at_;
    at_ += static_cast<std::size_t>(length);
    return true;
  }
  std::size_t position() const { return at_; }
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && at_ == size_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// 64-bit checksum of a block: four lanes of 8-byte words, each multiplied
// and rotated, then folded together with the length. Catches any damage a
// disk or a copy does to a file (it is not meant to resist tampering).
std::uint64_t checksum(const unsigned char* data, std::size_t size) {
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  auto mix = [](std::uint64_t h, std::uint64_t word) { return std::rotl(h + word * kPrime2, 31) * kPrime1; };
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, data + i + 8 * k, 8);
      lane[k] = mix(lane[k], word);
    }
  std::uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) + std::rotl(lane[3], 18);
  for (; i < size; ++i) h = mix(h, data[i]);
  h ^= size;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

// --- Library records through memory ----------------------------------------------

// A FILE* that collects what the library writes into memory.
class MemoryOut {
 public:
  MemoryOut() : file_(::open_memstream(&data_, &size_)) {
    // Only this thread uses the stream: no lock per value written.
    if (file_ != nullptr) ::__fsetlocking(file_, FSETLOCKING_BYCALLER);
  }
  ~MemoryOut() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryOut(const MemoryOut&) = delete;
  MemoryOut& operator=(const MemoryOut&) = delete;
  std::FILE* file() const { return file_; }
  // The bytes written; false when the stream failed.
  bool finish(const unsigned char*& data, std::size_t& size) {
    if (file_ == nullptr || std::fflush(file_) != 0 || std::ferror(file_)) return false;
    data = reinterpret_cast<const unsigned char*>(data_);
    size = size_;
    return true;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// A FILE* that appends what the library writes to a byte vector, through
// a large stdio buffer: the records land in the checkpoint's payload
// without an intermediate copy.
class VectorOut {
 public:
  explicit VectorOut(std::vector<unsigned char>& bytes) {
    cookie_io_functions_t io{};
    io.write = &VectorOut::append;
    file_ = ::fopencookie(&bytes, "w", io);
    if (file_ != nullptr) {
      ::__fsetlocking(file_, FSETLOCKING_BYCALLER);
      std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    }
  }
  ~VectorOut() {
    if (file_ != nullptr) std::fclose(file_);
  }
  VectorOut(const VectorOut&) = delete;
  VectorOut& operator=(const VectorOut&) = delete;
  std::FILE* file() const { return file_; }
  // Puts what is buffered into the vector; false when the stream failed.
  bool finish() { return file_ != nullptr && std::fflush(file_) == 0 && !std::ferror(file_); }

 private:
  static ssize_t append(void* cookie, const char* data, std::size_t size) {
    try {
      auto& bytes = *static_cast<std::vector<unsigned char>*>(cookie);
      bytes.insert(bytes.end(), data, data + size);
      return static_cast<ssize_t>(size);
    } catch (...) {
      return -1;  // out of memory: the stream reports the failure
    }
  }
  std::FILE* file_ = nullptr;
};

// A FILE* that reads a block of memory.
class MemoryIn {
 public:
  MemoryIn(const unsigned char* data, std::size_t size)
      : file_(size > 0 ? ::fmemopen(const_cast<unsigned char*>(data), size, "rb") : nullptr) {
    if (file_ != nullptr) ::__fsetlocking(file_, FSETLOCKING_BYCALLER);
  }
  ~MemoryIn() {
    if (file_ != nullptr) std::fclose(file_);
  }
  MemoryIn(const MemoryIn&) = delete;
  MemoryIn& operator=(const MemoryIn&) = delete;
  std::FILE* file() const { return file_; }
  long position() const { return file_ != nullptr ? std::ftell(file_) : -1; }

 private:
  std::FILE* file_;
};

// Sets the host's current scene file (the mesh record goes through it) for a scope.
class GlobalFileScope {
 public:
  explicit GlobalFileScope(std::FILE* file) : previous_(vantor::GetGlobalFile()) { vantor::SetGlobalFile(file); }
  ~GlobalFileScope() { vantor::SetGlobalFile(previous_); }
  GlobalFileScope(const GlobalFileScope&) = delete;
  GlobalFileScope& operator=(const GlobalFileScope&) = delete;

 private:
  std::FILE* previous_;
};

// Readers take the layout from the workspace's file version: a checkpoint
// holds what the writers write, the newest layout.
class NewestLayoutScope {
 public:
  NewestLayoutScope() : previous_(vantor::lookupWorkspace().fileVersion) {
    vantor::lookupWorkspace().fileVersion = std::numeric_limits<std::int32_t>::max();
  }
  ~NewestLayoutScope() { vantor::lookupWorkspace().fileVersion = previous_; }
  NewestLayoutScope(const NewestLayoutScope&) = delete;
  NewestLayoutScope& operator=(const NewestLayoutScope&) = delete;

 private:
  std::int32_t previous_;
};

bool meshRecord(const SWMalla& mesh, std::vector<unsigned char>& record) {
  MemoryOut out;
  if (out.file() == nullptr) return false;
  bool saved = false;
  {
    GlobalFileScope global(out.file());
    saved = mesh.Save();
  }
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!saved || !out.finish(data, size)) return false;
  record.assign(data, data + size);
  return true;
}

vantor::sw::FoamMesh<SWMalla>* foamOf(vantor::WaveSurface& surface) {
  return surface.textureEnabled ? surface.mesh.refFoam2() : nullptr;
}

// A body's host arrays: the records and their count.
template <typename Record>
Record* hostRecords(std::uint32_t handle, std::uint32_t& count) {
  count = 0;
  Record* records = vantor::VT_ArrayServer::instance().data<Record>(handle, &count);
  if (records == nullptr) count = 0;
  return records;
}

// The body's motion, as the tool integrates it.
void putMotion(Writer& w, const RigidBody& rigid) {
  for (double v : {rigid.position.x, rigid.position.y, rigid.position.z, rigid.orientation.w, rigid.orientation.x,
                   rigid.orientation.y, rigid.orientation.z, rigid.velocity.x, rigid.velocity.y, rigid.velocity.z,
                   rigid.angularVelocity.x, rigid.angularVelocity.y, rigid.angularVelocity.z})
    w.put(v);
}

bool writeBody(Writer& w, SceneBody& body, std::string& problem) {
  const SwBody& library = *body.body();
  std::vector<unsigned char> record;
  {
    MemoryOut out;
    bool saved = false;
    if (out.file() != nullptr) {
      GlobalFileScope global(out.file());
      saved = library.Save();
    }
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!saved || !out.finish(data, size)) {
      problem = "the library could not write the record of the body '" + body.settings().name + "'";
      return false;
    }
    record.assign(data, data + size);
  }
  std::vector<unsigned char> step;
  {
    MemoryOut out;
    bool saved = false;
    if (out.file() != nullptr) {
      vantor::FileStreamRaw stream(out.file());
      saved = library.writeStepState(stream) && stream.good();
    }
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!saved || !out.finish(data, size)) {
      problem = "the library could not write the step state of the body '" + body.settings().name + "'";
      return false;
    }
    step.assign(data, data + size);
  }
  w.putString(body.settings().name);
  w.put(static_cast<std::uint32_t>(record.size()));
  w.putBlock(record.data(), record.size());
  w.put(static_cast<std::uint32_t>(step.size()));
  w.putBlock(step.data(), step.size());
  putMotion(w, body.rigid());
  // The host records as they lie in memory (their layout is little-endian by definition).
  std::uint32_t vertexCount = 0, faceCount = 0;
  const auto* vertices = hostRecords<vantor::drovic::Vertex>(body.vertexHandle(), vertexCount);
  const auto* faces = hostRecords<vantor::drovic::Face>(body.faceHandle(), faceCount);
  w.put(vertexCount);
  if (vertexCount > 0) w.putBlock(vertices, sizeof(vantor::drovic::Vertex) * vertexCount);
  w.put(faceCount);
  for (std::uint32_t f = 0; f < faceCount; ++f) {
    vantor::drovic::Face face = faces[f];
    std::memset(static_cast<void*>(face.vrtx), 0, sizeof(face.vrtx));
    w.putBlock(&face, sizeof(face));
  }
  return true;
}

// The C runtime's generator, which the foam rasteriser draws from (rand()),
// carries on from frame to frame too. On glibc rand() is random(), whose
// state array initstate/setstate reach: switching to a scratch array stores
// the current position in the array's first word, so the array then holds
// the whole state; switching back reads the position from there. The size
// follows from the generator type in that first word (glibc's types 0 to 4).
constexpr std::size_t runtimeStateBytes(std::uint32_t header) {
  // The first word, then the generator's words (type 0 keeps one).
  constexpr std::size_t kWords[5] = {2, 8, 16, 32, 64};
  return 4 * kWords[header % 5];
}

std::vector<unsigned char> runtimeRandomState() {
  char scratch[128];
  char* current = ::initstate(1, scratch, sizeof(scratch));
  std::vector<unsigned char> state;
  if (current != nullptr) {
    std::uint32_t header = 0;
    std::memcpy(&header, current, sizeof(header));
    state.assign(current, current + runtimeStateBytes(header));
    ::setstate(current);
  }
  return state;
}

// False (nothing changed) when `state` is not an array of the generator type in use.
bool setRuntimeRandomState(const unsigned char* state, std::size_t size) {
  char scratch[128];
  char* current = ::initstate(1, scratch, sizeof(scratch));
  if (current == nullptr) return false;
  std::uint32_t header = 0, stored = 0;
  std::memcpy(&header, current, sizeof(header));
  if (size >= sizeof(stored)) std::memcpy(&stored, state, sizeof(stored));
  const bool fits = size == runtimeStateBytes(header) && size >= sizeof(stored) && stored % 5 == header % 5 &&
                    stored / 5 < size / 4;
  if (fits) std::memcpy(current, state, size);
  ::setstate(current);
  return fits;
}

// Where one body's blocks lie in the checkpoint, once checked.
struct SavedBody {
  SceneBody* body;
  std::size_t recordAt, recordSize;
  std::size_t stepAt, stepSize;
  double motion[13];
  std::size_t verticesAt, facesAt;
  std::uint32_t vertexCount, faceCount;
};

}  // namespace

std::uint64_t sceneDigest(std::string_view sceneText, std::uint32_t seed, bool foam) {
  // FNV-1a over the text, then the seed and the foam switch.
  std::uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&h](unsigned char byte) {
    h ^= byte;
    h *= 0x100000001B3ull;
  };
  for (char c : sceneText) add(static_cast<unsigned char>(c));
  for (int k = 0; k < 4; ++k) add(static_cast<unsigned char>(seed >> (8 * k)));
  add(foam ? 1 : 0);
  return h;
}

std::uint64_t checkpointChecksum(const unsigned char* data, std::size_t size) { return checksum(data, size); }

std::string checkpointFileName(const std::string& name, int frame) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%05d", frame);
  return name + "." + digits + kExtension;
}

std::vector<std::pair<int, std::string>> listCheckpoints(const std::string& folder, const std::string& name) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return found;
  const std::string extension = kExtension;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() <= extension.size() || !file.ends_with(extension)) continue;
    const std::string stem = file.substr(0, file.size() - extension.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    if (!name.empty() && stem.compare(0, dot, name) != 0) continue;
    if (!name.empty() && dot != name.size()) continue;
    const std::string digits = stem.substr(dot + 1);
    if (digits.size() < 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int frame = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), frame);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) continue;
    found.emplace_back(frame, entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool writeCheckpoint(const std::string& path, const CheckpointRun& run, int frame, SceneSurface& sceneSurface,
                     SceneBodies& bodies, std::string& error) {
  vantor::WaveSurface& surface = sceneSurface.library();
  const SWMalla& mesh = surface.mesh;
  Writer w;
  w.put(run.sceneDigest);
  w.put(static_cast<std::int32_t>(frame));
  w.put(static_cast<std::int32_t>(run.firstFrame));
  w.put(static_cast<std::int32_t>(run.lastFrame));
  w.put(static_cast<std::int32_t>(run.every));
  w.put(static_cast<std::uint32_t>(run.formats));
  w.put(run.seed);
  w.putString(run.scenePath);
  w.putString(run.outDir);
  w.putString(run.name);
  w.put(static_cast<std::uint32_t>(mesh.numVrtx));
  w.put(surface.time);
  w.put(surface.dt);
  w.put(surface.transportClock);
  w.put(static_cast<std::int32_t>(surface.frame));
  w.put(vantor::DameRandomState());

  std::vector<unsigned char> record;
  if (!meshRecord(mesh, record)) {
    error = path + ": the library could not write the mesh record";
    return false;
  }
  w.put(static_cast<std::uint32_t>(record.size()));
  w.putBlock(record.data(), record.size());

  // Room for what follows (about 125 bytes per vertex and up to 49 per
  // vertex and wave), so that the payload is not moved as it grows.
  const auto& waves = surface.getAllWaves();
  w.bytes().reserve(w.bytes().size() + (std::size_t{1} << 20) +
                    static_cast<std::size_t>(mesh.numVrtx) * (125 + 49 * waves.size()));

  // The vertices as the last step left them: waves such as the spectrum
  // read the current positions in the next step.
  {
    const std::size_t lengthAt = w.bytes().size();
    w.put(std::uint64_t{0});
    bool saved = false;
    {
      VectorOut out(w.bytes());
      saved = out.file() != nullptr;
      if (saved) {
        GlobalFileScope global(out.file());
        for (int i = 0; saved && i < mesh.numVrtx; ++i) saved = mesh.vertices[static_cast<std::uint32_t>(i)].Save();
      }
      saved = saved && out.finish();
    }
    if (!saved) {
      error = path + ": the library could not write the vertex records";
      return false;
    }
    w.patch(lengthAt, w.bytes().size() - lengthAt - 8);
  }

  w.put(static_cast<std::uint32_t>(waves.size()));
  for (const vantor::Wave* wave : waves) {
    w.putString(wave->getCharNameId());
    w.put(static_cast<std::uint32_t>(wave->getType()));
    const std::size_t lengthAt = w.bytes().size();
    w.put(std::uint64_t{0});
    bool written = false;
    {
      VectorOut out(w.bytes());
      if (out.file() != nullptr) {
        vantor::FileStreamRaw stream(out.file());
        written = wave->writeTo(stream) && stream.good();
      }
      written = written && out.finish();
    }
    if (!written) {
      error = path + ": the library could not write the stream of the wave '" + wave->getCharNameId() + "'";
      return false;
    }
    w.patch(lengthAt, w.bytes().size() - lengthAt - 8);
  }

  const vantor::sw::FoamMesh<SWMalla>* foam = foamOf(surface);
  w.put(static_cast<std::uint8_t>(foam != nullptr ? 1 : 0));
  if (foam != nullptr) {
    const auto& field = foam->getDensityField();
    w.put(field.nx());
    w.put(field.nz());
    const std::size_t count = std::size_t{field.nx()} * field.nz();
    if constexpr (std::endian::native == std::endian::little) {
      w.putBlock(field.data(), count * sizeof(double));
    } else {
      for (std::size_t k = 0; k < count; ++k) w.put(field.data()[k]);
    }
  }

  w.put(static_cast<std::uint32_t>(bodies.bodies().size()));
  for (const auto& body : bodies.bodies()) {
    std::string problem;
    if (!writeBody(w, *body, problem)) {
      error = path + ": " + problem;
      return false;
    }
  }
  const std::vector<unsigned char> runtime = runtimeRandomState();
  w.put(static_cast<std::uint32_t>(runtime.size()));
  w.putBlock(runtime.data(), runtime.size());

  const std::vector<unsigned char>& payload = w.bytes();
  Writer header;
  header.putBlock(kMagic, sizeof(kMagic));
  header.put(kLayout);
  header.put(std::uint32_t{0});
  header.put(static_cast<std::uint64_t>(payload.size()));
  header.put(checksum(payload.data(), payload.size()));

  AtomicFile file;
  if (!file.open(path)) {
    error = file.error();
    return false;
  }
  file.append(header.bytes().data(), header.bytes().size());
  file.append(payload.data(), payload.size());
  if (!file.flush() || !file.commit()) {
    error = file.error();
    file.abandon();
    return false;
  }
  return true;
}

bool CheckpointFile::read(const std::string& path, std::string& error) {
  *this = CheckpointFile();
  auto refuse = [&](const std::string& why) {
    *this = CheckpointFile();
    error = "checkpoint '" + path + "' " + why;
    return false;
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return refuse(std::string("cannot be opened: ") + std::strerror(errno));
  std::vector<unsigned char> bytes;
  unsigned char head[kHeaderBytes];
  const bool headRead = std::fread(head, 1, kHeaderBytes, file) == kHeaderBytes;
  Reader h(head, kHeaderBytes);
  std::uint32_t layout = 0, reserved = 0;
  std::uint64_t payloadBytes = 0, sum = 0;
  char magic[8] = {};
  for (char& c : magic) h.get(c);
  h.get(layout);
  h.get(reserved);
  h.get(payloadBytes);
  h.get(sum);
  if (!headRead || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) {
    std::fclose(file);
    return refuse("is not a checkpoint of swcore (no SWSTATE header)");
  }
  if (layout != kLayout && layout != kLayoutWithoutBodies) {
    std::fclose(file);
    return refuse("has layout " + std::to_string(layout) + "; this swcore reads layouts " +
                  std::to_string(kLayoutWithoutBodies) + " and " + std::to_string(kLayout));
  }
  // The length the header claims must be the file's: checked before
  // anything of that size is allocated.
  std::error_code ec;
  const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
  if (ec || fileSize != kHeaderBytes + payloadBytes) {
    std::fclose(file);
    return refuse("is truncated or damaged: its header announces " + std::to_string(kHeaderBytes + payloadBytes) +
                  " bytes, the file has " + (ec ? std::string("an unknown number of") : std::to_string(fileSize)));
  }
  bytes.resize(static_cast<std::size_t>(payloadBytes));
  const bool payloadRead = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!payloadRead) return refuse("cannot be read to its end");
  if (checksum(bytes.data(), bytes.size()) != sum) return refuse("is damaged (its checksum does not match)");

  Reader r(bytes.data(), bytes.size());
  std::int32_t frame = 0, first = 0, last = 0, every = 0;
  std::uint32_t formats = 0;
  CheckpointRun run;
  r.get(run.sceneDigest);
  r.get(frame);
  r.get(first);
  r.get(last);
  r.get(every);
  r.get(formats);
  r.get(run.seed);
  r.getString(run.scenePath);
  r.getString(run.outDir);
  r.getString(run.name);
  if (!r.ok() || frame < 0 || first < 1 || last < first || every < 1)
    return refuse("is damaged (its run description does not hold together)");
  run.firstFrame = first;
  run.lastFrame = last;
  run.every = every;
  run.formats = formats;
  const std::size_t stateOffset = r.position();
  path_ = path;
  run_ = std::move(run);
  frame_ = frame;
  bytes_ = std::move(bytes);
  stateOffset_ = stateOffset;
  layout_ = layout;
  return true;
}

bool CheckpointFile::applyTo(SceneSurface& sceneSurface, SceneBodies& bodies, std::string& error) const {
  auto refuse = [&](const std::string& why) {
    error = "checkpoint '" + path_ + "' " + why;
    return false;
  };
  if (bytes_.empty()) return refuse("was not read");
  vantor::WaveSurface& surface = sceneSurface.library();
  SWMalla& mesh = surface.mesh;
  Reader r(bytes_.data() + stateOffset_, bytes_.size() - stateOffset_);
  const unsigned char* base = bytes_.data() + stateOffset_;

  std::uint32_t vertexCount = 0;
  double time = 0.0, dt = 0.0, transportClock = 0.0;
  std::int32_t clockFrame = 0;
  std::uint64_t randomState = 0;
  r.get(vertexCount);
  r.get(time);
  r.get(dt);
  r.get(transportClock);
  r.get(clockFrame);
  r.get(randomState);
  if (!r.ok()) return refuse("is damaged (the clock is cut short)");
  if (vertexCount != static_cast<std::uint32_t>(mesh.numVrtx))
    return refuse("holds a surface of " + std::to_string(vertexCount) + " vertices; this scene's has " +
                  std::to_string(mesh.numVrtx) + ": it comes from another scene");

  std::uint32_t recordSize = 0;
  std::size_t recordAt = 0;
  if (!r.get(recordSize) || !r.skip(recordSize, recordAt)) return refuse("is damaged (the mesh record is cut short)");
  std::vector<unsigned char> ownRecord;
  if (!meshRecord(mesh, ownRecord)) return refuse("cannot be compared: the library could not write the mesh record");
  if (ownRecord.size() != recordSize || !std::equal(ownRecord.begin(), ownRecord.end(), base + recordAt))
    return refuse("holds another surface (its mesh record differs from this scene's): it comes from another scene");
  std::uint64_t verticesSize = 0;
  std::size_t verticesAt = 0;
  if (!r.get(verticesSize) || !r.skip(verticesSize, verticesAt))
    return refuse("is damaged (the vertex records are cut short)");

  // Every wave is matched by name and kind before any of them changes.
  struct SavedWave {
    vantor::Wave* wave;
    std::size_t at;
    std::size_t size;
  };
  std::vector<SavedWave> saved;
  std::uint32_t waveCount = 0;
  const auto& waves = surface.getAllWaves();
  if (!r.get(waveCount) || waveCount > kMaxWaves) return refuse("is damaged (its wave count)");
  if (waveCount != waves.size())
    return refuse("holds " + std::to_string(waveCount) + " waves; this scene has " + std::to_string(waves.size()) +
                  ": it comes from another scene");
  for (std::uint32_t i = 0; i < waveCount; ++i) {
    std::string name;
    std::uint32_t type = 0;
    std::uint64_t size = 0;
    std::size_t at = 0;
    if (!r.getString(name) || !r.get(type) || !r.get(size) || !r.skip(size, at))
      return refuse("is damaged (the stream of wave " + std::to_string(i + 1) + " is cut short)");
    vantor::Wave* wave = waves[i];
    if (name != wave->getCharNameId() || type != wave->getType())
      return refuse("holds the wave '" + name + "' where this scene has '" + wave->getCharNameId() +
                    "': it comes from another scene");
    saved.push_back({wave, at, static_cast<std::size_t>(size)});
  }
  std::uint8_t hasFoam = 0;
  std::uint32_t nx = 0, nz = 0;
  std::size_t foamAt = 0;
  vantor::sw::FoamMesh<SWMalla>* foam = foamOf(surface);
  if (!r.get(hasFoam) || hasFoam > 1) return refuse("is damaged (the foam block)");
  if ((hasFoam == 1) != (foam != nullptr))
    return refuse(std::string(hasFoam ? "holds a foam layer; this run has none" : "holds no foam layer; this run has one") +
                  ": it comes from another scene");
  if (hasFoam == 1) {
    const auto& field = foam->getDensityField();
    if (!r.get(nx) || !r.get(nz)) return refuse("is damaged (the foam block is cut short)");
    if (nx != field.nx() || nz != field.nz())
      return refuse("holds a foam layer of " + std::to_string(nx) + " x " + std::to_string(nz) +
                    " nodes; this run's has " + std::to_string(field.nx()) + " x " + std::to_string(field.nz()));
    if (!r.skip(std::uint64_t{nx} * nz * sizeof(double), foamAt)) return refuse("is damaged (the foam block is cut short)");
  }
  // Every body is matched by name and by its host arrays' sizes before anything changes.
  std::vector<SavedBody> savedBodies;
  std::uint32_t bodyCount = 0;
  if (layout_ != kLayoutWithoutBodies && (!r.get(bodyCount) || bodyCount > kMaxBodies))
    return refuse("is damaged (its body count)");
  if (bodyCount != bodies.bodies().size())
    return refuse("holds " + std::to_string(bodyCount) + " bodies; this scene has " +
                  std::to_string(bodies.bodies().size()) + ": it comes from another scene");
  for (std::uint32_t i = 0; i < bodyCount; ++i) {
    SceneBody& body = *bodies.bodies()[i];
    SavedBody s{};
    s.body = &body;
    std::string name;
    std::uint32_t recordSize = 0, stepSize = 0;
    const std::string which = "body " + std::to_string(i + 1);
    if (!r.getString(name) || !r.get(recordSize) || !r.skip(recordSize, s.recordAt) || !r.get(stepSize) ||
        !r.skip(stepSize, s.stepAt))
      return refuse("is damaged (the records of " + which + " are cut short)");
    s.recordSize = recordSize;
    s.stepSize = stepSize;
    for (double& v : s.motion) r.get(v);
    if (!r.ok()) return refuse("is damaged (the motion of " + which + " is cut short)");
    if (name != body.settings().name)
      return refuse("holds the body '" + name + "' where this scene has '" + body.settings().name +
                    "': it comes from another scene");
    std::uint32_t vertexCount = 0, faceCount = 0;
    hostRecords<vantor::drovic::Vertex>(body.vertexHandle(), vertexCount);
    hostRecords<vantor::drovic::Face>(body.faceHandle(), faceCount);
    if (!r.get(s.vertexCount) || !r.skip(std::uint64_t{s.vertexCount} * sizeof(vantor::drovic::Vertex), s.verticesAt) ||
        !r.get(s.faceCount) || !r.skip(std::uint64_t{s.faceCount} * sizeof(vantor::drovic::Face), s.facesAt))
      return refuse("is damaged (the host arrays of " + which + " are cut short)");
    if (s.vertexCount != vertexCount || s.faceCount != faceCount)
      return refuse("holds the body '" + name + "' with " + std::to_string(s.vertexCount) + " vertices and " +
                    std::to_string(s.faceCount) + " faces; this scene's has " + std::to_string(vertexCount) +
                    " and " + std::to_string(faceCount) + ": it comes from another scene");
    savedBodies.push_back(s);
  }
  std::uint32_t runtimeSize = 0;
  std::size_t runtimeAt = 0;
  if (layout_ != kLayoutWithoutBodies && (!r.get(runtimeSize) || !r.skip(runtimeSize, runtimeAt)))
    return refuse("is damaged (the runtime generator's state is cut short)");
  if (!r.atEnd()) return refuse("is damaged (bytes after its last block)");

  // From here on the surface changes; the library's readers check their
  // records. The vertices first: a control point stands on its vertex.
  if (verticesSize > 0) {
    mesh.vertexAttributesChanged();  // the records carry state and depthFactor
    MemoryIn in(base + verticesAt, static_cast<std::size_t>(verticesSize));
    bool read = in.file() != nullptr;
    if (read) {
      NewestLayoutScope newest;
      GlobalFileScope global(in.file());
      for (int i = 0; read && i < mesh.numVrtx; ++i) read = mesh.vertices[static_cast<std::uint32_t>(i)].Load();
    }
    if (!read || in.position() != static_cast<long>(verticesSize))
      return refuse("holds vertex records that the library refuses");
  }
  {
    NewestLayoutScope newest;
    for (const SavedWave& s : saved) {
      // A control points wave adds the stored points to those it holds.
      if (auto* points = dynamic_cast<vantor::CntrlPntsWave*>(s.wave)) points->DelAllCP();
      MemoryIn in(base + s.at, s.size);
      bool read = false;
      if (in.file() != nullptr) {
        vantor::FileStreamRaw stream(in.file());
        read = s.wave->readFrom(stream) && stream.good() && in.position() == static_cast<long>(s.size);
      }
      if (!read) return refuse("holds a stream of the wave '" + std::string(s.wave->getCharNameId()) +
                               "' that the library refuses");
    }
  }
  surface.time = time;
  surface.dt = dt;
  surface.transportClock = transportClock;
  surface.frame = clockFrame;
  if (foam != nullptr) {
    auto& field = foam->refDensityField();
    const std::size_t count = std::size_t{nx} * nz;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(field.data(), base + foamAt, count * sizeof(double));
    } else {
      Reader densities(base + foamAt, count * sizeof(double));
      for (std::size_t k = 0; k < count; ++k) densities.get(field.data()[k]);
    }
    foam->refFlags().set(vantor::sw::FoamMesh<SWMalla>::IMAGE_INVALID);
  }
  vantor::SetDameRandomState(randomState);
  if (layout_ != kLayoutWithoutBodies && !setRuntimeRandomState(base + runtimeAt, runtimeSize))
    return refuse("holds a state of the C runtime's random generator that this system's does not take");

  // Each body: its motion first (the tool's upload writes the pose, the
  // face normals and the velocities into the library), then its host
  // records as they were, its record and what its passes carried.
  for (const SavedBody& s : savedBodies) {
    SceneBody& body = *s.body;
    const std::string name = body.settings().name;
    RigidBody& rigid = body.rigid();
    const double* m = s.motion;
    rigid.position = {m[0], m[1], m[2]};
    rigid.orientation = {m[3], m[4], m[5], m[6]};
    rigid.velocity = {m[7], m[8], m[9]};
    rigid.angularVelocity = {m[10], m[11], m[12]};
    body.upload();
    std::uint32_t vertexCount = 0, faceCount = 0;
    auto* vertices = hostRecords<vantor::drovic::Vertex>(body.vertexHandle(), vertexCount);
    auto* faces = hostRecords<vantor::drovic::Face>(body.faceHandle(), faceCount);
    if (vertexCount != s.vertexCount || faceCount != s.faceCount)
      return refuse("cannot be applied: the host arrays of the body '" + name + "' changed");
    if (vertexCount > 0) std::memcpy(static_cast<void*>(vertices), base + s.verticesAt, sizeof(*vertices) * vertexCount);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
      // The corners keep pointing at this run's vertex records.
      vantor::drovic::Vertex* corners[3] = {faces[f].vrtx[0], faces[f].vrtx[1], faces[f].vrtx[2]};
      std::memcpy(static_cast<void*>(&faces[f]), base + s.facesAt + f * sizeof(vantor::drovic::Face),
                  sizeof(vantor::drovic::Face));
      for (int k = 0; k < 3; ++k) faces[f].vrtx[k] = corners[k];
    }
    SwBody& library = *body.body();
    bool read = false;
    {
      MemoryIn in(base + s.recordAt, s.recordSize);
      if (in.file() != nullptr) {
        NewestLayoutScope newest;
        GlobalFileScope global(in.file());
        // The host reads the name, the counts and the id; the body the rest.
        char recordName[sizeof(library.name)] = {};
        std::int32_t counts[3] = {};
        read = vantor::ReadBuffer(recordName, 1, sizeof(recordName), in.file()) == sizeof(recordName) &&
               vantor::ReadInt(counts, 3, in.file()) == 3 && library.Load() &&
               in.position() == static_cast<long>(s.recordSize);
      }
    }
    if (!read) return refuse("holds a record of the body '" + name + "' that the library refuses");
    {
      MemoryIn in(base + s.stepAt, s.stepSize);
      read = false;
      if (in.file() != nullptr) {
        vantor::FileStreamRaw stream(in.file());
        read = library.readStepState(stream) && stream.good() && in.position() == static_cast<long>(s.stepSize);
      }
    }
    if (!read) return refuse("holds a step state of the body '" + name + "' that the library refuses");
  }
  return true;
}

}  // namespace swtool
