/*
 * Writes a file under a temporary sibling name and renames it over the final name in `commit`; on
 * any failure, `abandon` or destruction it removes the temporary file instead. Appended bytes
 * gather in one of two page-aligned blocks. When one fills, a helper thread writes it with
 * `pwrite` at its file offset while the other block fills. `waitForHelper` joins before every
 * hand-off and before `writeFilled`, so at most one write is in flight. `commit`, `flush` and
 * `detach` all start with `writeFilled`, and `reopen` resumes a temporary file left by an
 * interrupted run.
 */
#include "tools/AtomicFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swtool {

namespace {
// Direct I/O wants the memory, the file offset and the length aligned to the
// device's block; a page covers every block size in use.
constexpr std::size_t kAlign = 4096;
// `aligned_alloc` needs a size that is a multiple of the alignment, and full blocks handed to
// direct writes must be page multiples.
static_assert(AtomicFile::kBlockBytes % kAlign == 0 && AtomicFile::kRoomBytes % kAlign == 0);

std::string describe(const std::string& what, const std::string& path, int error) {
  return what + " '" + path + "': " + std::strerror(error);
}

// Reads exactly `size` bytes at `offset`; false on an error or a short file.
bool readAt(int fd, unsigned char* data, std::size_t size, std::uint64_t offset) {
  // `pread` may return fewer bytes than asked, so it loops; 0 means the file ended before `size`
  // bytes were read.
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}
}  // namespace

// Memory from `aligned_alloc` must go back through `free`, not `delete[]`.
void AtomicFile::FreeBlock::operator()(char* block) const { std::free(block); }

// After `commit` or `detach`, `fd_` is -1, so only an uncommitted open file is removed here.
AtomicFile::~AtomicFile() { abandon(); }

// `blocks_` is left alone so the next file reuses the allocations. `directUsable_` starts true
// again because the next file may sit on another file system.
void AtomicFile::resetState() {
  filling_ = 0;
  used_ = 0;
  offset_ = 0;
  large_ = false;
  directUsable_ = true;
  directOn_ = false;
  helperError_ = 0;
  failed_ = false;
}

bool AtomicFile::open(const std::string& path) {
  abandon();
  path_ = path;
  tempPath_ = temporaryPath(path);
  resetState();
  error_.clear();
  // `O_TRUNC` discards a temporary file left by an earlier run under the same name.
  fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = describe("cannot create", tempPath_, errno);
    return false;
  }
  return true;
}

void AtomicFile::ensureBlock(Block& block) {
  if (!block) {
    // The room past the block's end takes what a formatter writes beyond it.
    void* memory = std::aligned_alloc(kAlign, kBlockBytes + kRoomBytes);
    if (memory == nullptr) throw std::bad_alloc();
    block.reset(static_cast<char*>(memory));
  }
}

void AtomicFile::append(const void* data, std::size_t size) {
  // After a failure, further bytes are dropped silently; the error waits in `error_` for `commit`.
  if (fd_ < 0 || failed_) return;
  ensureBlock(blocks_[filling_]);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // For example, with `used_` 10 bytes short of the block and `size` 100, 10 bytes fill the
    // block, it is handed off, and 90 go to the other block.
    const std::size_t n = std::min(size, kBlockBytes - used_);
    std::memcpy(blocks_[filling_].get() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
    if (used_ == kBlockBytes) {
      writeFullBlock();
      if (failed_) return;
    }
  }
}

std::span<char> AtomicFile::room() {
  ensureBlock(blocks_[filling_]);
  return {blocks_[filling_].get() + used_, kBlockBytes + kRoomBytes - used_};
}

void AtomicFile::advance(std::size_t size) {
  // At most `kRoomBytes + kBlockBytes` bytes, so any overflow past the block fits the room.
  assert(size <= kBlockBytes + kRoomBytes - used_);
  if (fd_ < 0 || failed_) return;
  used_ += size;
  // `>=` because a formatter may write past the block end into the room; `writeFullBlock` moves
  // that overflow.
  if (used_ >= kBlockBytes) writeFullBlock();
}

void AtomicFile::writeFullBlock() {
  // A failed earlier block makes the file useless, so the bytes gathered here are discarded.
  if (!waitForHelper()) {
    used_ = 0;
    return;
  }
  // The other block is free only after the join above, since the previous helper read from it.
  Block& next = blocks_[1 - filling_];
  ensureBlock(next);
  // What a formatter wrote past the block's end starts the next one.
  const std::size_t overflow = used_ - kBlockBytes;
  std::memcpy(next.get(), blocks_[filling_].get() + kBlockBytes, overflow);
  large_ = true;
  const char* data = blocks_[filling_].get();
  const std::uint64_t at = offset_;
  // The helper reads this block through `data`, so the block stays untouched until the next join.
  // `helperError_` is read only after that join.
  helper_ = std::thread([this, data, at] { helperError_ = writeAt(data, kBlockBytes, at, true); });
  offset_ += kBlockBytes;
  filling_ = 1 - filling_;
  used_ = overflow;
}

bool AtomicFile::waitForHelper() {
  if (helper_.joinable()) {
    helper_.join();
    // Only the first failure is kept in `error_`.
    if (helperError_ != 0 && !failed_) fail("cannot write", tempPath_, helperError_);
    helperError_ = 0;
  }
  return !failed_;
}

bool AtomicFile::writeFilled() {
  if (!waitForHelper()) return false;
  if (used_ == 0) return true;
  const char* data = blocks_[filling_].get();
  // A large file's last whole pages go past the page cache like its blocks; the few bytes after them cannot.
  const std::size_t whole = large_ ? used_ / kAlign * kAlign : 0;
  int error = whole > 0 ? writeAt(data, whole, offset_, true) : 0;
  if (error == 0 && used_ > whole) error = writeAt(data + whole, used_ - whole, offset_ + whole, false);
  if (error != 0) {
    fail("cannot write", tempPath_, error);
    used_ = 0;
    return false;
  }
  offset_ += used_;
  used_ = 0;
  return true;
}

int AtomicFile::writeAt(const char* data, std::size_t size, std::uint64_t offset, bool mayGoDirect) {
  const bool aligned = size % kAlign == 0 && offset % kAlign == 0 && reinterpret_cast<std::uintptr_t>(data) % kAlign == 0;
  // `setDirect` fails only when clearing `O_DIRECT`; if `errno` is 0, `EIO` is reported.
  if (!setDirect(mayGoDirect && aligned)) return errno != 0 ? errno : EIO;
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL && directOn_) {
        // The file system took O_DIRECT but refuses the write: go through the page cache from now on.
        directUsable_ = false;
        if (!setDirect(false)) return errno != 0 ? errno : EIO;
        continue;
      }
      return errno;
    }
    // A zero-byte write would loop forever, so it counts as `EIO`.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
    // A short direct write leaves the rest out of alignment.
    if (directOn_ && size > 0 && static_cast<std::size_t>(n) % kAlign != 0 && !setDirect(false))
      return errno != 0 ? errno : EIO;
  }
  return 0;
}

bool AtomicFile::setDirect(bool on) {
#ifdef O_DIRECT
  // Once refused, direct I/O stays off for the rest of this file.
  if (on && !directUsable_) on = false;
  if (on == directOn_) return true;
  // The current flags are read so that only the `O_DIRECT` bit changes.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) != 0) {
    if (!on) return false;
    directUsable_ = false;  // a file system without direct I/O: the page cache it is
    return true;
  }
  directOn_ = on;
  return true;
#else
  (void)on;
  directUsable_ = false;
  return true;
#endif
}

// It overwrites `error_`, so callers check `failed_` first to keep the first error.
void AtomicFile::fail(const char* what, const std::string& path, int error) {
  failed_ = true;
  error_ = describe(what, path, error);
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "no file is open";
    return false;
  }
  // A failure here sets `failed_`, which the steps below check.
  writeFilled();
  const bool closed = ::close(fd_) == 0;
  // `errno` is saved at once, before later calls can change it.
  const int closeError = errno;
  fd_ = -1;
  if (!closed && !failed_) fail("cannot close", tempPath_, closeError);
  // The rename happens only after everything was written and closed; it replaces an existing final
  // file.
  if (!failed_ && std::rename(tempPath_.c_str(), path_.c_str()) != 0) fail("cannot rename to", path_, errno);
  if (failed_) {
    std::remove(tempPath_.c_str());
    return false;
  }
  return true;
}

bool AtomicFile::flush() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "no file is open";
    return false;
  }
  if (!writeFilled()) return false;
  // `fsync` makes the bytes written so far durable, so a later `reopen` finds them.
  if (::fsync(fd_) != 0) {
    fail("cannot write", tempPath_, errno);
    return false;
  }
  return true;
}

void AtomicFile::detach() {
  if (fd_ < 0) return;
  // A write error sets `failed_` and `error_` but is not returned. The temporary file stays, and
  // with `fd_` at -1 neither `abandon` nor the destructor removes it.
  writeFilled();
  ::close(fd_);
  fd_ = -1;
}

bool AtomicFile::reopen(const std::string& path, std::uint64_t keepBytes, std::span<const unsigned char> start) {
  abandon();
  const std::string tempPath = temporaryPath(path);
  error_.clear();
  const int fd = ::open(tempPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error_ = describe("cannot reopen the unfinished", tempPath, errno);
    return false;
  }
  // Closes the descriptor, so a refusal leaves nothing open.
  auto refuse = [&](const std::string& why) {
    ::close(fd);
    error_ = "'" + tempPath + "' " + why;
    return false;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse("cannot be read");
  // A negative `st_size` is clamped to 0.
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  // `start` must lie within the kept bytes, since everything after `keepBytes` is cut off.
  if (size < keepBytes || start.size() > keepBytes)
    return refuse("is shorter (" + std::to_string(size) + " bytes) than the checkpoint says (" +
                  std::to_string(keepBytes) + " bytes)");
  // For example, with a 5000-byte file, `keepBytes` 4096 and a 16-byte `start`, 16 bytes are
  // compared, the file is cut to 4096 and appending resumes at offset 4096.
  std::vector<unsigned char> head(start.size());
  if (!readAt(fd, head.data(), head.size(), 0) || !std::equal(head.begin(), head.end(), start.begin()))
    return refuse("does not begin as this run would write it");
  if (::ftruncate(fd, static_cast<off_t>(keepBytes)) != 0)
    return refuse(std::string("cannot be cut back: ") + std::strerror(errno));
  fd_ = fd;
  path_ = path;
  tempPath_ = tempPath;
  resetState();
  offset_ = keepBytes;
  return true;
}

void AtomicFile::abandon() {
  // The helper writes through `fd_`, so it must finish before the descriptor closes.
  if (helper_.joinable()) helper_.join();
  helperError_ = 0;
  used_ = 0;
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::remove(tempPath_.c_str());
}

}  // namespace swtool
