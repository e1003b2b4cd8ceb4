/*
 * Holds the file and its ownership flag, and closes the file only when it is owned.
 */
#include "swcore/common/FileStreamBase.h"

namespace vantor {

FileStreamBase::FileStreamBase(std::FILE* f, bool isBorrowed) : file(f), borrowed(isBorrowed) {}

FileStreamBase::~FileStreamBase() {
  if (file != nullptr && !borrowed) std::fclose(file);
}

}  // namespace vantor
