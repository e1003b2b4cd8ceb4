/*
 * Deposits random foam into a grid's cells. rasterizeCircle stores the circle and its two values
 * in members, finds the span of cells under its bounding square and calls rasterizeBox for each
 * cell close enough. rasterizeBox derives a target value from the stored circle and adds a random
 * draw around it, clamped to the unit range.
 */
#include "swcore/foam/FoamCircleRasterizer.h"

#include <cmath>

#include "swcore/foam/FoamCells.h"
#include "swcore/foam/FoamScan.h"

namespace vantor::sw {

void FoamCircleRasterizer::setRandomize(const int& i, const int& j, const float& lo, const float& hi) {
  if (!foam::inGrid(*foam, i, j)) return;
  // lo + r · (hi − lo) draws from [lo, hi), since r is at most 32767/32768.
  foam::addToCell(*foam, i, j, lo + foam::randomUnit() * (hi - lo));
}

void FoamCircleRasterizer::rasterizeBox(const int& i, const int& j) {
  if (!foam::inGrid(*foam, i, j)) return;
  const Box2Boxes<float>& grid = foam->getGridBox();
  const Vector2<float> m{grid.box.min.x + float(2 * i + 1) * grid.cellSize.x / 2.0f,
                         grid.box.min.y + float(2 * j + 1) * grid.cellSize.y / 2.0f};
  // With a = 0.2, b = 1, radius 4 and a cell centre 2 away, v = 0.5 · (−0.8) + 1 = 0.6, drawn from
  // 0.5 to 0.7.
  const float v = radius > 0.0f ? (m - centre).length() / radius * (a - b) + b : b;
  const float low = static_cast<float>(foam::clampUnit(double(v - 0.1f)));
  const float high = static_cast<float>(foam::clampUnit(double(v + 0.1f)));
  foam::addToCell(*foam, i, j, low + foam::randomUnit() * (high - low));
}

void FoamCircleRasterizer::rasterizeCircle(const Vector2<float>& c, const float& r, const float& rim, float middle) {
  // A zero, negative or non-finite circle returns before any member changes, so the earlier circle
  // stays stored.
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r) || !(r > 0.0f)) return;
  centre = c;
  radius = r;
  a = rim;
  b = middle;
  const Box2Boxes<float>& grid = foam->getGridBox();
  std::uint32_t i0, i1, j0, j1;
  // A circle whose span misses the grid on either axis deposits nothing.
  if (!foam::cellSpan(c.x - r, c.x + r, grid.box.min.x, grid.inverseCellSize.x, grid.nx, i0, i1)) return;
  if (!foam::cellSpan(c.y - r, c.y + r, grid.box.min.y, grid.inverseCellSize.y, grid.ny, j0, j1)) return;
  for (std::uint32_t i = i0; i <= i1; ++i)
    for (std::uint32_t j = j0; j <= j1; ++j) {
      const auto rect = foam::cellRect(i, j, grid.box.min, grid.cellSize, 1.0f);
      if (foam::squaredDistance(rect, c.x, c.y) < r * r) rasterizeBox(int(i), int(j));
    }
}

}  // namespace vantor::sw
