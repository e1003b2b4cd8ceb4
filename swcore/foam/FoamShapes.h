#pragma once

#include "swcore/common/Vector.h"

namespace vantor::sw {

/// A circle in the x–z plane of a foam holder's box: centre (x, z) and radius, metres.
template <typename T>
struct Circle {
  T x{};
  T z{};
  T radius{};
};

/// Traits of a 2-D triangle whose corners are `Vector2<T>` (x, z).
template <typename T>
struct Triang2 {
  using Scalar = T;
  using Point = Vector2<T>;
};

/// Three corners in the x–z plane of a foam holder's box, in any winding.
template <typename Traits>
struct TRIANGLE2 {
  typename Traits::Point v[3];
};

}  // namespace vantor::sw
