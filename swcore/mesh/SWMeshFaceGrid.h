#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "swcore/common/Export.h"
#include "swcore/common/Matrix4.h"
#include "swcore/common/Vector.h"

struct FaceMeshSw;

/// A uniform grid over the mesh frame's x–z plane that lists, per cell, the
/// faces whose projected triangle, grown by an edge tolerance, may reach into
/// that cell. It answers "which faces can the vertical line through (x, z)
/// cross within `tolerance` of their edges?" with a short candidate list in
/// face index order, so a caller that tests the candidates in turn finds the
/// same first face as a scan over every face.
///
/// Why the growth is not simply `tolerance`: the points of a face's plane
/// within `tolerance` of all three edge lines form the triangle offset
/// outwards, whose corners lie `tolerance` / sin(θ/2) beyond the face's
/// corners (θ the corner's angle). Each face's box is grown by the largest of
/// these (and a little for rounding). Faces whose grown box would be very
/// wide (slivers, or faces covering a large part of the grid) are kept in one
/// list that every query visits.
///
/// The grid is built from the vertices' current positions on the first query
/// after `invalidate` (the mesh invalidates it whenever its box grid is
/// rebuilt, that is whenever the vertices have moved). Queries may run from
/// several threads at once: the first one builds under a lock, the others
/// wait for it; once built, a query takes no lock and allocates nothing.
/// A copy starts empty and unbuilt.
class SWCORE_API SWMeshFaceGrid {
 public:
  SWMeshFaceGrid() = default;
  SWMeshFaceGrid(const SWMeshFaceGrid&) {}
  SWMeshFaceGrid& operator=(const SWMeshFaceGrid&) {
    invalidate();
    return *this;
  }

  /// Marks the grid stale; the next `ensureBuilt` rebuilds it.
  void invalidate() { built.store(false, std::memory_order_release); }
  bool isBuilt() const { return built.load(std::memory_order_acquire); }

  /// Builds the grid if it is stale: faces 0 … count−1 of `faces`, corners
  /// taken to the mesh frame by `toLocal`. Faces with a missing corner or a
  /// non-finite corner are left out (no vertical line crosses them).
  void ensureBuilt(const FaceMeshSw* faces, std::uint32_t count, const vantor::Matrix4<double>& toLocal,
                   double tolerance);

  /// The two ascending candidate lists for the mesh-frame point (x, z): the
  /// faces of its cell (empty outside the grid) and the faces every query visits.
  struct Candidates {
    const std::int32_t* cell = nullptr;
    const std::int32_t* cellEnd = nullptr;
    const std::int32_t* wide = nullptr;
    const std::int32_t* wideEnd = nullptr;
  };
  Candidates candidates(double x, double z) const;

  // Sizes, for tests and benchmarks.
  int columns() const { return nx; }
  int rows() const { return nz; }
  std::size_t listedEntries() const { return cellFaces.size(); }
  std::size_t wideFaces() const { return wide.size(); }

 private:
  void build(const FaceMeshSw* faces, std::uint32_t count, const vantor::Matrix4<double>& toLocal, double tolerance);

  std::atomic<bool> built{false};
  std::mutex buildLock;
  double x0 = 0.0, z0 = 0.0, x1 = -1.0, z1 = -1.0;  // the grid's box (empty until built)
  double invX = 0.0, invZ = 0.0;                  // cells per unit length
  int nx = 0, nz = 0;
  std::vector<std::uint32_t> cellStart;  // nx·nz + 1 offsets into cellFaces (cell = i·nz + j)
  std::vector<std::int32_t> cellFaces;
  std::vector<std::int32_t> wide;
  // Per face during a build: its grown x–z box, rounded outwards to float
  // (x0 NaN for a face that is left out or listed as wide).
  struct FaceBox {
    float x0, z0, x1, z1;
  };
  std::vector<FaceBox> boxes;
};
