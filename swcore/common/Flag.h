#pragma once

namespace vantor {

/// A bit set owned by one class, which defines the bit constants and masks.
template <typename Owner, typename Word>
class Flag {
 public:
  constexpr Flag() = default;
  constexpr explicit Flag(Word bits) : bits_(bits) {}

  constexpr void set(Word mask) { bits_ |= mask; }
  constexpr void clear(Word mask) { bits_ &= static_cast<Word>(~mask); }
  /// True when any bit of `mask` is set.
  constexpr bool test(Word mask) const { return (bits_ & mask) != 0; }
  constexpr Word value() const { return bits_; }
  constexpr void assign(Word bits) { bits_ = bits; }
  constexpr bool operator==(const Flag&) const = default;

 private:
  Word bits_ = 0;
};

}  // namespace vantor
