#pragma once

#include <cmath>
#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Box.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/VertexSw.h"

/// A uniform 3-D grid of cells over a box, each cell listing the vertices
/// whose position falls in it (`T` = float for the mesh's `vrtxBoxes`; the
/// double variant works the same way in double precision). Cell (i, j, k) is
/// number i·nyz + j·nz + k (x-major).
///
/// The cells hold vertex indices into the array given to `rasterize`, which
/// the grid keeps a pointer to (the mesh's own `vertices`, whose address is
/// stable). The cell walk reads the positions as they are now, the column
/// search those of the last `rasterize`; both skip an index that the array
/// no longer holds, so a grid left stale by a rebuilt mesh answers from old
/// cells but never reads outside the vertices.
///
/// `reset` and `rasterize` run on the surface's thread; lookups only read and
/// may run on several threads at once while neither runs.
template <typename T>
class SWMeshBox3BoxesInfo {
 public:
  using VertexSw = vantor::sw::VertexSw;

  /// Lays the cells over `box`: fewer than `maxCells` cells (one when
  /// `maxCells` < 2 or the box has no extent), cubic cells re-centred on the
  /// box when `cubic`, then `border` extra cells on each side of every axis.
  /// Every cell is emptied and the marks cleared.
  void reset(const vantor::Box3<T>& box, const unsigned int& maxCells, const bool& cubic, const unsigned int& border);

  /// Empties every cell and lists the first `count` vertices of `vertices`
  /// (their current `position`) in the cells that hold them, in vertex order.
  /// A position outside the box goes to the nearest cell; a NaN one to none.
  /// The listed vertices are also sorted into fine x–z columns (about two
  /// vertices to a column) for the nearest-vertex search.
  void rasterize(const vantor::Array<VertexSw>& vertices, const int& count);

  /// The same walk over every vertex listed in the covered cells (the
  /// reference the column search answers as).
  const VertexSw* getNearestVertexByCells(const vantor::Vector3<T>& p, const vantor::Box3<T>& window) const;

  /// Empties every cell's list and clears the marks; the layout stays.
  void clearCells();

  /// The vertex nearest to `p` (squared distance in `T`) among the cells
  /// that `window`, clipped to the grid's box and shrunk by 0.01 on each
  /// side, covers; cells visited in x, then y, then z order, and the first
  /// met of equal candidates wins. Null when the window misses the box or no
  /// vertex is listed there.
  ///
  /// The answer is found by searching the fine x–z columns laid by
  /// `rasterize` outwards from `p` until no unseen vertex can be nearer; it
  /// is the one the cell-by-cell walk gives (the least squared distance, the
  /// least cell number and then vertex index among equals). The columns
  /// keep the positions the grid was laid over (as `T`): vertices moved
  /// since are found where they were, until the next `rasterize`. A point with a NaN or
  /// infinite coordinate, or a grid without columns, walks the cells.
  const VertexSw* getNearestVertex(const vantor::Vector3<T>& p, const vantor::Box3<T>& window) const;

  /// Looks at cell (i, j, k) only: replaces `best` and `bestDist2` by a
  /// vertex strictly nearer to `p`. A cell outside the grid is ignored.
  void getNearestVertexInBox(const vantor::Vector3<T>& p, int i, int j, int k, const VertexSw*& best,
                             T& bestDist2) const;

  /// Points the grid at another array with the same vertex order (a copied
  /// mesh's own vertices).
  void rebind(const vantor::Array<VertexSw>* vertices) { source = vertices; }

  const vantor::Box3<T>& getBox() const { return box; }
  int getNx() const { return nx; }
  int getNy() const { return ny; }
  int getNz() const { return nz; }
  int getCellCount() const { return cellCount; }
  const vantor::Vector3<T>& getCellSize() const { return cellSize; }
  T getLargestCellSize() const { return largestCellSize; }
  /// Number of vertices listed in cell (i, j, k); 0 outside the grid.
  std::uint32_t getCellVertexCount(int i, int j, int k) const;
  /// Index of the `n`-th vertex listed in cell (i, j, k).
  std::uint32_t getCellVertex(int i, int j, int k, std::uint32_t n) const;
  bool isMarked(int cell) const { return (marks[static_cast<std::uint32_t>(cell) / 32] >> (cell % 32)) & 1u; }
  void mark(int cell) { marks[static_cast<std::uint32_t>(cell) / 32] |= 1u << (cell % 32); }

 private:
  // Cell coordinate along one axis of a coordinate `offset` from the box's
  // minimum, truncated and clamped to the grid; false for NaN.
  static bool cellOf(T offset, T inverseSize, int count, int& cell);
  int cellNumber(int i, int j, int k) const { return i * nyz + j * nz + k; }

  int nx = 0;
  int ny = 0;
  int nz = 0;
  int nyz = 0;
  int cellCount = 0;
  vantor::Box3<T> box;
  vantor::Vector3<T> cellSize;
  vantor::Vector3<T> inverseCellSize;
  T largestCellSize = T(0);
  // The cells' lists, one after another: cell c holds
  // cellVertices[cellStart[c] … cellStart[c+1]−1], in vertex order.
  vantor::Array<std::uint32_t> cellStart;
  vantor::Array<std::uint32_t> cellVertices;
  vantor::Array<std::uint32_t> marks;
  // Cell of each rasterised vertex (−1: none); kept to reuse its storage.
  vantor::Array<std::int32_t> vertexCell;
  // The fine columns: an x–z grid over the box, `fineNx` × `fineNz` columns
  // of side `fineSize` (column number x·fineNz + z); column c lists its
  // vertices in fineEntries[fineStart[c] … fineStart[c+1]−1].
  int fineNx = 0;
  int fineNz = 0;
  T fineSize = T(0);
  T inverseFineSize = T(0);
  // The least and greatest height (as `T`) of the listed vertices.
  double fineMinY = 0.0;
  double fineMaxY = 0.0;
  // One listed vertex of a column: its position as `T` when the grid was
  // laid, its index and its cell number.
  struct ColumnEntry {
    T x, y, z;
    std::uint32_t vertex;
    std::int32_t cell;
  };
  vantor::Array<std::uint32_t> fineStart;
  vantor::Array<ColumnEntry> fineEntries;
  vantor::Array<std::int32_t> vertexColumn;
  void layColumns(const vantor::Array<VertexSw>& vertices, std::uint32_t n, std::uint32_t listed);
  bool hasColumns() const {
    return fineNx > 0 && fineStart.size() == static_cast<std::uint32_t>(fineNx) * static_cast<std::uint32_t>(fineNz) + 1 &&
           fineEntries.size() == cellVertices.size();
  }
  const VertexSw* nearestByColumns(const vantor::Vector3<T>& p, const int first[3], const int last[3]) const;
  const VertexSw* nearestVertex(const vantor::Vector3<T>& p, const vantor::Box3<T>& window, bool byColumns) const;
  const vantor::Array<VertexSw>* source = nullptr;
};

// --- Implementation -----------------------------------------------------------

template <typename T>
void SWMeshBox3BoxesInfo<T>::reset(const vantor::Box3<T>& boxIn, const unsigned int& maxCells, const bool& cubic,
                                   const unsigned int& border) {
  const double extent[3] = {static_cast<double>(boxIn.max.x) - static_cast<double>(boxIn.min.x),
                            static_cast<double>(boxIn.max.y) - static_cast<double>(boxIn.min.y),
                            static_cast<double>(boxIn.max.z) - static_cast<double>(boxIn.min.z)};
  double largest = 0.0;
  bool finite = true;
  for (double e : extent) {
    if (!std::isfinite(e)) finite = false;
    if (e > largest) largest = e;
  }
  long long counts[3] = {1, 1, 1};
  // Counts for a cell size: ⌊extent/size⌋ + 1 per axis (an axis without
  // extent, or with a negative one, gets one cell).
  auto countsFor = [&](double size, long long out[3]) {
    long long product = 1;
    for (int a = 0; a < 3; ++a) {
      const double e = extent[a] > 0.0 ? extent[a] : 0.0;
      out[a] = static_cast<long long>(std::floor(e / size)) + 1;
      product *= out[a];
    }
    return product;
  };
  if (maxCells >= 2 && finite && largest > 0.0 && largest / maxCells > 0.0) {
    const long long limit = maxCells;
    double size = largest / maxCells;
    // Coarse search by 10 %, then from the last size that was still too fine
    // by 1 % until the count drops below the limit.
    double lastTooFine = size;
    long long trial[3];
    while (countsFor(size, trial) >= limit) {
      lastTooFine = size;
      size *= 1.1;
    }
    size = lastTooFine;
    while (countsFor(size, trial) >= limit) size *= 1.01;
    for (int a = 0; a < 3; ++a) counts[a] = trial[a];
  }

  vantor::Box3<T> laid = boxIn;
  T sizes[3];
  if (cubic) {
    T size = T(0);
    for (int a = 0; a < 3; ++a) {
      const T s = static_cast<T>(extent[a] > 0.0 && finite ? extent[a] / counts[a] : 0.0);
      if (s > size) size = s;
    }
    T* lo[3] = {&laid.min.x, &laid.min.y, &laid.min.z};
    T* hi[3] = {&laid.max.x, &laid.max.y, &laid.max.z};
    for (int a = 0; a < 3; ++a) {
      const T centre = (*lo[a] + *hi[a]) / T(2);
      *lo[a] = centre - static_cast<T>(counts[a]) * size / T(2);
      *hi[a] = centre + static_cast<T>(counts[a]) * size / T(2);
      sizes[a] = size;
    }
  } else {
    for (int a = 0; a < 3; ++a) sizes[a] = static_cast<T>(extent[a] > 0.0 && finite ? extent[a] / counts[a] : 0.0);
  }

  // A border that would make the grid absurdly large is cut down: the
  // cells must stay countable in 32 bits with room to spare.
  constexpr long long kMaxCells = 1ll << 26;
  long long pad = border < 4096u ? static_cast<long long>(border) : 4096;
  while (pad > 0 && (counts[0] + 2 * pad) * (counts[1] + 2 * pad) * (counts[2] + 2 * pad) > kMaxCells) --pad;
  T* lower[3] = {&laid.min.x, &laid.min.y, &laid.min.z};
  T* upper[3] = {&laid.max.x, &laid.max.y, &laid.max.z};
  for (int a = 0; a < 3; ++a) {
    counts[a] += 2 * pad;
    *lower[a] -= static_cast<T>(pad) * sizes[a];
    *upper[a] += static_cast<T>(pad) * sizes[a];
  }

  nx = static_cast<int>(counts[0]);
  ny = static_cast<int>(counts[1]);
  nz = static_cast<int>(counts[2]);
  nyz = ny * nz;
  cellCount = nx * nyz;
  box = laid;
  cellSize = {sizes[0], sizes[1], sizes[2]};
  // A cell without size maps every coordinate to its first cell.
  inverseCellSize = {sizes[0] > T(0) ? T(1) / sizes[0] : T(0), sizes[1] > T(0) ? T(1) / sizes[1] : T(0),
                     sizes[2] > T(0) ? T(1) / sizes[2] : T(0)};
  largestCellSize = sizes[0];
  if (sizes[1] > largestCellSize) largestCellSize = sizes[1];
  if (sizes[2] > largestCellSize) largestCellSize = sizes[2];
  cellStart.clear();
  cellStart.resize(static_cast<std::uint32_t>(cellCount) + 1);
  cellVertices.clear();
  marks.clear();
  marks.resize((static_cast<std::uint32_t>(cellCount) + 31) / 32);
  fineNx = fineNz = 0;
  fineStart.clear();
  fineEntries.clear();
}

template <typename T>
void SWMeshBox3BoxesInfo<T>::clearCells() {
  for (std::uint32_t& start : cellStart) start = 0;
  cellVertices.clear();
  for (std::uint32_t& word : marks) word = 0;
  fineNx = fineNz = 0;
  fineStart.clear();
  fineEntries.clear();
}

template <typename T>
bool SWMeshBox3BoxesInfo<T>::cellOf(T offset, T inverseSize, int count, int& cell) {
  const T scaled = offset * inverseSize;
  if (std::isnan(scaled)) return false;
  if (!(scaled >= T(0))) {
    cell = 0;
  } else if (!(scaled < static_cast<T>(count))) {
    cell = count - 1;
  } else {
    cell = static_cast<int>(scaled);
    if (cell > count - 1) cell = count - 1;
  }
  return true;
}

template <typename T>
void SWMeshBox3BoxesInfo<T>::rasterize(const vantor::Array<VertexSw>& vertices, const int& count) {
  source = &vertices;
  if (cellCount < 1) return;
  const std::uint32_t n =
      count <= 0 ? 0u : (static_cast<std::uint32_t>(count) < vertices.size() ? static_cast<std::uint32_t>(count)
                                                                               : vertices.size());
  // Counting sort by cell: count, turn counts into starts, then place each
  // vertex, so every cell lists its vertices in vertex order.
  for (std::uint32_t& start : cellStart) start = 0;
  vertexCell.resize(n);
  std::uint32_t listed = 0;
  for (std::uint32_t v = 0; v < n; ++v) {
    const vantor::Vector3<double>& position = vertices[v].position;
    int i = 0, j = 0, k = 0;
    if (cellOf(static_cast<T>(position.x) - box.min.x, inverseCellSize.x, nx, i) &&
        cellOf(static_cast<T>(position.y) - box.min.y, inverseCellSize.y, ny, j) &&
        cellOf(static_cast<T>(position.z) - box.min.z, inverseCellSize.z, nz, k)) {
      const int cell = cellNumber(i, j, k);
      vertexCell[v] = cell;
      ++cellStart[static_cast<std::uint32_t>(cell) + 1];
      ++listed;
    } else {
      vertexCell[v] = -1;
    }
  }
  for (int c = 0; c < cellCount; ++c)
    cellStart[static_cast<std::uint32_t>(c) + 1] += cellStart[static_cast<std::uint32_t>(c)];
  cellVertices.resize(listed);
  // Fill from each cell's start; cellStart[c] walks to the next cell's start
  // and is shifted back afterwards.
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::int32_t cell = vertexCell[v];
    if (cell < 0) continue;
    cellVertices[cellStart[static_cast<std::uint32_t>(cell)]++] = v;
  }
  for (int c = cellCount; c > 0; --c)
    cellStart[static_cast<std::uint32_t>(c)] = cellStart[static_cast<std::uint32_t>(c) - 1];
  cellStart[0] = 0;
  layColumns(vertices, n, listed);
}

template <typename T>
void SWMeshBox3BoxesInfo<T>::layColumns(const vantor::Array<VertexSw>& vertices, std::uint32_t n,
                                        std::uint32_t listed) {
  fineNx = fineNz = 0;
  const double extentX = static_cast<double>(box.max.x) - static_cast<double>(box.min.x);
  const double extentZ = static_cast<double>(box.max.z) - static_cast<double>(box.min.z);
  if (!(extentX >= 0.0) || !(extentZ >= 0.0) || !std::isfinite(extentX) || !std::isfinite(extentZ)) return;
  // About two vertices to a column, at most 2^24 columns and 8192 a side.
  const double wanted = listed > 2 ? listed / 2.0 : 1.0;
  double side = 0.0;
  if (extentX > 0.0 && extentZ > 0.0)
    side = std::sqrt(extentX * extentZ / wanted);
  else
    side = (extentX > extentZ ? extentX : extentZ) / wanted;
  constexpr double kMaxSide = 8192.0;
  const double largest = extentX > extentZ ? extentX : extentZ;
  if (side > 0.0 && largest / side > kMaxSide - 1.0) side = largest / (kMaxSide - 1.0);
  if (!(side > 0.0) || !std::isfinite(side)) {
    side = 0.0;
    fineNx = fineNz = 1;
  } else {
    fineNx = static_cast<int>(std::floor(extentX / side)) + 1;
    fineNz = static_cast<int>(std::floor(extentZ / side)) + 1;
  }
  fineSize = static_cast<T>(side);
  inverseFineSize = side > 0.0 ? static_cast<T>(1.0 / side) : T(0);
  const auto columns = static_cast<std::uint32_t>(fineNx) * static_cast<std::uint32_t>(fineNz);
  fineStart.clear();
  fineStart.resize(columns + 1);
  vertexColumn.resize(n);
  fineMinY = fineMaxY = 0.0;
  bool seen = false;
  for (std::uint32_t v = 0; v < n; ++v) {
    vertexColumn[v] = -1;
    if (vertexCell[v] < 0) continue;
    const vantor::Vector3<double>& position = vertices[v].position;
    int x = 0, z = 0;
    if (!cellOf(static_cast<T>(position.x) - box.min.x, inverseFineSize, fineNx, x) ||
        !cellOf(static_cast<T>(position.z) - box.min.z, inverseFineSize, fineNz, z))
      continue;
    const int column = x * fineNz + z;
    vertexColumn[v] = column;
    const double y = static_cast<double>(static_cast<T>(position.y));
    if (!seen || y < fineMinY) fineMinY = y;
    if (!seen || y > fineMaxY) fineMaxY = y;
    seen = true;
    ++fineStart[static_cast<std::uint32_t>(column) + 1];
  }
  for (std::uint32_t c = 0; c < columns; ++c) fineStart[c + 1] += fineStart[c];
  fineEntries.resize(fineStart[columns]);
  for (std::uint32_t v = 0; v < n; ++v) {
    const std::int32_t column = vertexColumn[v];
    if (column < 0) continue;
    const vantor::Vector3<double>& position = vertices[v].position;
    fineEntries[fineStart[static_cast<std::uint32_t>(column)]++] = {
        static_cast<T>(position.x), static_cast<T>(position.y), static_cast<T>(position.z), v, vertexCell[v]};
  }
  for (std::uint32_t c = columns; c > 0; --c) fineStart[c] = fineStart[c - 1];
  fineStart[0] = 0;
  // Every listed vertex has a column (the same NaN test), so the counts agree;
  // if they did not, the search would walk the cells.
  if (fineEntries.size() != cellVertices.size()) fineNx = fineNz = 0;
}

template <typename T>
std::uint32_t SWMeshBox3BoxesInfo<T>::getCellVertexCount(int i, int j, int k) const {
  if (i < 0 || i >= nx || j < 0 || j >= ny || k < 0 || k >= nz || cellStart.size() == 0) return 0;
  const auto c = static_cast<std::uint32_t>(cellNumber(i, j, k));
  return cellStart[c + 1] - cellStart[c];
}

template <typename T>
std::uint32_t SWMeshBox3BoxesInfo<T>::getCellVertex(int i, int j, int k, std::uint32_t n) const {
  return cellVertices[cellStart[static_cast<std::uint32_t>(cellNumber(i, j, k))] + n];
}

template <typename T>
void SWMeshBox3BoxesInfo<T>::getNearestVertexInBox(const vantor::Vector3<T>& p, int i, int j, int k,
                                                   const VertexSw*& best, T& bestDist2) const {
  if (source == nullptr || i < 0 || i >= nx || j < 0 || j >= ny || k < 0 || k >= nz) return;
  if (cellStart.size() != static_cast<std::uint32_t>(cellCount) + 1) return;
  const auto c = static_cast<std::uint32_t>(cellNumber(i, j, k));
  const std::uint32_t end = cellStart[c + 1];
  const VertexSw* vertices = source->data();
  const std::uint32_t available = source->size();
  for (std::uint32_t n = cellStart[c]; n < end; ++n) {
    const std::uint32_t v = cellVertices[n];
    if (v >= available) continue;
    const vantor::Vector3<double>& q = vertices[v].position;
    const T dx = static_cast<T>(q.x) - p.x;
    const T dy = static_cast<T>(q.y) - p.y;
    const T dz = static_cast<T>(q.z) - p.z;
    const T d2 = dx * dx + dy * dy + dz * dz;
    if (best == nullptr || d2 < bestDist2) {
      best = vertices + v;
      bestDist2 = d2;
    }
  }
}

template <typename T>
const typename SWMeshBox3BoxesInfo<T>::VertexSw* SWMeshBox3BoxesInfo<T>::getNearestVertex(
    const vantor::Vector3<T>& p, const vantor::Box3<T>& window) const {
  return nearestVertex(p, window, true);
}

template <typename T>
const typename SWMeshBox3BoxesInfo<T>::VertexSw* SWMeshBox3BoxesInfo<T>::getNearestVertexByCells(
    const vantor::Vector3<T>& p, const vantor::Box3<T>& window) const {
  return nearestVertex(p, window, false);
}

template <typename T>
const typename SWMeshBox3BoxesInfo<T>::VertexSw* SWMeshBox3BoxesInfo<T>::nearestVertex(
    const vantor::Vector3<T>& p, const vantor::Box3<T>& window, bool byColumns) const {
  if (cellCount < 1 || source == nullptr) return nullptr;
  // A window that misses the box on any axis (or holds NaN) covers no cell.
  if (!(window.max.x >= box.min.x && window.min.x <= box.max.x && window.max.y >= box.min.y &&
        window.min.y <= box.max.y && window.max.z >= box.min.z && window.min.z <= box.max.z))
    return nullptr;
  const T lo[3] = {window.min.x > box.min.x ? window.min.x : box.min.x,
                   window.min.y > box.min.y ? window.min.y : box.min.y,
                   window.min.z > box.min.z ? window.min.z : box.min.z};
  const T hi[3] = {window.max.x < box.max.x ? window.max.x : box.max.x,
                   window.max.y < box.max.y ? window.max.y : box.max.y,
                   window.max.z < box.max.z ? window.max.z : box.max.z};
  const T origin[3] = {box.min.x, box.min.y, box.min.z};
  const T inverse[3] = {inverseCellSize.x, inverseCellSize.y, inverseCellSize.z};
  const int count[3] = {nx, ny, nz};
  int first[3];
  int last[3];
  constexpr T kShrink = T(0.01);
  for (int a = 0; a < 3; ++a) {
    const T from = std::floor((lo[a] + kShrink - origin[a]) * inverse[a]);
    const T to = std::floor((hi[a] - kShrink - origin[a]) * inverse[a]);
    if (!(from <= to)) return nullptr;
    first[a] = from < T(0) ? 0 : (from > static_cast<T>(count[a] - 1) ? count[a] - 1 : static_cast<int>(from));
    last[a] = to < T(0) ? -1 : (to > static_cast<T>(count[a] - 1) ? count[a] - 1 : static_cast<int>(to));
    if (first[a] > last[a]) return nullptr;
  }
  if (byColumns && hasColumns() && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
      cellStart.size() == static_cast<std::uint32_t>(cellCount) + 1)
    return nearestByColumns(p, first, last);
  const VertexSw* best = nullptr;
  T bestDist2 = T(0);
  for (int i = first[0]; i <= last[0]; ++i)
    for (int j = first[1]; j <= last[1]; ++j)
      for (int k = first[2]; k <= last[2]; ++k) getNearestVertexInBox(p, i, j, k, best, bestDist2);
  return best;
}

template <typename T>
const typename SWMeshBox3BoxesInfo<T>::VertexSw* SWMeshBox3BoxesInfo<T>::nearestByColumns(const vantor::Vector3<T>& p,
                                                                                           const int first[3],
                                                                                           const int last[3]) const {
  const VertexSw* vertices = source->data();
  const std::uint32_t available = source->size();
  // The columns that can hold vertices of the covered cells (one column of
  // margin: both grids bin with rounded arithmetic).
  auto columnRange = [&](int cellFirst, int cellLast, int cells, T cellSide, int columns, int& from, int& to) {
    from = cellFirst == 0 ? 0 : static_cast<int>(std::floor(static_cast<double>(cellFirst) * cellSide * inverseFineSize)) - 1;
    to = cellLast == cells - 1 ? columns - 1
                               : static_cast<int>(std::floor(static_cast<double>(cellLast + 1) * cellSide * inverseFineSize)) + 1;
    if (from < 0) from = 0;
    if (to > columns - 1) to = columns - 1;
  };
  int x0 = 0, x1 = fineNx - 1, z0 = 0, z1 = fineNz - 1;
  if (fineSize > T(0)) {
    columnRange(first[0], last[0], nx, cellSize.x, fineNx, x0, x1);
    columnRange(first[2], last[2], nz, cellSize.z, fineNz, z0, z1);
  }
  if (x0 > x1 || z0 > z1) return nullptr;
  // The column of p, clamped to the grid: a vertex in a column r rings away
  // is at least (r − 1) columns from p horizontally.
  auto clampColumn = [](double scaled, int columns) {
    if (!(scaled >= 0.0)) return 0;
    if (!(scaled < static_cast<double>(columns))) return columns - 1;
    return static_cast<int>(scaled);
  };
  const int cx = fineSize > T(0) ? clampColumn((static_cast<double>(p.x) - box.min.x) * inverseFineSize, fineNx) : 0;
  const int cz = fineSize > T(0) ? clampColumn((static_cast<double>(p.z) - box.min.z) * inverseFineSize, fineNz) : 0;
  int rings = 0;
  for (int d : {cx - x0, x1 - cx, cz - z0, z1 - cz})
    if (d > rings) rings = d;
  // Rounding of the binning and of the squared distances, with a wide margin.
  double magnitude = std::fabs(static_cast<double>(p.x)) + std::fabs(static_cast<double>(p.z));
  for (double c : {static_cast<double>(box.min.x), static_cast<double>(box.max.x), static_cast<double>(box.min.z),
                   static_cast<double>(box.max.z)})
    magnitude += std::fabs(c);
  const double slack = magnitude * (sizeof(T) == sizeof(float) ? 1.0 / 262144.0 : 1e-12);
  // No vertex is nearer vertically than the band of heights the vertices span.
  const double py = static_cast<double>(p.y);
  double below = fineMinY - py > py - fineMaxY ? fineMinY - py : py - fineMaxY;
  below -= (std::fabs(fineMinY) + std::fabs(fineMaxY) + std::fabs(py)) *
           (sizeof(T) == sizeof(float) ? 1.0 / 262144.0 : 1e-12);
  const double below2 = below > 0.0 ? below * below : 0.0;

  const VertexSw* best = nullptr;
  T bestDist2 = T(0);
  std::uint64_t bestKey = 0;
  auto visit = [&](int x, int z) {
    const auto column = static_cast<std::uint32_t>(x * fineNz + z);
    const std::uint32_t end = fineStart[column + 1];
    for (std::uint32_t n = fineStart[column]; n < end; ++n) {
      const ColumnEntry& e = fineEntries[n];
      const std::uint32_t v = e.vertex;
      if (v >= available) continue;
      const T dx = e.x - p.x;
      const T dy = e.y - p.y;
      const T dz = e.z - p.z;
      const T d2 = dx * dx + dy * dy + dz * dz;
      const std::int32_t cell = e.cell;
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cell)) << 32) | v;
      if (best != nullptr && !(d2 < bestDist2) && !(d2 == bestDist2 && key < bestKey)) continue;
      // Only vertices of the covered cells take part.
      const int i = cell / nyz;
      const int j = (cell - i * nyz) / nz;
      const int k = cell - i * nyz - j * nz;
      if (i < first[0] || i > last[0] || j < first[1] || j > last[1] || k < first[2] || k > last[2]) continue;
      best = vertices + v;
      bestDist2 = d2;
      bestKey = key;
    }
  };
  for (int r = 0; r <= rings; ++r) {
    if (best != nullptr && fineSize > T(0)) {
      const double reach = (r - 1) * static_cast<double>(fineSize) - slack;
      if (reach > 0.0 && (reach * reach + below2) * (1.0 - 1.0 / 1048576.0) > static_cast<double>(bestDist2)) break;
    }
    const int xa = cx - r < x0 ? x0 : cx - r;
    const int xb = cx + r > x1 ? x1 : cx + r;
    if (cz - r >= z0 && cz - r <= z1)
      for (int x = xa; x <= xb; ++x) visit(x, cz - r);
    if (r > 0 && cz + r >= z0 && cz + r <= z1)
      for (int x = xa; x <= xb; ++x) visit(x, cz + r);
    const int za = cz - r + 1 < z0 ? z0 : cz - r + 1;
    const int zb = cz + r - 1 > z1 ? z1 : cz + r - 1;
    if (cx - r >= x0 && cx - r <= x1)
      for (int z = za; z <= zb; ++z) visit(cx - r, z);
    if (r > 0 && cx + r >= x0 && cx + r <= x1)
      for (int z = za; z <= zb; ++z) visit(cx + r, z);
  }
  return best;
}
