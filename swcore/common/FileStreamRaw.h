#pragma once

#include <cstdint>
#include <type_traits>

#include "swcore/common/FileStreamBase.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// Moves bytes as they lie in memory: values appear in the machine's byte
/// order (little-endian on every platform the library supports), without padding.
class SWCORE_API FileStreamRaw : public FileStreamBase {
 public:
  explicit FileStreamRaw(std::FILE* file = nullptr, bool borrowed = true) : FileStreamBase(file, borrowed) {}

  bool read(void* buffer, unsigned int size) override;
  bool write(const void* buffer, unsigned int size) override;

  /// One value of an arithmetic type (or a plain vector), as it lies in memory.
  /// On a short read the value is left as it was.
  template <typename T>
  bool readValue(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::is_same_v<T, bool>) {
      // Any byte may arrive; only 0 and 1 are bools, so read it as a byte.
      unsigned char byte = 0;
      if (!read(&byte, 1)) return false;
      value = byte != 0;
    } else {
      T fresh;
      if (!read(&fresh, sizeof(T))) return false;
      value = fresh;
    }
    return true;
  }
  template <typename T>
  bool writeValue(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return write(&value, sizeof(T));
  }
};

}  // namespace vantor
