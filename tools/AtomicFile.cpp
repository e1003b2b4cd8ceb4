#include "tools/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace swtool {

namespace {
// Large enough that fwrite is called rarely, small enough to stay in cache.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

std::string describeErrno(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + std::strerror(errno);
}
}  // namespace

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::open(const std::string& path) {
  abandon();
  path_ = path;
  tempPath_ = temporaryPath(path);
  failed_ = false;
  error_.clear();
  file_ = std::fopen(tempPath_.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = describeErrno("cannot create", tempPath_);
    return false;
  }
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return true;
}

void AtomicFile::append(const void* data, std::size_t size) {
  if (file_ == nullptr || failed_) return;
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size > kBufferSize) {
    if (!flushBuffer()) return;
    if (size > kBufferSize) {
      // A block larger than the buffer goes straight to the file.
      if (std::fwrite(bytes, 1, size, file_) != size) {
        failed_ = true;
        error_ = describeErrno("cannot write", tempPath_);
      }
      return;
    }
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

bool AtomicFile::flushBuffer() {
  if (failed_) return false;
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    failed_ = true;
    error_ = describeErrno("cannot write", tempPath_);
    return false;
  }
  buffer_.clear();
  return true;
}

bool AtomicFile::commit() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "no file is open";
    return false;
  }
  flushBuffer();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed && !failed_) {
    failed_ = true;
    error_ = describeErrno("cannot close", tempPath_);
  }
  if (!failed_ && std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    failed_ = true;
    error_ = describeErrno("cannot rename to", path_);
  }
  if (failed_) {
    std::remove(tempPath_.c_str());
    return false;
  }
  return true;
}

bool AtomicFile::flush() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "no file is open";
    return false;
  }
  if (!flushBuffer()) return false;
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
    failed_ = true;
    error_ = describeErrno("cannot write", tempPath_);
    return false;
  }
  return true;
}

void AtomicFile::detach() {
  if (file_ == nullptr) return;
  flushBuffer();
  std::fclose(file_);
  file_ = nullptr;
}

bool AtomicFile::reopen(const std::string& path, std::uint64_t keepBytes, std::span<const unsigned char> start) {
  abandon();
  const std::string tempPath = temporaryPath(path);
  error_.clear();
  std::FILE* file = std::fopen(tempPath.c_str(), "r+b");
  if (file == nullptr) {
    error_ = describeErrno("cannot reopen the unfinished", tempPath);
    return false;
  }
  auto refuse = [&](const std::string& why) {
    std::fclose(file);
    error_ = "'" + tempPath + "' " + why;
    return false;
  };
  if (std::fseek(file, 0, SEEK_END) != 0) return refuse("cannot be read");
  const long size = std::ftell(file);
  if (size < 0 || static_cast<std::uint64_t>(size) < keepBytes || start.size() > keepBytes)
    return refuse("is shorter (" + std::to_string(size) + " bytes) than the checkpoint says (" +
                  std::to_string(keepBytes) + " bytes)");
  std::vector<unsigned char> head(start.size());
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(head.data(), 1, head.size(), file) != head.size() ||
      !std::equal(head.begin(), head.end(), start.begin()))
    return refuse("does not begin as this run would write it");
  if (std::fflush(file) != 0 || ::ftruncate(::fileno(file), static_cast<off_t>(keepBytes)) != 0 ||
      std::fseek(file, 0, SEEK_END) != 0)
    return refuse(std::string("cannot be cut back: ") + std::strerror(errno));
  file_ = file;
  path_ = path;
  tempPath_ = tempPath;
  failed_ = false;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return true;
}

void AtomicFile::abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(tempPath_.c_str());
}

}  // namespace swtool
