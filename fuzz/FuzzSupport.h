#pragma once

// What the fuzz targets share: streams over memory, the workspace's file
// version, and the check that turns a broken promise into a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "swcore/host/HostServices.h"
#include "swcore/surface/SwWorkspace.h"

namespace swfuzz {

using Bytes = std::vector<unsigned char>;

/// A finding that is not a crash: a reader broke one of its promises. Abort,
/// so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "swcore fuzz check failed: %s\n", what);
  std::abort();
}
#define SWFUZZ_CHECK(condition, what) \
  do {                                \
    if (!(condition)) ::swfuzz::fail(what); \
  } while (0)

/// A read-only FILE* over the input bytes (the bytes are not copied).
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    // fmemopen refuses a buffer of no bytes; an empty file is one byte read past.
    static char empty[1];
    if (size == 0) {
      file = fmemopen(empty, 1, "rb");
      if (file != nullptr) std::fgetc(file);
    } else {
      file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    }
    if (file == nullptr) fail("fmemopen");
  }
  ~InputFile() { std::fclose(file); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::FILE* get() const { return file; }
  long position() const { return std::ftell(file); }

 private:
  std::FILE* file = nullptr;
};

/// A FILE* that collects what is written to it.
class OutputFile {
 public:
  OutputFile() {
    file = open_memstream(&buffer, &length);
    if (file == nullptr) fail("open_memstream");
  }
  ~OutputFile() {
    if (file != nullptr) std::fclose(file);
    std::free(buffer);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const { return file; }
  /// Everything written; the file is closed afterwards.
  Bytes take() {
    std::fclose(file);
    file = nullptr;
    return Bytes(buffer, buffer + length);
  }

 private:
  std::FILE* file = nullptr;
  char* buffer = nullptr;
  std::size_t length = 0;
};

/// The bytes `writer(stream)` writes through a stream of class `Stream`.
template <typename Stream, typename Writer>
Bytes written(const Writer& writer) {
  OutputFile out;
  {
    Stream stream(out.get());
    writer(stream);
  }
  return out.take();
}

/// Sets the workspace's file version for the lifetime of the guard.
class FileVersion {
 public:
  explicit FileVersion(std::int32_t version) : previous(vantor::lookupWorkspace().fileVersion) {
    vantor::lookupWorkspace().fileVersion = version;
  }
  ~FileVersion() { vantor::lookupWorkspace().fileVersion = previous; }
  FileVersion(const FileVersion&) = delete;
  FileVersion& operator=(const FileVersion&) = delete;

 private:
  std::int32_t previous;
};

/// The file versions at which some stored layout changes, newest first: a
/// target picks one of these with its leading byte (a target of many kinds
/// reaches only the first 128 / kinds). Writers always write the newest
/// layout, `kNewestVersion`.
inline constexpr std::int32_t kVersions[] = {2026, 2025, 2024, 2023, 2022, 2021, 2020, 2019, 2018,
                                             2017, 2016, 2015, 2014, 2013, 2012, 2010, 2009, 2008,
                                             2006, 2005, 2002, 2001, 2011, 2000, 1999};
inline constexpr std::size_t kVersionCount = sizeof(kVersions) / sizeof(kVersions[0]);
inline constexpr std::int32_t kNewestVersion = kVersions[0];

}  // namespace swfuzz
