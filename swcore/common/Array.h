#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "swcore/common/LargePages.h"

namespace vantor {

/// Growth rule shared by every array of the library: a full array grows to
/// capacity + capacity/8 + 4 elements.
constexpr std::uint32_t growCapacity(std::uint32_t capacity) {
  return capacity + capacity / 8 + 4;
}

/// An owned buffer with 32-bit count and capacity. Copies are deep.
/// Elements live contiguously; pointers into the array stay valid until the
/// array reallocates (growth past capacity, `reserve`, or destruction).
template <typename T>
class Array {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Array() = default;
  explicit Array(std::uint32_t count) { resize(count); }
  Array(const Array& other) { copyFrom(other); }
  Array(Array&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        count_(std::exchange(other.count_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ~Array() { release(); }

  Array& operator=(const Array& other) {
    if (this != &other) {
      Array copy(other);
      swap(copy);
    }
    return *this;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      count_ = std::exchange(other.count_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  void swap(Array& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

  std::uint32_t size() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::uint32_t i) { return data_[i]; }
  const T& operator[](std::uint32_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }
  T& back() { return data_[count_ - 1]; }
  const T& back() const { return data_[count_ - 1]; }

  /// Makes room for at least `capacity` elements; never shrinks.
  void reserve(std::uint32_t capacity) {
    if (capacity <= capacity_) return;
    T* fresh = static_cast<T*>(allocate(capacity));
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (count_ > 0) std::memcpy(static_cast<void*>(fresh), data_, sizeof(T) * count_);
    } else {
      std::uninitialized_move(data_, data_ + count_, fresh);
      std::destroy(data_, data_ + count_);
    }
    deallocate(data_);
    data_ = fresh;
    capacity_ = capacity;
  }

  /// Sets the count; new elements are value-initialised. Grows the storage
  /// only when its capacity is short.
  void resize(std::uint32_t count) {
    if (count > capacity_) reserve(count);
    if (count > count_) {
      std::uninitialized_value_construct(data_ + count_, data_ + count);
    } else {
      std::destroy(data_ + count, data_ + count_);
    }
    count_ = count;
  }

  /// Appends one element, growing a full array by the library's rule.
  void append(const T& value) {
    if (count_ == capacity_) {
      T copy(value);  // `value` may live inside this array
      reserve(growCapacity(capacity_));
      ::new (static_cast<void*>(data_ + count_)) T(std::move(copy));
    } else {
      ::new (static_cast<void*>(data_ + count_)) T(value);
    }
    ++count_;
  }
  void push_back(const T& value) { append(value); }

  /// Inserts at `position` (0 … size), shifting the rest up by one.
  void insert(std::uint32_t position, const T& value) {
    append(value);
    for (std::uint32_t i = count_ - 1; i > position; --i) std::swap(data_[i], data_[i - 1]);
  }

  /// Removes the element at `position`, keeping the order of the others.
  void erase(std::uint32_t position) {
    for (std::uint32_t i = position; i + 1 < count_; ++i) data_[i] = std::move(data_[i + 1]);
    std::destroy_at(data_ + count_ - 1);
    --count_;
  }

  /// Destroys the elements and keeps the storage.
  void clear() { resize(0); }

  /// Destroys the elements and frees the storage.
  void release() {
    std::destroy(data_, data_ + count_);
    deallocate(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

 private:
  // The aligned allocation functions cost measurably more on millions of
  // small arrays; use them only for over-aligned element types.
  static constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  static void* allocate(std::uint32_t capacity) {
    const std::size_t bytes = sizeof(T) * std::size_t{capacity};
    void* p = nullptr;
    if constexpr (kOverAligned) {
      p = ::operator new(bytes, std::align_val_t{alignof(T)});
    } else {
      p = ::operator new(bytes);
    }
    // Before any element is constructed: the advice applies to pages not yet touched.
    if (bytes >= kLargePageAdviceBytes) adviseLargePages(p, bytes);
    return p;
  }

  static void deallocate(T* data) {
    if (data == nullptr) return;
    if constexpr (kOverAligned) {
      ::operator delete(data, std::align_val_t{alignof(T)});
    } else {
      ::operator delete(data);
    }
  }

  void copyFrom(const Array& other) {
    if (other.count_ == 0) return;
    reserve(other.count_);
    std::uninitialized_copy(other.data_, other.data_ + other.count_, data_);
    count_ = other.count_;
  }

  T* data_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
};

/// Tag: the pointer array does not own its elements.
struct VT_NO {};

/// An array of pointers that it does not own.
template <typename T, typename Ownership = VT_NO>
class ArrayOfPtr : public Array<T*> {
 public:
  using Array<T*>::Array;
};

}  // namespace vantor
