/*
 * Small 2- and 3-component value types with component-wise sums and differences, scaling by a
 * scalar, exact equality and Euclidean length. Vector3 adds negation, division by a scalar, dot
 * and cross products, and a squared length that skips the square root. Only Vector3's compound
 * assignments change a value in place; every other operation returns a new one.
 */
#pragma once

#include <cmath>

namespace vantor {

/// Two components; on the surface x runs along x and y along z.
template <typename T>
struct Vector2 {
  T x{};
  T y{};

  constexpr Vector2() = default;
  constexpr Vector2(T xv, T yv) : x(xv), y(yv) {}

  constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vector2&) const = default;
  T length() const { return std::sqrt(x * x + y * y); }
};

/// Three components; y is up throughout the library.
template <typename T>
struct Vector3 {
  T x{};
  T y{};
  T z{};

  constexpr Vector3() = default;
  constexpr Vector3(T xv, T yv, T zv) : x(xv), y(yv), z(zv) {}
  // Explicit, so a double vector never narrows to float by accident; each component goes through
  // static_cast.
  template <typename U>
  constexpr explicit Vector3(const Vector3<U>& o)
      : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)), z(static_cast<T>(o.z)) {}

  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(T s) const { return {x * s, y * s, z * s}; }
  // Dividing by zero follows the floating-point rules, giving infinities or NaN.
  constexpr Vector3 operator/(T s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
  // Compares x, y and z exactly, with no tolerance.
  constexpr bool operator==(const Vector3&) const = default;

  constexpr T dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vector3 cross(const Vector3& o) const {
    // (1, 0, 0) × (0, 1, 0) gives (0, 0, 1).
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr T lengthSquared() const { return x * x + y * y + z * z; }
  T length() const { return std::sqrt(lengthSquared()); }
};

}  // namespace vantor
