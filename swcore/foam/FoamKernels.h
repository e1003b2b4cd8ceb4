#pragma once

#include <cstdint>

// The foam step's arithmetic, shared by the mesh's node grid (doubles) and
// the stand-alone cell grid (floats), and called as it is by the benchmarks.

namespace vantor::sw::foam {

/// [0, 1], with NaN taken as 0 so that no later conversion to a byte or an
/// index meets it.
inline double clampUnit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v > 1.0 ? 1.0 : v;
}

// One explicit step of dc/dt = D·∇²c − s with the five-point Laplacian
//   L = (c[i][j+1] + c[i][j−1] − 2c) + (c[i+1][j] + c[i−1][j] − 2c)
// on unit spacing, values outside the grid taken as 0:
//   c' = clamp(c + (dt·D)·L − dt·s, 0, 1),
// all in double whatever V is. `k` = dt·D, `fade` = dt·s. Rows first … last−1
// of an nx × ny grid (row i holds ny values) are written to `out` from `old`;
// each value depends on `old` only, so rows may be split among workers and
// give the same bits.
template <typename V>
void diffuseRows(const V* old, V* out, std::uint32_t nx, std::uint32_t ny, std::uint32_t first,
                 std::uint32_t last, double k, double fade) {
  for (std::uint32_t i = first; i < last; ++i) {
    const V* row = old + std::size_t{i} * ny;
    const V* up = i > 0 ? row - ny : nullptr;
    const V* down = i + 1 < nx ? row + ny : nullptr;
    V* target = out + std::size_t{i} * ny;
    auto node = [&](std::uint32_t j, double left, double right) {
      const double c = row[j];
      const double above = up ? double(up[j]) : 0.0;
      const double below = down ? double(down[j]) : 0.0;
      const double laplacian = (right + left - 2.0 * c) + (below + above - 2.0 * c);
      double v = c + k * laplacian;
      v -= fade;
      target[j] = static_cast<V>(clampUnit(v));
    };
    if (ny == 1) {
      node(0, 0.0, 0.0);
      continue;
    }
    node(0, 0.0, row[1]);
    if (up && down) {
      // Interior rows: no edge tests in the loop.
      for (std::uint32_t j = 1; j + 1 < ny; ++j) {
        const double c = row[j];
        const double laplacian = (double(row[j + 1]) + double(row[j - 1]) - 2.0 * c) +
                                 (double(down[j]) + double(up[j]) - 2.0 * c);
        double v = c + k * laplacian;
        v -= fade;
        target[j] = static_cast<V>(clampUnit(v));
      }
    } else {
      for (std::uint32_t j = 1; j + 1 < ny; ++j) node(j, row[j - 1], row[j + 1]);
    }
    node(ny - 1, row[ny - 2], 0.0);
  }
}

}  // namespace vantor::sw::foam
