/*
 * Implements the typed little-endian file functions. Each read or write resolves a null FILE* to
 * the installed global file, returns 0 when no file is available or the buffer is null, and
 * otherwise returns how many whole elements it moved. Fixed-width numbers go through readValues
 * and writeValues, which batch them in a 512-byte stack block and swap bytes only on big-endian
 * machines. bool goes byte by byte, and raw buffers go straight to stdio.
 */
#include "swcore/common/FileIO.h"

#include <bit>
#include <cstring>
#include <utility>

namespace vantor {
namespace {

// Not owned: SetGlobalFile only stores the pointer, and nothing here closes it.
std::FILE* gGlobalFile = nullptr;

// A non-null argument always wins. A null one falls back to the global file, and if that is null
// too every caller returns 0 before calling stdio.
std::FILE* resolve(std::FILE* file) { return file != nullptr ? file : gGlobalFile; }

// Values travel as little-endian bytes of exactly sizeof(T). They go
// through a block on the stack, so that an array of them takes one stdio
// call per block, not one per value.
constexpr std::size_t kBlockBytes = 512;

// Reverses one value's bytes in place, on big-endian machines only. Reversing twice restores the
// bytes, so the same call serves both reading and writing; for one-byte types the loop never runs.
template <typename T>
void toLittleEndian(unsigned char* bytes) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  }
}

// Reads up to kPerBlock values per fread, so 100 doubles take a block of 64 and then one of 36. If
// fread returns 20 bytes for doubles, whole is 2: two slots are filled and the count grows by 2.
template <typename T>
std::size_t readValues(T* value, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || value == nullptr) return 0;
  constexpr std::size_t kPerBlock = kBlockBytes / sizeof(T);
  unsigned char block[kPerBlock * sizeof(T)];
  std::size_t done = 0;
  while (done < count) {
    const std::size_t wanted = count - done < kPerBlock ? count - done : kPerBlock;
    const std::size_t got = std::fread(block, 1, wanted * sizeof(T), file);
    // Only whole values are stored; a value cut short leaves its slot as it was.
    const std::size_t whole = got / sizeof(T);
    for (std::size_t k = 0; k < whole; ++k) {
      toLittleEndian<T>(block + k * sizeof(T));
      std::memcpy(&value[done + k], block + k * sizeof(T), sizeof(T));
    }
    done += whole;
    // Fewer whole values than asked means end of file or an error, so no further fread is tried.
    if (whole < wanted) break;
  }
  return done;
}

// Swaps a copy in the block, so the caller's array is never changed. Only values that fwrite took
// in full are counted, and a short write stops the loop.
template <typename T>
std::size_t writeValues(const T* value, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || value == nullptr) return 0;
  constexpr std::size_t kPerBlock = kBlockBytes / sizeof(T);
  unsigned char block[kPerBlock * sizeof(T)];
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = count - done < kPerBlock ? count - done : kPerBlock;
    std::memcpy(block, &value[done], n * sizeof(T));
    for (std::size_t k = 0; k < n; ++k) toLittleEndian<T>(block + k * sizeof(T));
    const std::size_t put = std::fwrite(block, 1, n * sizeof(T), file);
    done += put / sizeof(T);
    if (put < n * sizeof(T)) break;
  }
  return done;
}

}  // namespace

std::FILE* GetGlobalFile() { return gGlobalFile; }
void SetGlobalFile(std::FILE* file) { gGlobalFile = file; }

// Reads one fgetc per value instead of using the block path, so any nonzero byte becomes true. End
// of file stops the loop and leaves the later slots untouched.
std::size_t ReadBool(bool* value, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || value == nullptr) return 0;
  std::size_t done = 0;
  for (; done < count; ++done) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    value[done] = c != 0;
  }
  return done;
}

// Always writes exactly one byte, 0 or 1, per value.
std::size_t WriteBool(const bool* value, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || value == nullptr) return 0;
  std::size_t done = 0;
  for (; done < count; ++done) {
    if (std::fputc(value[done] ? 1 : 0, file) == EOF) break;
  }
  return done;
}

std::size_t ReadChar(char* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteChar(const char* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadShort(std::int16_t* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteShort(const std::int16_t* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadInt(std::int32_t* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteInt(const std::int32_t* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadUInt(std::uint32_t* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteUInt(const std::uint32_t* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadULongLong(std::uint64_t* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteULongLong(const std::uint64_t* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadFloat(float* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteFloat(const float* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }
std::size_t ReadDouble(double* value, std::size_t count, std::FILE* file) { return readValues(value, count, file); }
std::size_t WriteDouble(const double* value, std::size_t count, std::FILE* file) { return writeValues(value, count, file); }

// Does no byte swapping: multi-byte elements keep their in-memory byte order in the file. A zero
// element size returns 0 before fread is called.
std::size_t ReadBuffer(void* buffer, std::size_t elementSize, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || buffer == nullptr || elementSize == 0) return 0;
  return std::fread(buffer, elementSize, count, file);
}

std::size_t WriteBuffer(const void* buffer, std::size_t elementSize, std::size_t count, std::FILE* file) {
  file = resolve(file);
  if (file == nullptr || buffer == nullptr || elementSize == 0) return 0;
  return std::fwrite(buffer, elementSize, count, file);
}

}  // namespace vantor
