#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "swcore/common/Box.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// A uniform 2-D grid of cells over a box: nx × ny cells, each of `cellSize`
/// per axis. Only geometry; the values live with whoever owns the grid. On
/// the surface x runs along x and y along z.
template <typename T>
struct Box2Boxes {
  std::uint32_t nx = 0;
  std::uint32_t ny = 0;
  std::uint32_t count = 0;  // nx · ny
  Box2<T> box{};
  Vector2<T> cellSize{};
  Vector2<T> inverseCellSize{};  // 0 along an axis of zero cell size
  T largestCellSize{};

  /// `nx` × `ny` cells over the current box: size = extent / count per axis.
  /// The caller keeps nx · ny within 32 bits.
  void setResolution(std::uint32_t cellsX, std::uint32_t cellsY) {
    nx = cellsX;
    ny = cellsY;
    count = nx * ny;
    updateCellSize();
  }

  /// New box, counts kept: cell sizes follow.
  void setBox(const Box2<T>& b) {
    box = b;
    updateCellSize();
  }

  /// Square cells of side √(area / maxCells) over `b`, with ⌊extent / side⌋ + 1
  /// cells per axis (at least 1). The grid may hang over the box's far edges,
  /// and the count may pass `maxCells`: over the unit square and 100 cells the
  /// side is 0.1 and the grid 11 × 11. That is the rule the foam texture has
  /// always been set up with, and it is kept.
  void setForAtMost(const Box2<T>& b, std::uint32_t maxCells) {
    box = b;
    const T extentX = b.max.x - b.min.x;
    const T extentY = b.max.y - b.min.y;
    const T side = std::sqrt(extentX * extentY / static_cast<T>(maxCells > 0 ? maxCells : 1));
    auto cellsAlong = [side](T extent) -> std::uint32_t {
      if (!(side > T(0)) || !std::isfinite(extent / side)) return 1;
      const T cells = std::floor(extent / side) + T(1);
      return cells < T(1) ? 1u : static_cast<std::uint32_t>(std::min<T>(cells, T(65535)));
    };
    nx = cellsAlong(extentX);
    ny = cellsAlong(extentY);
    count = nx * ny;
    const T size = side > T(0) ? side : T(0);
    cellSize = {size, size};
    const T inverse = size > T(0) ? T(1) / size : T(0);
    inverseCellSize = {inverse, inverse};
    largestCellSize = size;
  }

 private:
  void updateCellSize() {
    const T extentX = box.max.x - box.min.x;
    const T extentY = box.max.y - box.min.y;
    cellSize = {nx > 0 ? extentX / static_cast<T>(nx) : T(0), ny > 0 ? extentY / static_cast<T>(ny) : T(0)};
    inverseCellSize = {cellSize.x != T(0) ? T(1) / cellSize.x : T(0), cellSize.y != T(0) ? T(1) / cellSize.y : T(0)};
    largestCellSize = std::max(cellSize.x, cellSize.y);
  }
};

}  // namespace vantor
