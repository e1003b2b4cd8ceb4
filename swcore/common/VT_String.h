#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantor {

/// An owned byte string. Its `size()` counts the terminating NUL, as the
/// host's string type does; `length()` does not.
class VT_String {
 public:
  VT_String() = default;
  VT_String(const char* text) : text_(text ? text : "") {}  // NOLINT: implicit by design
  VT_String(std::string text) : text_(std::move(text)) {}    // NOLINT
  VT_String(std::string_view text) : text_(text) {}          // NOLINT

  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  std::uint32_t length() const { return static_cast<std::uint32_t>(text_.size()); }
  std::uint32_t size() const { return length() + 1; }
  bool empty() const { return text_.empty(); }

  /// Byte order of unsigned values, a shorter prefix first.
  int compare(const VT_String& other) const { return compareBytes(c_str(), other.c_str()); }
  bool operator==(const VT_String& other) const { return text_ == other.text_; }
  bool operator<(const VT_String& other) const { return compare(other) < 0; }

  VT_String operator+(const VT_String& other) const { return VT_String(text_ + other.text_); }

  /// Compares two NUL-terminated byte strings as unsigned bytes.
  static int compareBytes(const char* a, const char* b) {
    const auto* ua = reinterpret_cast<const unsigned char*>(a);
    const auto* ub = reinterpret_cast<const unsigned char*>(b);
    while (*ua != 0 && *ua == *ub) {
      ++ua;
      ++ub;
    }
    return static_cast<int>(*ua) - static_cast<int>(*ub);
  }

 private:
  std::string text_;
};

/// Copies `source` into a fixed buffer of `capacity` bytes, truncating so
/// that the terminating NUL always fits. Bytes after the NUL are zeroed.
inline void copyToFixedBuffer(char* buffer, std::size_t capacity, const char* source) {
  if (capacity == 0) return;
  std::size_t n = 0;
  if (source != nullptr) {
    while (n + 1 < capacity && source[n] != '\0') ++n;
    std::memcpy(buffer, source, n);
  }
  std::memset(buffer + n, 0, capacity - n);
}

}  // namespace vantor
