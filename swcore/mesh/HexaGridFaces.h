#pragma once

// The face walk of the regular grid, shared by the grid build and the
// face-sharing table so that both number the faces identically.

namespace vantor::mesh_detail {

/// Row pitch of the regular grid as a fraction of the side: √3/2.
inline constexpr double kRowPitchFactor = 0.8660254037844386;

/// Vertex count of a grid with `n` vertices in an even row and `rows` rows.
constexpr long long gridVertexCount(long long n, long long rows) { return rows * n + (rows - 1) / 2; }

/// Face count of such a grid: 2n−1 triangles per strip between two rows.
constexpr long long gridFaceCount(long long n, long long rows) { return (2 * n - 1) * (rows - 1); }

/// True when `vertexCount` vertices are exactly the grid that `n` and `rows`
/// describe, as `resetHexaMesh` leaves it (at least 3 × 3, odd row count).
constexpr bool isConsistentGrid(int n, int rows, long long vertexCount) {
  return n >= 3 && rows >= 3 && rows % 2 == 1 && gridVertexCount(n, rows) == vertexCount;
}

/// Index of the first vertex of `row`: even rows hold n vertices, odd rows n+1.
constexpr int gridRowStart(int row, int n) { return row * n + row / 2; }

/// Calls `emit(face, a, b, c)` for every triangle of a grid with `n` vertices
/// in an even row and `rows` rows, strip by strip, in creation order. The
/// winding (a, right neighbour, upper vertex) gives +y normals on a flat grid.
template <typename Emit>
void forEachGridFace(int n, int rows, Emit&& emit) {
  int face = 0;
  for (int r = 0; r + 1 < rows; ++r) {
    const int first = gridRowStart(r, n);
    const bool oddRow = (r % 2) != 0;
    const int columns = oddRow ? n + 1 : n;
    if (!oddRow) emit(face++, first, first + n + 1, first + n);
    // The last column of a row closes no face; the odd row's second-to-last
    // column closes only the triangle that leans on the straight edge.
    for (int k = 0; k + 1 < columns; ++k) {
      const int a = first + k;
      emit(face++, a, a + 1, a + n + 1);
      if (!(oddRow && k == columns - 2)) emit(face++, a + 1, a + n + 2, a + n + 1);
    }
  }
}

}  // namespace vantor::mesh_detail
