#include "swcore/mesh/SWMeshFaceGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "swcore/mesh/FaceMeshSw.h"

using vantor::Matrix4;
using vantor::Vector3;

namespace {

// Faces whose box grows by more than this many tolerances (corners sharper
// than about 7°) are visited by every query instead of being listed in cells.
constexpr double kWideGrowthFactor = 16.0;
// So are faces that would be listed in more cells than this.
constexpr std::int64_t kWideCells = 256;
// About two faces per cell, at most 2^22 cells and 4096 a side.
constexpr double kFacesPerCell = 2.0;
constexpr double kMaxCells = 4194304.0;
constexpr int kMaxSide = 4096;

Vector3<double> unit(const Vector3<double>& v) {
  const double length = v.length();
  return length > 0.0 ? v / length : Vector3<double>{};
}

// sin(θ/2) of the corner at `a` between the edges to `b` and `c`:
// half the distance between the two unit edge directions.
double sinHalfAngle(const Vector3<double>& a, const Vector3<double>& b, const Vector3<double>& c) {
  return (unit(b - a) - unit(c - a)).length() * 0.5;
}

float down(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float up(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

int cellOf(double v, double origin, double inverse, int count) {
  const double c = std::floor((v - origin) * inverse);
  if (!(c > 0.0)) return 0;
  return c >= count - 1 ? count - 1 : static_cast<int>(c);
}

}  // namespace

void SWMeshFaceGrid::ensureBuilt(const FaceMeshSw* faces, std::uint32_t count, const Matrix4<double>& toLocal,
                                 double tolerance) {
  if (built.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(buildLock);
  if (built.load(std::memory_order_relaxed)) return;
  build(faces, count, toLocal, tolerance);
  built.store(true, std::memory_order_release);
}

void SWMeshFaceGrid::build(const FaceMeshSw* faces, std::uint32_t count, const Matrix4<double>& toLocal,
                           double tolerance) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  boxes.resize(count);
  wide.clear();
  cellFaces.clear();
  double gx0 = std::numeric_limits<double>::infinity(), gz0 = gx0;
  double gx1 = -gx0, gz1 = -gx0;
  const double wideGrowth = kWideGrowthFactor * tolerance;

  // Pass 1: every face's grown box; slivers go to the wide list.
  for (std::uint32_t f = 0; f < count; ++f) {
    FaceBox& box = boxes[f];
    box = {nan, nan, nan, nan};
    const FaceMeshSw& face = faces[f];
    if (face.vrtx[0] == nullptr || face.vrtx[1] == nullptr || face.vrtx[2] == nullptr) continue;
    const Vector3<double> a = toLocal.transformPoint(face.vrtx[0]->position);
    const Vector3<double> b = toLocal.transformPoint(face.vrtx[1]->position);
    const Vector3<double> c = toLocal.transformPoint(face.vrtx[2]->position);
    const double coords[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    double largest = 0.0;
    bool finite = true;
    for (double v : coords) {
      finite = finite && std::isfinite(v);
      largest = std::max(largest, std::fabs(v));
    }
    if (!finite) continue;
    const double sinHalf = std::min({sinHalfAngle(a, b, c), sinHalfAngle(b, c, a), sinHalfAngle(c, a, b)});
    // The offset triangle's corners lie tolerance / sin(θ/2) out; a little
    // more covers the rounding of the plane and edge arithmetic.
    const double grow = tolerance / sinHalf * (1.0 + 1e-6) + 1e-9 * (1.0 + largest);
    if (!(grow <= wideGrowth)) {
      wide.push_back(static_cast<std::int32_t>(f));
      continue;
    }
    const double bx0 = std::min({a.x, b.x, c.x}) - grow, bx1 = std::max({a.x, b.x, c.x}) + grow;
    const double bz0 = std::min({a.z, b.z, c.z}) - grow, bz1 = std::max({a.z, b.z, c.z}) + grow;
    box = {down(bx0), down(bz0), up(bx1), up(bz1)};
    gx0 = std::min(gx0, static_cast<double>(box.x0));
    gz0 = std::min(gz0, static_cast<double>(box.z0));
    gx1 = std::max(gx1, static_cast<double>(box.x1));
    gz1 = std::max(gz1, static_cast<double>(box.z1));
  }

  // The grid's box covers every listed face's grown box.
  const bool any = gx0 <= gx1 && gz0 <= gz1;
  x0 = any ? gx0 : 0.0;
  z0 = any ? gz0 : 0.0;
  x1 = any ? gx1 : -1.0;
  z1 = any ? gz1 : -1.0;
  const double w = any ? x1 - x0 : 0.0, h = any ? z1 - z0 : 0.0;
  const double target = std::clamp(static_cast<double>(count) / kFacesPerCell, 1.0, kMaxCells);
  double side = std::sqrt(w * h / target);
  if (!(side > 0.0)) side = std::max(w, h) / target;
  nx = any && side > 0.0 ? static_cast<int>(std::clamp(std::ceil(w / side), 1.0, double(kMaxSide))) : 1;
  nz = any && side > 0.0 ? static_cast<int>(std::clamp(std::ceil(h / side), 1.0, double(kMaxSide))) : 1;
  invX = w > 0.0 ? nx / w : 0.0;
  invZ = h > 0.0 ? nz / h : 0.0;

  // Pass 2: count the entries per cell (faces over too many cells go wide);
  // pass 3: list the faces in index order.
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(nz);
  cellStart.assign(cells + 1, 0u);
  for (std::uint32_t f = 0; f < count; ++f) {
    FaceBox& box = boxes[f];
    if (std::isnan(box.x0)) continue;
    const int i0 = cellOf(box.x0, x0, invX, nx), i1 = cellOf(box.x1, x0, invX, nx);
    const int j0 = cellOf(box.z0, z0, invZ, nz), j1 = cellOf(box.z1, z0, invZ, nz);
    if (static_cast<std::int64_t>(i1 - i0 + 1) * (j1 - j0 + 1) > kWideCells) {
      wide.push_back(static_cast<std::int32_t>(f));
      box.x0 = nan;
      continue;
    }
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) ++cellStart[static_cast<std::size_t>(i) * nz + j + 1];
  }
  std::sort(wide.begin(), wide.end());
  for (std::size_t k = 0; k < cells; ++k) cellStart[k + 1] += cellStart[k];
  cellFaces.resize(cellStart[cells]);
  // Fill each cell from its start; `cellStart[k]` walks forward and ends at
  // the next cell's start, so the offsets are shifted back afterwards.
  for (std::uint32_t f = 0; f < count; ++f) {
    const FaceBox& box = boxes[f];
    if (std::isnan(box.x0)) continue;
    const int i0 = cellOf(box.x0, x0, invX, nx), i1 = cellOf(box.x1, x0, invX, nx);
    const int j0 = cellOf(box.z0, z0, invZ, nz), j1 = cellOf(box.z1, z0, invZ, nz);
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) cellFaces[cellStart[static_cast<std::size_t>(i) * nz + j]++] = static_cast<std::int32_t>(f);
  }
  for (std::size_t k = cells; k > 0; --k) cellStart[k] = cellStart[k - 1];
  cellStart[0] = 0;
}

SWMeshFaceGrid::Candidates SWMeshFaceGrid::candidates(double x, double z) const {
  Candidates out;
  out.wide = wide.data();
  out.wideEnd = wide.data() + wide.size();
  if (x >= x0 && x <= x1 && z >= z0 && z <= z1) {
    const std::size_t cell = static_cast<std::size_t>(cellOf(x, x0, invX, nx)) * nz + cellOf(z, z0, invZ, nz);
    out.cell = cellFaces.data() + cellStart[cell];
    out.cellEnd = cellFaces.data() + cellStart[cell + 1];
  }
  return out;
}
