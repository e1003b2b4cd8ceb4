#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "swcore/common/ArrayHandle.h"
#include "swcore/common/Export.h"

namespace vantor {

/// Resolves `ArrayHandle`s to host-owned arrays. Stands in for the host's
/// array server: a table of owned byte arrays indexed by handle, each with a
/// 16-bit reference count. Handles are never reused while the server lives.
class SWCORE_API VT_ArrayServer {
 public:
  /// What a handle resolves to.
  struct View {
    void* data = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    std::uint32_t elementSize = 0;
  };

  static VT_ArrayServer& instance();

  /// Creates an array of `count` zeroed elements of `elementSize` bytes.
  /// Returns kInvalidArrayHandle when `elementSize` is 0.
  ArrayHandle create(std::uint32_t elementSize, std::uint32_t count);

  /// Changes an array's element count, keeping the leading elements and
  /// zeroing new ones. False for an unknown handle.
  bool resize(ArrayHandle handle, std::uint32_t count);

  /// Frees an array; its handle resolves to nothing afterwards.
  bool destroy(ArrayHandle handle);

  /// False (and an empty view) for an invalid or unknown handle.
  bool resolve(ArrayHandle handle, View& view) const;

  /// Typed access; null when the handle is unknown or its element size is not sizeof(T).
  template <typename T>
  T* data(ArrayHandle handle, std::uint32_t* count = nullptr) const {
    View view;
    if (!resolve(handle, view) || view.elementSize != sizeof(T)) return nullptr;
    if (count) *count = view.count;
    return static_cast<T*>(view.data);
  }

  /// Raises the 16-bit reference count; returns the new count (0 for an unknown handle).
  std::uint16_t addRef(ArrayHandle handle);
  /// Lowers the reference count, never below 0; returns the new count.
  std::uint16_t release(ArrayHandle handle);
  std::uint16_t refCount(ArrayHandle handle) const;

 private:
  struct Entry {
    std::vector<unsigned char> bytes;
    std::uint32_t elementSize = 0;
    std::uint32_t count = 0;
    std::uint16_t refs = 0;
    bool live = false;
  };

  Entry* find(ArrayHandle handle);
  const Entry* find(ArrayHandle handle) const;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace vantor
