#pragma once

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"
#include "swcore/foam/Foam.h"

namespace vantor::sw {

/// Deposits a radial foam patch into a `Foam` cell grid: `b` at the circle's
/// centre, `a` at its rim, each cell drawn within ±0.1 of its own value.
class SWCORE_API FoamCircleRasterizer {
 public:
  explicit FoamCircleRasterizer(Foam& foam) : foam(&foam) {}

  /// As `FoamRasterizer::setRandomize`.
  void setRandomize(const int& i, const int& j, const float& lo, const float& hi);
  /// One deposit at cell (i, j): with m the cell's centre, v = |m − centre| /
  /// radius · (a − b) + b, drawn between clamp(v − 0.1, 0, 1) and
  /// clamp(v + 0.1, 0, 1). With no radius yet, v = b.
  void rasterizeBox(const int& i, const int& j);
  /// Stores the circle and the values, then `rasterizeBox` on every cell whose
  /// rectangle lies closer than the radius to the centre. A radius of 0 or a
  /// non-finite circle deposits nothing.
  void rasterizeCircle(const Vector2<float>& centre, const float& radius, const float& a, float b);
  unsigned int size() const { return foam->size(); }

 private:
  Foam* foam;
  float a = 0.0f;
  float b = 0.0f;
  Vector2<float> centre;
  float radius = 0.0f;
};

}  // namespace vantor::sw
