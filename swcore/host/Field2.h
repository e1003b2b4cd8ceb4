#pragma once

#include <algorithm>
#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Box.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// A 2-D grid of values used as plain storage: nx × nz nodes, node (i, j) at
/// i · nz + j (i along x, j along z), with a node spacing per axis and the box
/// the nodes cover, centred on the origin. `ScalarField2` and `Vector2Field2`
/// are its published faces.
template <typename V>
class Field2 {
 public:
  using value_type = V;

  /// Sizes the grid to nx × nz nodes with the given spacing and sets every
  /// value to zero. Refuses (false, grid unchanged) a node count beyond the
  /// 32-bit count of the storage.
  bool create(std::uint32_t nx, std::uint32_t nz, const Vector2<double>& spacing = {1.0, 1.0}) {
    const std::uint64_t count = std::uint64_t{nx} * nz;
    if (count > UINT32_MAX) return false;
    if (count == 0) {
      values_.release();
    } else {
      values_.resize(static_cast<std::uint32_t>(count));
      setZero();
    }
    nx_ = count == 0 ? 0 : nx;
    nz_ = count == 0 ? 0 : nz;
    setSpacing(spacing);
    return true;
  }

  /// Frees the values; the grid becomes 0 × 0.
  void release() { create(0, 0, spacing_); }

  /// Node spacing per axis; the inverse spacings (0 for a zero spacing), the
  /// largest spacing and the box follow. The box spans (nx − 1, nz − 1)
  /// spacings and is centred on the origin.
  void setSpacing(const Vector2<double>& spacing) {
    spacing_ = spacing;
    inverseSpacing_ = {spacing.x != 0.0 ? 1.0 / spacing.x : 0.0, spacing.y != 0.0 ? 1.0 / spacing.y : 0.0};
    largestSpacing_ = std::max(spacing.x, spacing.y);
    const double extentX = nx_ > 0 ? (nx_ - 1) * spacing.x : 0.0;
    const double extentZ = nz_ > 0 ? (nz_ - 1) * spacing.y : 0.0;
    box_.min = {-0.5 * extentX, -0.5 * extentZ};
    box_.max = {0.5 * extentX, 0.5 * extentZ};
  }

  void setZero() { std::fill(values_.begin(), values_.end(), V{}); }

  std::uint32_t nx() const { return nx_; }
  std::uint32_t nz() const { return nz_; }
  std::uint32_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  V* data() { return values_.data(); }
  const V* data() const { return values_.data(); }
  V& operator()(std::uint32_t i, std::uint32_t j) { return values_[i * nz_ + j]; }
  const V& operator()(std::uint32_t i, std::uint32_t j) const { return values_[i * nz_ + j]; }
  /// Row i: nz contiguous values.
  V* row(std::uint32_t i) { return values_.data() + std::size_t{i} * nz_; }
  const V* row(std::uint32_t i) const { return values_.data() + std::size_t{i} * nz_; }

  const Vector2<double>& spacing() const { return spacing_; }
  const Vector2<double>& inverseSpacing() const { return inverseSpacing_; }
  double largestSpacing() const { return largestSpacing_; }
  const Box2<double>& box() const { return box_; }

 private:
  std::uint32_t nx_ = 0;
  std::uint32_t nz_ = 0;
  Vector2<double> spacing_{1.0, 1.0};
  Vector2<double> inverseSpacing_{1.0, 1.0};
  double largestSpacing_ = 1.0;
  Box2<double> box_{};
  Array<V> values_;
};

}  // namespace vantor
