#pragma once

// A scratch file for stream tests and a guard for the workspace's file version.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

namespace swtest {

class ScratchFile {
 public:
  ScratchFile() : file(std::tmpfile()) {}
  explicit ScratchFile(const std::vector<unsigned char>& bytes) : file(std::tmpfile()) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
  }
  ~ScratchFile() { std::fclose(file); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::FILE* get() const { return file; }
  void rewind() { std::fflush(file); std::rewind(file); }

  /// Everything written so far; leaves the position at the start.
  std::vector<unsigned char> bytes() {
    std::fflush(file);
    std::rewind(file);
    std::vector<unsigned char> out;
    int c;
    while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<unsigned char>(c));
    std::rewind(file);
    return out;
  }

 private:
  std::FILE* file;
};

/// Sets the workspace's file version for the lifetime of the guard.
class FileVersionGuard {
 public:
  explicit FileVersionGuard(std::int32_t version) : previous(vantor::lookupWorkspace().fileVersion) {
    vantor::lookupWorkspace().fileVersion = version;
  }
  ~FileVersionGuard() { vantor::lookupWorkspace().fileVersion = previous; }
  FileVersionGuard(const FileVersionGuard&) = delete;
  FileVersionGuard& operator=(const FileVersionGuard&) = delete;

 private:
  std::int32_t previous;
};

/// Writes `saved` and reads it back into `loaded` through one scratch file,
/// with the byte-order-explicit stream or the raw one. A wave goes through
/// its templates (`writeToT`/`readFromT`) on the explicit stream and through
/// `writeTo`/`readFrom` on the raw one; a record with template
/// `writeTo`/`readFrom` takes either. False when the write or the read fails.
template <typename T>
bool roundTrip(const T& saved, T& loaded, bool endian) {
  ScratchFile file;
  const auto through = [&]<typename Stream>() {
    constexpr bool templated = std::is_same_v<Stream, vantor::FileStreamEndian> && requires(Stream& s) {
      saved.writeToT(s);
    };
    Stream out(file.get());
    bool written = false;
    if constexpr (templated) {
      written = saved.writeToT(out);
    } else {
      written = saved.writeTo(out);
    }
    if (!written) return false;
    file.rewind();
    Stream in(file.get());
    if constexpr (templated) {
      return loaded.readFromT(in);
    } else {
      return loaded.readFrom(in);
    }
  };
  return endian ? through.template operator()<vantor::FileStreamEndian>()
                : through.template operator()<vantor::FileStreamRaw>();
}

template <typename T>
void appendBytes(std::vector<unsigned char>& out, const T& value) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  for (unsigned char byte : b) out.push_back(byte);
}

}  // namespace swtest
