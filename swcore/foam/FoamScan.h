#pragma once

#include <cmath>
#include <cstdint>

#include "swcore/common/Vector.h"
#include "swcore/foam/FoamShapes.h"

// Cell scans shared by the rasterisers: which cells of a uniform grid a
// circle or a triangle touches. Internal to the foam layer.

namespace vantor::sw::foam {

/// Cells first … last (inclusive) along one axis that the interval [lo, hi]
/// may touch: ⌊(lo − min)/size⌋ … ⌈(hi − min)/size⌉, clamped to the grid. False
/// for an empty grid or a non-finite interval.
template <typename T>
bool cellSpan(T lo, T hi, T min, T inverse, std::uint32_t cells, std::uint32_t& first, std::uint32_t& last) {
  if (cells == 0) return false;
  const T a = std::floor((lo - min) * inverse);
  const T b = std::ceil((hi - min) * inverse);
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const T top = static_cast<T>(cells - 1);
  auto clampCell = [top](T c) { return static_cast<std::uint32_t>(c < T(0) ? T(0) : (c > top ? top : c)); };
  first = clampCell(a);
  last = clampCell(b);
  return first <= last;
}

/// An axis-aligned rectangle [x0, x1] × [z0, z1].
template <typename T>
struct Rect {
  T x0, z0, x1, z1;
};

/// Cell (i, j)'s rectangle, enlarged about its centre by `grow` (1 for none).
template <typename T>
Rect<T> cellRect(std::uint32_t i, std::uint32_t j, const Vector2<T>& min, const Vector2<T>& size, T grow) {
  const T x0 = min.x + static_cast<T>(i) * size.x;
  const T z0 = min.y + static_cast<T>(j) * size.y;
  if (grow == T(1)) return {x0, z0, x0 + size.x, z0 + size.y};
  const T cx = x0 + size.x / T(2);
  const T cz = z0 + size.y / T(2);
  const T hx = size.x / T(2) * grow;
  const T hz = size.y / T(2) * grow;
  return {cx - hx, cz - hz, cx + hx, cz + hz};
}

/// Squared distance from (x, z) to the rectangle; 0 inside.
template <typename T>
T squaredDistance(const Rect<T>& r, T x, T z) {
  const T dx = x < r.x0 ? r.x0 - x : (x > r.x1 ? x - r.x1 : T(0));
  const T dz = z < r.z0 ? r.z0 - z : (z > r.z1 ? z - r.z1 : T(0));
  return dx * dx + dz * dz;
}

template <typename T>
bool inside(const Rect<T>& r, const Vector2<T>& p) {
  return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.z0 && p.y <= r.z1;
}

// Clips the parameter range [t0, t1] of p + t·d to one slab [lo, hi]; a
// direction below `tolerance` counts as parallel to it.
template <typename T>
bool clipSlab(T p, T d, T lo, T hi, T tolerance, T& t0, T& t1) {
  if (std::fabs(d) < tolerance) return p >= lo && p <= hi;
  T a = (lo - p) / d;
  T b = (hi - p) / d;
  if (a > b) std::swap(a, b);
  if (a > t0) t0 = a;
  if (b < t1) t1 = b;
  return t0 <= t1;
}

/// Whether the segment a → b meets the rectangle (clipped against its x slab, then its z slab).
template <typename T>
bool segmentMeets(const Rect<T>& r, const Vector2<T>& a, const Vector2<T>& b, T tolerance) {
  T t0 = T(0), t1 = T(1);
  if (!clipSlab(a.x, b.x - a.x, r.x0, r.x1, tolerance, t0, t1)) return false;
  return clipSlab(a.y, b.y - a.y, r.z0, r.z1, tolerance, t0, t1);
}

/// Whether (x, z) lies in the triangle (edges included), either winding.
template <typename T>
bool pointInTriangle(const Vector2<T> (&v)[3], T x, T z) {
  auto side = [&](const Vector2<T>& a, const Vector2<T>& b) { return (b.x - a.x) * (z - a.y) - (b.y - a.y) * (x - a.x); };
  const T s0 = side(v[0], v[1]), s1 = side(v[1], v[2]), s2 = side(v[2], v[0]);
  const bool anyNegative = s0 < T(0) || s1 < T(0) || s2 < T(0);
  const bool anyPositive = s0 > T(0) || s1 > T(0) || s2 > T(0);
  return !(anyNegative && anyPositive);
}

/// Whether the triangle and the rectangle overlap: a corner of the triangle in
/// the rectangle, an edge of the triangle through it, or else the rectangle
/// wholly inside the triangle (tested at its centre: with no corner inside
/// and no edge through it, the rectangle is wholly in or wholly out).
template <typename T>
bool triangleMeets(const Rect<T>& r, const Vector2<T> (&v)[3], T tolerance) {
  for (const Vector2<T>& p : v)
    if (inside(r, p)) return true;
  for (int e = 0; e < 3; ++e)
    if (segmentMeets(r, v[e], v[(e + 1) % 3], tolerance)) return true;
  return pointInTriangle(v, (r.x0 + r.x1) / T(2), (r.z0 + r.z1) / T(2));
}

/// Cell spans of the triangle's bounding box.
template <typename T>
bool triangleSpan(const Vector2<T> (&v)[3], const Vector2<T>& min, const Vector2<T>& inverse, std::uint32_t nx,
                  std::uint32_t nz, std::uint32_t& i0, std::uint32_t& i1, std::uint32_t& j0, std::uint32_t& j1) {
  const T loX = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x));
  const T hiX = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
  const T loZ = std::fmin(v[0].y, std::fmin(v[1].y, v[2].y));
  const T hiZ = std::fmax(v[0].y, std::fmax(v[1].y, v[2].y));
  return cellSpan(loX, hiX, min.x, inverse.x, nx, i0, i1) && cellSpan(loZ, hiZ, min.y, inverse.y, nz, j0, j1);
}

}  // namespace vantor::sw::foam
