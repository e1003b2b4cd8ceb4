#include <climits>
#include <cmath>
#include <initializer_list>

#include "swcore/mesh/HexaGridFaces.h"
#include "swcore/mesh/SWMalla.h"

// The regular grid of equilateral triangles: its vertices and faces, the
// mapping from half-side columns to vertices, and its neighbour table.

using vantor::mesh_detail::forEachGridFace;
using vantor::mesh_detail::gridFaceCount;
using vantor::mesh_detail::gridRowStart;
using vantor::mesh_detail::gridVertexCount;
using vantor::mesh_detail::isConsistentGrid;
using vantor::mesh_detail::kRowPitchFactor;

namespace {

// Columns of an even row and the (odd) row count of a grid, or false when
// the measures are not positive and finite or the counts would not fit the
// mesh's 32-bit signed vertex and face counts.
bool gridCounts(double dimX, double dimZ, double side, int& columns, int& rows) {
  if (!(dimX > 0.0) || !(dimZ > 0.0) || !(side > 0.0)) return false;
  if (!std::isfinite(dimX) || !std::isfinite(dimZ) || !std::isfinite(side)) return false;
  const double columnsExact = dimX / side;
  const double rowsExact = dimZ / (side * kRowPitchFactor);
  // Both quotients are positive, so half away from zero is +0.5 and truncate;
  // bounding them first keeps the conversion defined.
  constexpr double kLimit = static_cast<double>(INT_MAX) - 1.0;
  if (!(columnsExact < kLimit) || !(rowsExact < kLimit)) return false;
  long long n = static_cast<long long>(columnsExact + 0.5);
  long long r = static_cast<long long>(rowsExact + 0.5);
  if (n < 3) n = 3;
  if (r < 3) r = 3;
  if (r % 2 == 0) ++r;
  if (gridVertexCount(n, r) > INT_MAX || gridFaceCount(n, r) > INT_MAX) return false;
  columns = static_cast<int>(n);
  rows = static_cast<int>(r);
  return true;
}

struct Link {
  int vertex;
  double distance;
};

// Sizes the neighbour arrays to the exact count (no regrowth) and fills them.
void setNeighbours(SWMalla::VertexSw* base, SWMalla::VertexSw& vertex, std::initializer_list<Link> links) {
  const auto count = static_cast<std::uint32_t>(links.size());
  vertex.neighbors.resize(count);
  vertex.neighborDist.resize(count);
  std::uint32_t slot = 0;
  for (const Link& link : links) {
    vertex.neighbors[slot] = base + link.vertex;
    vertex.neighborDist[slot] = link.distance;
    ++slot;
  }
  vertex.numNeighbors = static_cast<std::uint16_t>(count);
}

}  // namespace

bool SWMalla::gridFits(double dimXIn, double dimZIn, double side) {
  int columns = 0;
  int rows = 0;
  return gridCounts(dimXIn, dimZIn, side, columns, rows);
}

bool SWMalla::resetHexaMesh(const double& dimXIn, const double& dimZIn, const double& side) {
  vertexAttributesChanged();
  std::lock_guard lock(meshMutex);
  if (meshType != MESH_GRID) return false;
  settleBoxGrid();
  int n = 0;
  int rows = 0;
  if (!gridCounts(dimXIn, dimZIn, side, n, rows)) return false;
  // The arguments may be this mesh's own fields; read them before storing.
  const double sizeX = dimXIn;
  const double sizeZ = dimZIn;
  const double s = side;
  dimX = sizeX;
  dimZ = sizeZ;
  poligonSide = s;
  numVrtxX = n;
  numVrtxZ = rows;

  const int vertexCount = static_cast<int>(gridVertexCount(n, rows));
  const int faceCount = static_cast<int>(gridFaceCount(n, rows));
  try {
    // Every vertex starts as a new record; the storage is reused when large
    // enough, and each record is written once, already centred.
    vertices.clear();
    vertices.reserve(static_cast<std::uint32_t>(vertexCount));
    numVrtx = vertexCount;

    // The grid's extents, exactly as a scan of the laid-out vertices finds
    // them: x runs from 0 to (n−1)·s on every row (an odd row is closed by
    // its edge vertices), z from row 0 to the last row, and rounding of the
    // products is monotonic, so the last row is the farthest.
    const double extentX = (n - 1) * s;
    const double extentZ = (rows - 1) * s * kRowPitchFactor;
    const double halfX = extentX / 2.0;
    const double halfZ = extentZ / 2.0;
    VertexSw fresh;
    auto place = [&](int idx, double x, double z) {
      fresh.position = {x - halfX, 0.0, z - halfZ};
      fresh.initPos = fresh.position;
      fresh.index = static_cast<unsigned int>(idx);
      vertices.append(fresh);
    };
    int idx = 0;
    for (int r = 0; r < rows; ++r) {
      const double z = r * s * kRowPitchFactor;
      if (r % 2 == 0) {
        for (int k = 0; k < n; ++k) place(idx++, k * s, z);
      } else {
        // Shifted by half a side and closed by one vertex on each straight edge.
        for (int k = 0; k <= n; ++k) place(idx++, k == 0 ? 0.0 : (k == n ? (n - 1) * s : (k - 0.5) * s), z);
      }
    }
    VertexSw* v = vertices.data();

    faces.resize(static_cast<std::uint32_t>(faceCount));
    numFaces = faceCount;
    FaceMeshSw* f = faces.data();
    forEachGridFace(n, rows, [&](int face, int a, int b, int c) {
      FaceMeshSw& t = f[face];
      t.vrtx[0] = v + a;
      t.vrtx[1] = v + b;
      t.vrtx[2] = v + c;
      t.vrtxCount = 3;
      t.faceNormal = {};
      t.faceIndex = face;
    });
  } catch (...) {
    // Allocation failure: leave an empty mesh, never faces into freed vertices.
    numVrtx = 0;
    numFaces = 0;
    vertices.clear();
    faces.clear();
    throw;
  }

  flags.clear(GRID_SIDE_INVALID | GRID_INVALID);
  flags.set(MESH_BUILT);
  return true;
}

int SWMalla::getVrtxIdxFromRectInHexaMesh(const int& i, const int& row) const {
  const int lastColumn = 2 * numVrtxX - 2;
  if (i < 0 || i > lastColumn || row < 0 || row >= numVrtxZ) return -1;
  const int b = gridRowStart(row, numVrtxX);
  if (row % 2 == 0) return i % 2 == 0 ? b + i / 2 : b + (i - 1) / 2;
  if (i % 2 != 0) return b + (i + 1) / 2;
  // The odd row's last vertex sits on the straight edge, one half-side
  // beyond what i/2 would give.
  return i == lastColumn ? b + i / 2 + 1 : b + i / 2;
}

void SWMalla::resetMeshHexaConnectivity() {
  vertexAttributesChanged();
  // A custom mesh's lists come from its faces (`resetMeshCustomConnectivity`),
  // which the host runs; the grid table must not be laid over its vertices.
  if (meshType == MESH_CUSTOM) return;
  const int n = numVrtxX;
  const int rows = numVrtxZ;
  if (meshType != MESH_GRID || !isConsistentGrid(n, rows, numVrtx) || vertices.size() != std::uint32_t(numVrtx)) {
    // No grid built (or a rebuild that failed): nothing to connect.
    connectivity.destroy();
    flags.clear(CONNECTIVITY_INVALID);
    return;
  }

  connectivity.create(this);

  const double s = poligonSide;
  const double h = s * kRowPitchFactor;  // the vertex straight above or below on a straight edge
  VertexSw* v = vertices.data();
  const int lastRow = rows - 1;
  for (int r = 0; r < rows; ++r) {
    const int first = gridRowStart(r, n);
    if (r % 2 != 0) {
      // Odd rows never touch the first or last row (the row count is odd).
      setNeighbours(v, v[first], {{first + 1, s}, {first + n + 1, h}, {first - n, h}});
      for (int k = 1; k < n; ++k) {
        const int idx = first + k;
        setNeighbours(v, v[idx], {{idx - 1, s}, {idx + n, s}, {idx + n + 1, s},
                                  {idx + 1, s}, {idx - n, s}, {idx - n - 1, s}});
      }
      const int idx = first + n;
      setNeighbours(v, v[idx], {{idx - 1, s}, {idx - n - 1, h}, {idx + n, h}});
    } else if (r == 0) {
      setNeighbours(v, v[first], {{first + 1, s}, {first + n + 1, s}, {first + n, h}});
      for (int k = 1; k < n - 1; ++k) {
        const int idx = first + k;
        setNeighbours(v, v[idx], {{idx - 1, s}, {idx + n, s}, {idx + n + 1, s}, {idx + 1, s}});
      }
      const int idx = first + n - 1;
      setNeighbours(v, v[idx], {{idx - 1, s}, {idx + n, s}, {idx + n + 1, h}});
    } else if (r == lastRow) {
      setNeighbours(v, v[first], {{first + 1, s}, {first - n, s}, {first - n - 1, h}});
      for (int k = 1; k < n - 1; ++k) {
        const int idx = first + k;
        setNeighbours(v, v[idx], {{idx - 1, s}, {idx - n - 1, s}, {idx - n, s}, {idx + 1, s}});
      }
      const int idx = first + n - 1;
      setNeighbours(v, v[idx], {{idx - 1, s}, {idx - n - 1, s}, {idx - n, h}});
    } else {
      setNeighbours(v, v[first], {{first + n, h}, {first + n + 1, s}, {first + 1, s},
                                  {first - n, s}, {first - n - 1, h}});
      for (int k = 1; k < n - 1; ++k) {
        const int idx = first + k;
        setNeighbours(v, v[idx], {{idx - 1, s}, {idx + n, s}, {idx + n + 1, s},
                                  {idx + 1, s}, {idx - n, s}, {idx - n - 1, s}});
      }
      const int idx = first + n - 1;
      setNeighbours(v, v[idx], {{idx - 1, s}, {idx + n, s}, {idx + n + 1, h},
                                {idx - n, h}, {idx - n - 1, s}});
    }
  }
  flags.clear(CONNECTIVITY_INVALID);
}
