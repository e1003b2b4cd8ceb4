#pragma once

#include <array>

namespace vantor {

/// A fixed pair of values.
template <typename A, typename B = A>
struct Tuple2 {
  A first{};
  B second{};
};

/// Six values; the face-sharing table hands out up to six face indices in one.
template <typename T>
struct Tuple6 {
  std::array<T, 6> values{};

  T& operator[](unsigned i) { return values[i]; }
  const T& operator[](unsigned i) const { return values[i]; }
};

}  // namespace vantor
