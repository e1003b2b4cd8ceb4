#include "tools/AtomicFile.h"

#include <cerrno>
#include <cstring>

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

void AtomicFile::abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(tempPath_.c_str());
}

}  // namespace swtool
