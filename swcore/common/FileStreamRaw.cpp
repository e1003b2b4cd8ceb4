#include "swcore/common/FileStreamRaw.h"

#include "swcore/common/FileIO.h"

namespace vantor {

bool FileStreamRaw::read(void* buffer, unsigned int size) {
  // Once failed, a stream delivers nothing more: a reader that missed one
  // check cannot pick up bytes that belong to another field.
  if (!ok) return false;
  if (size == 0) return true;
  if (ReadBuffer(buffer, 1, size, file) != size) ok = false;
  return ok;
}

bool FileStreamRaw::write(const void* buffer, unsigned int size) {
  if (!ok) return false;
  if (size == 0) return true;
  if (WriteBuffer(buffer, 1, size, file) != size) ok = false;
  return ok;
}

}  // namespace vantor
