#pragma once

#include <cstdint>
#include <cstdlib>

#include "swcore/foam/Foam.h"
#include "swcore/foam/FoamKernels.h"

// Cell access shared by the plain rasterisers. Internal to the foam layer.

namespace vantor::sw::foam {

/// r = rand() / 32768, from the runtime's 15-bit generator.
inline float randomUnit() { return static_cast<float>(std::rand() & 0x7FFF) * 3.0517578125e-5f; }

/// Whether cell (i, j) exists (and the values match the grid).
inline bool inGrid(const Foam& foam, int i, int j) {
  const Box2Boxes<float>& grid = foam.getGridBox();
  return i >= 0 && j >= 0 && static_cast<unsigned>(i) < grid.nx && static_cast<unsigned>(j) < grid.ny &&
         std::uint64_t(grid.nx) * grid.ny == foam.size();
}

/// Adds `amount` to cell (i, j) and clamps it to [0, 1]; the caller checked `inGrid`.
inline void addToCell(Foam& foam, int i, int j, float amount) {
  float& cell = foam.refScalars()[static_cast<unsigned>(i) * foam.getGridBox().ny + static_cast<unsigned>(j)];
  cell = static_cast<float>(foam::clampUnit(double(cell + amount)));
}

}  // namespace vantor::sw::foam
