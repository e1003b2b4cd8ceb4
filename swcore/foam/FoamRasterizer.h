#pragma once

#include "swcore/common/Export.h"
#include "swcore/foam/Foam.h"
#include "swcore/foam/FoamShapes.h"

namespace vantor::sw {

/// Deposits foam into a stand-alone `Foam` cell grid, in single precision.
/// A deposit adds lo + r · (hi − lo), r = rand() / 32768 from `std::rand`, to
/// one cell (not clamped before) and clamps the cell to [0, 1]. Shapes are in
/// the grid box's coordinates. A short-lived object used on one thread.
class SWCORE_API FoamRasterizer {
 public:
  explicit FoamRasterizer(Foam& foam) : foam(&foam) {}

  /// One deposit at cell (i, j) between `lo` and `hi`, which become the
  /// current pair. A cell outside the grid gets nothing (no random draw).
  void setRandomize(const int& i, const int& j, const float& lo, const float& hi);
  /// One deposit at cell (i, j) with the current pair.
  void rasterizeBox(const int& i, const int& j);
  /// One deposit in every cell the triangle overlaps, with the pair
  /// hi = value, lo = value − 0.2 · value − 0.1 (not clamped).
  void rasterizeTriangle(const TRIANGLE2<Triang2<float>>& t, const float& value);
  /// The grid's cell count.
  unsigned int size() const { return foam->size(); }

 private:
  Foam* foam;
  float hi = 0.0f;
  float lo = 0.0f;
};

}  // namespace vantor::sw
