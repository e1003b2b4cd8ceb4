#pragma once

#include <cstdio>

#include "swcore/common/Export.h"

namespace vantor {

/// A binary stream over a C `FILE*`, the way scene files reach the library.
///
/// Reads never trust the file: a read that cannot deliver every byte asked
/// for fills nothing it could not read, returns false and marks the stream
/// failed. The mark is sticky, so a reader may run through a whole record and
/// test `good()` once before committing what it read.
class SWCORE_API FileStreamBase {
 public:
  /// Borrows `file` (null stands for the host's current scene file).
  explicit FileStreamBase(std::FILE* file = nullptr, bool borrowed = true);
  /// Closes `file` when it is set and owned.
  virtual ~FileStreamBase();
  FileStreamBase(const FileStreamBase&) = delete;
  FileStreamBase& operator=(const FileStreamBase&) = delete;

  /// Reads exactly `size` bytes; false (and failed) on a short read.
  virtual bool read(void* buffer, unsigned int size) = 0;
  /// Writes `size` bytes; false (and failed) when the file takes fewer.
  virtual bool write(const void* buffer, unsigned int size) = 0;

  /// False once any read or write fell short (or `setFailed` was called).
  bool good() const { return ok; }
  bool failed() const { return !ok; }
  /// Marks the stream failed: a reader that finds a count it cannot accept
  /// uses this so that every enclosing reader refuses too.
  void setFailed() { ok = false; }
  void clearFailed() { ok = true; }

  std::FILE* getFile() const { return file; }
  bool isBorrowed() const { return borrowed; }

 protected:
  std::FILE* file = nullptr;
  bool borrowed = true;
  bool ok = true;
};

}  // namespace vantor
