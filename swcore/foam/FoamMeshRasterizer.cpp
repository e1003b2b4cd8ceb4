/*
 * Turns points, cells, circles and triangles into random foam deposits on a FoamMesh's nodes. Each
 * shape is first bounded to a span of cells with cellSpan or triangleSpan. Every cell in that span
 * is then tested against the shape, using the cell's rectangle grown by kCellGrowth. Each cell
 * that passes deposits at its four corner nodes through rasterizeBox. The lo and hi pair set by
 * setRandomize or setPair applies to every deposit that follows.
 */
#include "swcore/foam/FoamMeshRasterizer.h"

#include <cmath>
#include <cstdlib>

#include "swcore/foam/FoamKernels.h"
#include "swcore/foam/FoamScan.h"

namespace vantor::sw {

namespace {

// Cells are enlarged by this factor about their centre, so that a shape
// that just touches a cell edge is not lost to rounding.
constexpr double kCellGrowth = 1.0001;
// Below this a segment counts as parallel to a slab.
constexpr double kSlabTolerance = 2.220446049250313e-14;

// r = rand() / 32768, from the runtime's 15-bit generator.
double randomUnit() { return (std::rand() & 0x7FFF) * 3.0517578125e-5; }

}  // namespace

void FoamMeshRasterizer::deposit(int i, int j) {
  const ScalarField2<double>& field = foam->getDensityField();
  // The bounds test comes before the random draw, so a node off the grid leaves the rand sequence
  // untouched.
  if (i < 0 || j < 0 || static_cast<unsigned>(i) >= field.nx() || static_cast<unsigned>(j) >= field.nz()) return;
  // The amount is clamped before addDensity clamps the sum, so a negative lo cannot take foam
  // away.
  const double v = foam::clampUnit(lo + randomUnit() * (hi - lo));
  foam->addDensity(static_cast<unsigned>(i), static_cast<unsigned>(j), v);
}

void FoamMeshRasterizer::setRandomize(const int& i, const int& j, const double& low, const double& high) {
  lo = low;
  hi = high;
  deposit(i, j);
}

void FoamMeshRasterizer::rasterizePnt(const int& i, const int& j) { deposit(i, j); }

void FoamMeshRasterizer::rasterizeBox(const int& i, const int& j) {
  // Neighbouring cells share corner nodes, so a node inside a covered area can receive up to four
  // deposits.
  deposit(i, j);
  deposit(i + 1, j);
  deposit(i + 1, j + 1);
  deposit(i, j + 1);
}

void FoamMeshRasterizer::rasterizeBox_WithCenter(const int& i, const int& j, const Vector2<double>&) {
  rasterizeBox(i, j);
}

void FoamMeshRasterizer::setPair(double value) {
  hi = value;
  // The pair's constants are the single-precision 0.2 and 0.1.
  lo = foam::clampUnit(value - double(0.2f) * value - double(0.1f));
}

void FoamMeshRasterizer::rasterizeCircle(const Circle<double>& circle, const double& value) {
  const ScalarField2<double>& field = foam->getDensityField();
  const double r = circle.radius;
  if (!std::isfinite(circle.x) || !std::isfinite(circle.z) || !std::isfinite(r) || !(r > 0.0)) return;
  const Vector2<double> min = field.box().min;
  std::uint32_t i0, i1, j0, j1;
  if (!foam::cellSpan(circle.x - r, circle.x + r, min.x, field.inverseSpacing().x, field.nx(), i0, i1)) return;
  if (!foam::cellSpan(circle.z - r, circle.z + r, min.y, field.inverseSpacing().y, field.nz(), j0, j1)) return;
  setPair(value);
  for (std::uint32_t i = i0; i <= i1; ++i)
    for (std::uint32_t j = j0; j <= j1; ++j) {
      const auto rect = foam::cellRect(i, j, min, field.spacing(), kCellGrowth);
      // The comparison is strict: a cell whose grown rectangle lies exactly one radius away is
      // left out.
      if (foam::squaredDistance(rect, circle.x, circle.z) < r * r) rasterizeBox(int(i), int(j));
    }
}

void FoamMeshRasterizer::rasterizeTriangle(const TRIANGLE2<Triang2<double>>& t, const double& value) {
  for (const Vector2<double>& p : t.v)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  const ScalarField2<double>& field = foam->getDensityField();
  const Vector2<double> min = field.box().min;
  std::uint32_t i0, i1, j0, j1;
  // The span comes from the triangle's bounding box; triangleMeets filters out the cells in it
  // that the triangle misses.
  if (!foam::triangleSpan(t.v, min, field.inverseSpacing(), field.nx(), field.nz(), i0, i1, j0, j1)) return;
  setPair(value);
  for (std::uint32_t i = i0; i <= i1; ++i)
    for (std::uint32_t j = j0; j <= j1; ++j) {
      const auto rect = foam::cellRect(i, j, min, field.spacing(), kCellGrowth);
      if (foam::triangleMeets(rect, t.v, kSlabTolerance)) rasterizeBox(int(i), int(j));
    }
}

}  // namespace vantor::sw
