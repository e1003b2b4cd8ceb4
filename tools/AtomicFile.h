#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace swtool {

/// A file that appears under its final name only when it is complete.
///
/// Everything is written to "<path>.partial" next to the final name (same
/// folder, so the rename cannot cross file systems) and renamed over the
/// final name by `commit`. A file that is abandoned, destroyed without
/// `commit`, or whose writing failed is removed, so an interrupted run never
/// leaves a half-written file under a final name.
///
/// Bytes gather in a block of `kBlockBytes`. A file that outgrows one block
/// is a bake output of hundreds of megabytes, read later by another program:
/// each full block is written on a helper thread while the next one fills
/// (formatting and the disk work side by side), and where the file system
/// allows it, past the page cache (O_DIRECT) straight from the block. Filling
/// the page cache with gigabytes of frames costs the kernel more time than
/// formatting them, and evicts what other programs have cached. A file that
/// stays within one block (run.json, a CSV, a small mesh) is written in one
/// ordinary call when committed.
class AtomicFile {
 public:
  /// Bytes of one block; a multiple of every direct-I/O alignment.
  static constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
  /// Bytes `room` always offers: the longest run of text a formatter may write before `advance`.
  static constexpr std::size_t kRoomBytes = std::size_t{64} << 10;

  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the temporary file for `path`. False (with `error()`) when it
  /// cannot be created. An object may write many files, one after the other;
  /// its blocks are kept between them.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }

  /// Appends bytes. A write failure is remembered and reported by `commit`.
  void append(const void* data, std::size_t size);
  void append(std::string_view text) { append(text.data(), text.size()); }

  /// Formatting in place: at least `kRoomBytes` writable bytes at the end of
  /// what is appended; `advance(n)` then appends the first n of them (n at
  /// most `kRoomBytes`). Nothing else may be appended in between.
  std::span<char> room();
  void advance(std::size_t size);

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
  struct FreeBlock {
    void operator()(char* block) const;
  };
  using Block = std::unique_ptr<char[], FreeBlock>;

  static void ensureBlock(Block& block);
  /// Hands the full block being filled to the helper thread and starts the other one.
  void writeFullBlock();
  /// Waits for the helper thread; false (with the error) when its block failed.
  bool waitForHelper();
  /// Writes what the block being filled holds, on this thread.
  bool writeFilled();
  /// Writes `size` bytes at `offset`, past the page cache when `mayGoDirect`
  /// and everything is aligned; 0 or the errno of the failure.
  int writeAt(const char* data, std::size_t size, std::uint64_t offset, bool mayGoDirect);
  /// Sets or clears O_DIRECT; false (errno set) only when it cannot be cleared.
  bool setDirect(bool on);
  void fail(const char* what, const std::string& path, int error);
  void resetState();

  int fd_ = -1;
  std::string path_;
  std::string tempPath_;
  Block blocks_[2];
  int filling_ = 0;             // index of the block being filled
  std::size_t used_ = 0;        // bytes in it
  std::uint64_t offset_ = 0;    // where in the file its first byte goes
  bool large_ = false;          // the file has outgrown one block
  bool directUsable_ = true;    // the file system has not refused direct I/O
  bool directOn_ = false;       // O_DIRECT is set on fd_
  std::thread helper_;          // writes the other block, when joinable
  int helperError_ = 0;         // its errno, 0 on success; read after joining
  bool failed_ = false;
  std::string error_;
};

}  // namespace swtool
