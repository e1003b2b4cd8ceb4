/*
 * Deposits random foam into a Foam cell grid. A single cell takes one deposit, and a triangle
 * deposits once in each cell of its bounding-box span whose ungrown rectangle it overlaps.
 */
#include "swcore/foam/FoamRasterizer.h"

#include <cmath>
#include <cstdlib>

#include "swcore/foam/FoamCells.h"
#include "swcore/foam/FoamScan.h"

namespace vantor::sw {

namespace {

// Below this a segment counts as parallel to a slab (single precision).
constexpr float kSlabTolerance = 1.1920929e-5f;

}  // namespace

void FoamRasterizer::setRandomize(const int& i, const int& j, const float& low, const float& high) {
  lo = low;
  hi = high;
  rasterizeBox(i, j);
}

void FoamRasterizer::rasterizeBox(const int& i, const int& j) {
  // The bounds test runs before randomUnit, so a cell off the grid draws no number.
  if (!foam::inGrid(*foam, i, j)) return;
  foam::addToCell(*foam, i, j, lo + foam::randomUnit() * (hi - lo));
}

void FoamRasterizer::rasterizeTriangle(const TRIANGLE2<Triang2<float>>& t, const float& value) {
  for (const Vector2<float>& p : t.v)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  const Box2Boxes<float>& grid = foam->getGridBox();
  std::uint32_t i0, i1, j0, j1;
  if (!foam::triangleSpan(t.v, grid.box.min, grid.inverseCellSize, grid.nx, grid.ny, i0, i1, j0, j1)) return;
  hi = value;
  // lo is not clamped: for value 0.1 it is −0.02, so a deposit's amount can be negative.
  lo = value - 0.2f * value - 0.1f;
  for (std::uint32_t i = i0; i <= i1; ++i)
    for (std::uint32_t j = j0; j <= j1; ++j) {
      const auto rect = foam::cellRect(i, j, grid.box.min, grid.cellSize, 1.0f);
      if (foam::triangleMeets(rect, t.v, kSlabTolerance)) rasterizeBox(int(i), int(j));
    }
}

}  // namespace vantor::sw
