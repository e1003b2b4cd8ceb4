#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swtool {

/// A file that appears under its final name only when it is complete.
///
/// Everything is written to "<path>.partial" next to the final name (same
/// folder, so the rename cannot cross file systems) and renamed over the
/// final name by `commit`. A file that is abandoned, destroyed without
/// `commit`, or whose writing failed is removed, so an interrupted run never
/// leaves a half-written file under a final name.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the temporary file for `path`. False (with `error()`) when it cannot be created.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }

  /// Appends bytes; they reach the disk in large blocks. A write failure is
  /// remembered and reported by `commit`.
  void append(const void* data, std::size_t size);
  void append(std::string_view text) { append(text.data(), text.size()); }

  /// Writes what is buffered, closes and renames to the final name.
  /// False (with `error()`) on any write, close or rename failure; the
  /// temporary file is then removed and the final name left as it was.
  bool commit();
  /// Closes and removes the temporary file; the final name is untouched.
  void abandon();

  // Runs that checkpoint keep an unfinished file across an interruption:
  /// Puts everything appended so far into the temporary file, on disk.
  /// False (with `error()`) when writing failed.
  bool flush();
  /// Closes the temporary file and leaves it in place (for a later `reopen`).
  void detach();
  /// Takes back the temporary file of `path` that an earlier, interrupted
  /// writer left: it must begin with `start` and hold at least `keepBytes`
  /// bytes; anything after them is cut off and appending continues there.
  /// False (with `error()`, nothing changed) when it does not.
  bool reopen(const std::string& path, std::uint64_t keepBytes, std::span<const unsigned char> start);

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  static std::string temporaryPath(const std::string& path) { return path + ".partial"; }

 private:
  bool flushBuffer();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string tempPath_;
  std::vector<char> buffer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace swtool
