/*
 * Implements the stream on top of FileIO's typed little-endian functions. Every call first checks
 * the sticky ok flag and does nothing once it is false. Any call that moves fewer elements than
 * asked clears the flag. Reads store into the caller's variable only after success, so a failed
 * read leaves the variable as it was.
 */
#include "swcore/common/FileStreamEndian.h"

#include "swcore/common/FileIO.h"

namespace vantor {
namespace {

// One typed call for one value, into a temporary so that a short read
// leaves the caller's value as it was.
template <typename T, typename ReadFn>
bool readOne(bool& ok, std::FILE* file, T& value, ReadFn fn) {
  if (!ok) return false;
  T fresh{};
  // Anything but 1 fails the stream, for example at end of file or when no file resolves.
  if (fn(&fresh, 1, file) != 1) {
    ok = false;
    return false;
  }
  value = fresh;
  return true;
}

template <typename T, typename WriteFn>
bool writeOne(bool& ok, std::FILE* file, const T& value, WriteFn fn) {
  if (!ok) return false;
  if (fn(&value, 1, file) != 1) ok = false;
  return ok;
}

// A vector's three values in one typed call (the same bytes as three).
template <typename T, typename ReadFn>
bool readThree(bool& ok, std::FILE* file, T (&values)[3], ReadFn fn) {
  if (!ok) return false;
  // This can fill some entries on a short read, so callers pass a local array and copy it into the
  // vector only on success.
  if (fn(values, 3, file) != 3) ok = false;
  return ok;
}

template <typename T, typename WriteFn>
bool writeThree(bool& ok, std::FILE* file, const T (&values)[3], WriteFn fn) {
  if (!ok) return false;
  if (fn(values, 3, file) != 3) ok = false;
  return ok;
}

}  // namespace

// Uses element size 1, so ReadBuffer's count is in bytes and can be compared with size. A zero
// size succeeds without touching the file, but only while the stream is still good.
bool FileStreamEndian::read(void* buffer, unsigned int size) {
  if (!ok) return false;
  if (size == 0) return true;
  if (ReadBuffer(buffer, 1, size, file) != size) ok = false;
  return ok;
}

// Fails the stream when the file accepts fewer than size bytes.
bool FileStreamEndian::write(const void* buffer, unsigned int size) {
  if (!ok) return false;
  if (size == 0) return true;
  if (WriteBuffer(buffer, 1, size, file) != size) ok = false;
  return ok;
}

bool FileStreamEndian::readValue(bool& value) { return readOne(ok, file, value, ReadBool); }
bool FileStreamEndian::readValue(char& value) { return readOne(ok, file, value, ReadChar); }
// Reads one byte as char and converts it only after a successful read.
bool FileStreamEndian::readValue(signed char& value) {
  char c = static_cast<char>(value);
  if (!readOne(ok, file, c, ReadChar)) return false;
  value = static_cast<signed char>(c);
  return true;
}
// The conversion keeps the byte's bits: a stored 0xFF comes back as 255.
bool FileStreamEndian::readValue(unsigned char& value) {
  char c = static_cast<char>(value);
  if (!readOne(ok, file, c, ReadChar)) return false;
  value = static_cast<unsigned char>(c);
  return true;
}
bool FileStreamEndian::readValue(std::int16_t& value) { return readOne(ok, file, value, ReadShort); }
bool FileStreamEndian::readValue(std::int32_t& value) { return readOne(ok, file, value, ReadInt); }
bool FileStreamEndian::readValue(std::uint32_t& value) { return readOne(ok, file, value, ReadUInt); }
bool FileStreamEndian::readValue(std::uint64_t& value) { return readOne(ok, file, value, ReadULongLong); }
bool FileStreamEndian::readValue(float& value) { return readOne(ok, file, value, ReadFloat); }
bool FileStreamEndian::readValue(double& value) { return readOne(ok, file, value, ReadDouble); }

// Reads 24 bytes, x then y then z, in a single ReadDouble call.
bool FileStreamEndian::readValue(Vector3<double>& value) {
  double v[3];
  if (!readThree(ok, file, v, ReadDouble)) return false;
  value = {v[0], v[1], v[2]};
  return true;
}

bool FileStreamEndian::readValue(Vector3<float>& value) {
  float v[3];
  if (!readThree(ok, file, v, ReadFloat)) return false;
  value = {v[0], v[1], v[2]};
  return true;
}

bool FileStreamEndian::writeValue(const bool& value) { return writeOne(ok, file, value, WriteBool); }
bool FileStreamEndian::writeValue(const char& value) { return writeOne(ok, file, value, WriteChar); }
// Writes the same single byte as char, so the signed and unsigned char overloads match their
// readers.
bool FileStreamEndian::writeValue(const signed char& value) {
  const char c = static_cast<char>(value);
  return writeOne(ok, file, c, WriteChar);
}
bool FileStreamEndian::writeValue(const unsigned char& value) {
  const char c = static_cast<char>(value);
  return writeOne(ok, file, c, WriteChar);
}
bool FileStreamEndian::writeValue(const std::int16_t& value) { return writeOne(ok, file, value, WriteShort); }
bool FileStreamEndian::writeValue(const std::int32_t& value) { return writeOne(ok, file, value, WriteInt); }
bool FileStreamEndian::writeValue(const std::uint32_t& value) { return writeOne(ok, file, value, WriteUInt); }
bool FileStreamEndian::writeValue(const std::uint64_t& value) { return writeOne(ok, file, value, WriteULongLong); }
bool FileStreamEndian::writeValue(const float& value) { return writeOne(ok, file, value, WriteFloat); }
bool FileStreamEndian::writeValue(const double& value) { return writeOne(ok, file, value, WriteDouble); }
// Copies x, y, z into an array so that one WriteDouble call writes all three values. If fewer than
// three values are written, the stream is failed.
bool FileStreamEndian::writeValue(const Vector3<double>& value) {
  const double v[3] = {value.x, value.y, value.z};
  return writeThree(ok, file, v, WriteDouble);
}
bool FileStreamEndian::writeValue(const Vector3<float>& value) {
  const float v[3] = {value.x, value.y, value.z};
  return writeThree(ok, file, v, WriteFloat);
}

}  // namespace vantor
