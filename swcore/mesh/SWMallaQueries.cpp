#include <cmath>
#include <cstdint>

#include "swcore/host/CrossCheck.h"
#include "swcore/mesh/HexaGridFaces.h"
#include "swcore/mesh/SWMalla.h"

// Point location: which vertex or triangle lies nearest to, under or around a
// point. The regular grid answers by arithmetic on its rows and half-side
// columns; a custom mesh searches its box grid. Every lookup only reads.

using vantor::Array;
using vantor::Box3;
using vantor::Matrix4;
using vantor::Vector2;
using vantor::Vector3;
using vantor::mesh_detail::kRowPitchFactor;

namespace {

// Half a metre in the mesh frame: the window of the exact grid search.
constexpr double kExactSearchHalfWidth = 0.5;
// Custom meshes look for the nearest vertex within this distance on every axis.
constexpr double kCustomSearchHalfWidth = 1.0;
// A crossing point counts as inside a face up to this far outside an edge.
constexpr double kEdgeTolerance = 0.001;
// The vertical segment of `getFaceForProyPnt` runs from +100 to −100 m.
constexpr double kProjectionHeight = 100.0;
// Faces whose corner-order normal is shorter than this are degenerate.
constexpr double kDegenerateLength = 1e-28;

// Half away from zero, as an int; false when the value is NaN or too large
// for the grid's arithmetic (no grid has 2^30 columns).
bool roundHalfAway(double value, int& out) {
  if (!(std::fabs(value) < 1073741824.0)) return false;
  out = static_cast<int>(value >= 0.0 ? value + 0.5 : value - 0.5);
  return true;
}

int clampTo(int value, int lo, int hi) { return value < lo ? lo : (value > hi ? hi : value); }

Box3<float> windowAround(const Vector3<double>& centre, double halfWidthY, double halfWidth) {
  Box3<float> window;
  window.min = {static_cast<float>(centre.x - halfWidth), static_cast<float>(centre.y - halfWidthY),
                static_cast<float>(centre.z - halfWidth)};
  window.max = {static_cast<float>(centre.x + halfWidth), static_cast<float>(centre.y + halfWidthY),
                static_cast<float>(centre.z + halfWidth)};
  return window;
}

Vector3<double> unit(const Vector3<double>& v) {
  const double length = v.length();
  return length > 0.0 ? v / length : Vector3<double>{};
}

// The three planes through a triangle's edges that stand perpendicular to
// its plane, each with its unit normal pointing away from the triangle: a
// point is over the triangle (inside its prism) when every signed distance
// is ≤ 0. Built from the corners alone, so the corner order does not matter.
struct EdgePlanes {
  Vector3<double> corner[3];
  Vector3<double> normal[3];
  Vector3<double> faceNormal;  // unit, along (Q1 − Q0) × (Q2 − Q0)
  bool sound = false;

  EdgePlanes(const Vector3<double>& q0, const Vector3<double>& q1, const Vector3<double>& q2) {
    corner[0] = q0;
    corner[1] = q1;
    corner[2] = q2;
    const Vector3<double> n = (q1 - q0).cross(q2 - q0);
    const double length = n.length();
    if (!(length > kDegenerateLength)) return;
    faceNormal = n / length;
    for (int k = 0; k < 3; ++k) {
      const Vector3<double>& a = corner[k];
      const Vector3<double>& b = corner[(k + 1) % 3];
      Vector3<double> m = unit(b - a).cross(faceNormal);
      // Outward: the opposite corner lies on the inner side.
      if (m.dot(corner[(k + 2) % 3] - a) > 0.0) m = -m;
      normal[k] = m;
    }
    sound = true;
  }

  double distance(int k, const Vector3<double>& p) const { return normal[k].dot(p - corner[k]); }
};

// Squared distance from `p` to the segment a–b, the projection clamped to its ends.
double segmentDistance2(const Vector3<double>& p, const Vector3<double>& a, const Vector3<double>& b) {
  const Vector3<double> ab = b - a;
  const double length2 = ab.lengthSquared();
  double t = length2 > 0.0 ? (p - a).dot(ab) / length2 : 0.0;
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  return (p - (a + ab * t)).lengthSquared();
}

bool hasCorners(const FaceMeshSw& f) {
  return f.vrtx[0] != nullptr && f.vrtx[1] != nullptr && f.vrtx[2] != nullptr;
}

}  // namespace

// --- Nearest vertex ------------------------------------------------------------------

int SWMalla::GetNearestPointInitPos(const Vector3<double>& p) const {
  if (meshType == MESH_GRID) {
    if (numVrtx < 1 || vertices.size() == 0) return -1;
    const double s = poligonSide;
    const double columnFactor = 1.0 / (scale.x * s * scale.x);
    const double rowFactor = 1.0 / (s * kRowPitchFactor * scale.z * scale.z);
    const Vector3<double>& origin = vertices[0].initPos;
    const double u = (p.x - origin.x) * columnFactor;
    const double w = (p.z - origin.z) * rowFactor;
    int k = 0;
    int r = 0;
    if (!roundHalfAway(u, k) || !roundHalfAway(w, r)) return -1;
    if (k < 0 || k > numVrtxX - 1 || r < 0 || r > numVrtxZ - 1) return -1;
    // An odd row is shifted by half a side: a column value past the integer
    // column belongs to the next vertex of that row.
    const int column = (r % 2 != 0 && u > k) ? k + 1 : k;
    const int index = column + r * numVrtxX + r / 2;
    return index < numVrtx ? index : -1;
  }
  if (meshType == MESH_CUSTOM) {
    // A rest-frame point is compared with the current positions of the cells.
    const Box3<float> window = windowAround({p.x, 0.0, p.z}, kCustomSearchHalfWidth, kCustomSearchHalfWidth);
    const VertexSw* v = boxGrid().getNearestVertex(Vector3<float>(p), window);
    return v == nullptr ? -1 : static_cast<int>(v - vertices.data());
  }
  return -1;
}

int SWMalla::GetNearestPointInitPos(const Vector3<float>& p) const {
  return GetNearestPointInitPos(Vector3<double>(p));
}

int SWMalla::GetNearestPoint(const Vector3<double>& p) const {
  if (meshType == MESH_GRID) {
    if (numVrtx < 1 || vertices.size() == 0) return -1;
    const Matrix4<double> toLocal = xform.inverse();
    const Vector3<double> d = toLocal.transformVector(p - vertices[0].position);
    const double s = poligonSide;
    const double u = d.x * (1.0 / (scale.x * s * scale.x));
    const double w = d.z * (1.0 / (s * kRowPitchFactor * scale.z * scale.z));
    int k = 0;
    int r = 0;
    if (!roundHalfAway(u, k) || !roundHalfAway(w, r)) return -1;
    if (k < 0 || k > numVrtxX - 1 || r < 0 || r > numVrtxZ - 1) return -1;
    const int column = (r % 2 != 0 && u > k) ? k + 1 : k;
    const int index = column + r * numVrtxX + r / 2;
    return index < numVrtx ? index : -1;
  }
  if (meshType == MESH_CUSTOM) {
    // The point under (or over) p on the mesh's rest plane, carried back to
    // the scene: the search window is centred there.
    const Matrix4<double> toLocal = xform.inverse();
    const Vector3<float> q(toLocal.transformPoint(p));
    const Vector3<double> foot = xform.transformPoint({static_cast<double>(q.x), 0.0, static_cast<double>(q.z)});
    const Box3<float> window = windowAround(foot, kCustomSearchHalfWidth, kCustomSearchHalfWidth);
    const VertexSw* v = boxGrid().getNearestVertex(Vector3<float>(p), window);
    return v == nullptr ? -1 : static_cast<int>(v - vertices.data());
  }
  return -1;
}

int SWMalla::GetNearestPoint(const Vector3<float>& p) const { return GetNearestPoint(Vector3<double>(p)); }

namespace {

// Half-side column and row ranges [i0, i1) × [r0, r1) of the grid within
// `halfWidth` of the mesh-frame point (x, z); false when the window misses
// the rest box.
struct GridWindow {
  int i0 = 0, i1 = 0, r0 = 0, r1 = 0;
};

bool gridWindow(const SWMalla& mesh, double x, double z, double halfWidth, GridWindow& out) {
  const Box3<double>& box = mesh.initLocBBox;
  double xmin = x - halfWidth, xmax = x + halfWidth;
  double zmin = z - halfWidth, zmax = z + halfWidth;
  if (xmin < box.min.x) xmin = box.min.x;
  if (xmax > box.max.x) xmax = box.max.x;
  if (zmin < box.min.z) zmin = box.min.z;
  if (zmax > box.max.z) zmax = box.max.z;
  if (!(xmin <= xmax) || !(zmin <= zmax)) return false;
  const double s = mesh.poligonSide;
  const float halfColumnFactor = static_cast<float>(1.0 / (mesh.scale.x * mesh.scale.x * (s * 0.5)));
  const double rowFactor = 1.0 / (s * kRowPitchFactor * mesh.scale.z * mesh.scale.z);
  const int lastColumn = 2 * mesh.numVrtxX - 2;
  const int lastRow = mesh.numVrtxZ - 1;
  int a = 0, b = 0, c = 0, d = 0;
  if (!roundHalfAway((xmin - box.min.x) * halfColumnFactor, a) ||
      !roundHalfAway((xmax - box.min.x) * halfColumnFactor, b) || !roundHalfAway((zmin - box.min.z) * rowFactor, c) ||
      !roundHalfAway((zmax - box.min.z) * rowFactor, d))
    return false;
  out.i0 = clampTo(a, 0, lastColumn);
  out.i1 = clampTo(b, 0, lastColumn) + 1;
  out.r0 = clampTo(c, 0, lastRow);
  out.r1 = clampTo(d, 0, lastRow) + 1;
  return out.i0 < out.i1;
}

}  // namespace

int SWMalla::GetNearestPoint2(const Vector3<double>& p) const {
  if (meshType == MESH_CUSTOM) return GetNearestPoint(p);
  if (meshType != MESH_GRID || numVrtx < 1 || numVrtxX < 1 || numVrtxZ < 1) return -1;
  const Vector3<double> q = xform.inverse().transformPoint(p);
  GridWindow window;
  if (!gridWindow(*this, q.x, q.z, kExactSearchHalfWidth, window)) return -1;
  int best = -1;
  double bestDist2 = 0.0;
  for (int i = window.i0; i < window.i1; ++i)
    for (int r = window.r0; r < window.r1; ++r) {
      const int v = getVrtxIdxFromRectInHexaMesh(i, r);
      if (v < 0 || v >= numVrtx) continue;
      const double d2 = (vertices[static_cast<std::uint32_t>(v)].position - p).lengthSquared();
      if (best < 0 || d2 < bestDist2) {
        best = v;
        bestDist2 = d2;
      }
    }
  return best;
}

int SWMalla::GetNearestPoint2(const Vector3<float>& p) const { return GetNearestPoint2(Vector3<double>(p)); }

void SWMalla::GetIndicesAroundPoint(const Vector3<double>& p, float radius, Array<int>& out) const {
  if (meshType != MESH_GRID || numVrtx < 1 || numVrtxX < 1 || numVrtxZ < 1) return;
  const Vector3<double> q = xform.inverse().transformPoint(p);
  GridWindow window;
  if (!gridWindow(*this, q.x, q.z, static_cast<double>(radius), window)) return;
  for (int i = window.i0; i < window.i1; ++i)
    for (int r = window.r0; r < window.r1; ++r) {
      const int v = getVrtxIdxFromRectInHexaMesh(i, r);
      if (v >= 0 && v < numVrtx) out.append(v);
    }
}

// --- Faces ---------------------------------------------------------------------------

void SWMalla::getAdjoiningFacesToVertex(int v, std::vector<const FaceMeshSw*>& out) const {
  if (v < 0) return;
  vantor::Tuple6<unsigned int> row;
  const unsigned int count = connectivity.getFacesSharingVertex(static_cast<unsigned int>(v), row);
  if (count == 0 || count == 0xFFFFFFFFu) return;
  for (unsigned int n = 0; n < count && n < 6; ++n) {
    // The table is the mesh's own, but a face it names must still exist.
    if (row[n] < faces.size() && static_cast<long long>(row[n]) < numFaces) out.push_back(&faces[row[n]]);
  }
}

void SWMalla::getAdjoiningFacesToFace(int f, std::vector<const FaceMeshSw*>& out) const {
  if (f < 0 || f >= numFaces || static_cast<std::uint32_t>(f) >= faces.size()) return;
  const FaceMeshSw& face = faces[static_cast<std::uint32_t>(f)];
  if (!hasCorners(face)) return;
  const int mine[3] = {static_cast<int>(face.vrtx[0]->index), static_cast<int>(face.vrtx[1]->index),
                       static_cast<int>(face.vrtx[2]->index)};
  const std::uint32_t count = faces.size() < static_cast<std::uint32_t>(numFaces) ? faces.size()
                                                                                 : static_cast<std::uint32_t>(numFaces);
  for (std::uint32_t g = 0; g < count && out.size() < 3; ++g) {
    if (g == static_cast<std::uint32_t>(f)) continue;
    const FaceMeshSw& other = faces[g];
    if (!hasCorners(other)) continue;
    const int theirs[3] = {static_cast<int>(other.vrtx[0]->index), static_cast<int>(other.vrtx[1]->index),
                           static_cast<int>(other.vrtx[2]->index)};
    int edgeMine = 0;
    int edgeTheirs = 0;
    if (vantor::CrossCheck(mine, theirs, edgeMine, edgeTheirs)) out.push_back(&other);
  }
}

namespace {

// The faces around vertex v (at most six), as `getAdjoiningFacesToVertex`
// lists them, without a heap list; the corners' positions are requested
// from memory together before any is read.
struct FacesAround {
  const FaceMeshSw* face[6];
  unsigned int count = 0;
  const FaceMeshSw* const* begin() const { return face; }
  const FaceMeshSw* const* end() const { return face + count; }
};

FacesAround facesAround(const SWMalla& mesh, int v) {
  FacesAround out;
  if (v < 0) return out;
  vantor::Tuple6<unsigned int> row;
  const unsigned int count = mesh.connectivity.getFacesSharingVertex(static_cast<unsigned int>(v), row);
  if (count == 0 || count == 0xFFFFFFFFu) return out;
  for (unsigned int n = 0; n < count && n < 6; ++n)
    if (row[n] < mesh.faces.size() && static_cast<long long>(row[n]) < mesh.numFaces)
      out.face[out.count++] = &mesh.faces[row[n]];
  for (const FaceMeshSw* f : out)
    for (const auto* corner : f->vrtx)
      if (corner != nullptr) __builtin_prefetch(&corner->position);
  return out;
}

}  // namespace

bool SWMalla::getFaceContainingPoint(const Vector3<double>& p, FaceMeshSw& out) const {
  const int v = GetNearestPoint(p);
  if (v < 0) return false;
  const FacesAround around = facesAround(*this, v);
  for (const FaceMeshSw* f : around) {
    if (!hasCorners(*f)) continue;
    const EdgePlanes planes(f->vrtx[0]->position, f->vrtx[1]->position, f->vrtx[2]->position);
    if (!planes.sound) continue;
    if (planes.distance(0, p) <= 0.0 && planes.distance(1, p) <= 0.0 && planes.distance(2, p) <= 0.0) {
      out = *f;
      return true;
    }
  }
  // Over no face: the face with the edge nearest to p.
  const FaceMeshSw* nearest = nullptr;
  double nearestDist2 = 0.0;
  for (const FaceMeshSw* f : around) {
    if (!hasCorners(*f)) continue;
    for (int k = 0; k < 3; ++k) {
      const double d2 = segmentDistance2(p, f->vrtx[k]->position, f->vrtx[(k + 1) % 3]->position);
      if (nearest == nullptr || d2 < nearestDist2) {
        nearest = f;
        nearestDist2 = d2;
      }
    }
  }
  // A vertex without faces has no face to offer: that is no answer.
  if (nearest == nullptr) return false;
  out = *nearest;
  return true;
}

bool SWMalla::getClosestFaceContainingPoint(const Vector3<double>& p, const FaceMeshSw& exclude,
                                            FaceMeshSw& out) const {
  const int v = GetNearestPoint(p);
  if (v < 0) return false;
  std::vector<const FaceMeshSw*> around;
  around.reserve(6);
  getAdjoiningFacesToVertex(v, around);
  // The excluded face is the first of the same number and corners (custom
  // faces are not numbered, so the number alone would name them all).
  for (auto it = around.begin(); it != around.end(); ++it) {
    const FaceMeshSw& f = **it;
    if (f.faceIndex == exclude.faceIndex && f.vrtx[0] == exclude.vrtx[0] && f.vrtx[1] == exclude.vrtx[1] &&
        f.vrtx[2] == exclude.vrtx[2]) {
      around.erase(it);
      break;
    }
  }
  // The inner side of each edge is judged with the face normal. A custom
  // mesh winds its corners the other way and negates its normals to match,
  // so its normal is turned back for this test.
  const double orientation = meshType == MESH_CUSTOM ? -1.0 : 1.0;
  for (const FaceMeshSw* f : around) {
    if (!hasCorners(*f)) continue;
    const Vector3<double> n = f->faceNormal * orientation;
    const Vector3<double>& q0 = f->vrtx[0]->position;
    const Vector3<double>& q1 = f->vrtx[1]->position;
    const Vector3<double>& q2 = f->vrtx[2]->position;
    const float e0 = static_cast<float>((p - q0).cross(q1 - q0).dot(n));
    const float e1 = static_cast<float>((p - q1).cross(q2 - q1).dot(n));
    const float e2 = static_cast<float>((p - q2).cross(q0 - q2).dot(n));
    if (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) {
      out = *f;
      return true;
    }
  }
  return false;
}

namespace {

// Whether the vertical segment from `top` to `bottom` (mesh frame) crosses
// face f's plane with the crossing within the edge tolerance of all three edges.
bool crossedFromAbove(const FaceMeshSw& f, const Matrix4<double>& toLocal, const Vector3<double>& top,
                      const Vector3<double>& bottom) {
  if (!hasCorners(f)) return false;
  const EdgePlanes planes(toLocal.transformPoint(f.vrtx[0]->position), toLocal.transformPoint(f.vrtx[1]->position),
                          toLocal.transformPoint(f.vrtx[2]->position));
  if (!planes.sound) return false;
  const double above = planes.faceNormal.dot(top - planes.corner[0]);
  const double below = planes.faceNormal.dot(bottom - planes.corner[0]);
  if (!((above > 0.0 && below < 0.0) || (above < 0.0 && below > 0.0))) return false;
  const Vector3<double> crossing = top + (bottom - top) * (above / (above - below));
  return planes.distance(0, crossing) < kEdgeTolerance && planes.distance(1, crossing) < kEdgeTolerance &&
         planes.distance(2, crossing) < kEdgeTolerance;
}

}  // namespace

std::uint32_t SWMalla::faceCount() const {
  return faces.size() < static_cast<std::uint32_t>(numFaces < 0 ? 0 : numFaces) ? faces.size()
                                                                              : static_cast<std::uint32_t>(numFaces);
}

bool SWMalla::getFaceForProyPntScan(const Vector3<double>& p, FaceMeshSw& out) const {
  if (GetNearestPoint(p) < 0) return false;
  const Matrix4<double> toLocal = xform.inverse();
  const Vector3<double> q = toLocal.transformPoint(p);
  const Vector3<double> top{q.x, kProjectionHeight, q.z};
  const Vector3<double> bottom{q.x, -kProjectionHeight, q.z};
  const std::uint32_t count = faceCount();
  for (std::uint32_t g = 0; g < count; ++g) {
    if (crossedFromAbove(faces[g], toLocal, top, bottom)) {
      out = faces[g];
      return true;
    }
  }
  return false;
}

bool SWMalla::getFaceForProyPnt(const Vector3<double>& p, FaceMeshSw& out) const {
  // The face grid follows the vertices from one box-grid rebuild to the
  // next; while the box grid is stale the vertices may have moved, so the
  // faces are scanned.
  if (flags.test(VOXELS_INVALID)) return getFaceForProyPntScan(p, out);
  if (GetNearestPoint(p) < 0) return false;
  const Matrix4<double> toLocal = xform.inverse();
  const std::uint32_t count = faceCount();
  faceGrid.ensureBuilt(faces.data(), count, toLocal, kEdgeTolerance);
  const Vector3<double> q = toLocal.transformPoint(p);
  const Vector3<double> top{q.x, kProjectionHeight, q.z};
  const Vector3<double> bottom{q.x, -kProjectionHeight, q.z};
  // The cell's faces and the wide faces, merged in index order: the first
  // crossed is the one the scan finds.
  const SWMeshFaceGrid::Candidates c = faceGrid.candidates(q.x, q.z);
  const std::int32_t* a = c.cell;
  const std::int32_t* b = c.wide;
  while (a != c.cellEnd || b != c.wideEnd) {
    const std::int32_t g = (b == c.wideEnd || (a != c.cellEnd && *a < *b)) ? *a++ : *b++;
    if (static_cast<std::uint32_t>(g) >= count) continue;
    if (crossedFromAbove(faces[static_cast<std::uint32_t>(g)], toLocal, top, bottom)) {
      out = faces[static_cast<std::uint32_t>(g)];
      return true;
    }
  }
  return false;
}

bool SWMalla::glb3DimProyToUV2Dim(const Vector3<double>& p, Vector2<double>& uv) const {
  FaceMeshSw f;
  if (!getFaceForProyPnt(p, f)) return false;
  const Matrix4<double> toLocal = xform.inverse();
  const Vector3<float> point(toLocal.transformPoint(p));
  const Vector3<float> q0(toLocal.transformPoint(f.vrtx[0]->position));
  const Vector3<float> q1(toLocal.transformPoint(f.vrtx[1]->position));
  const Vector3<float> q2(toLocal.transformPoint(f.vrtx[2]->position));
  // Edge functions in the x–z plane, each twice the area of the triangle the
  // point makes with one edge: the barycentric weights of the opposite corners.
  // A custom mesh's corners run the other way round (see the face normals).
  const float orientation = meshType == MESH_CUSTOM ? -1.0f : 1.0f;
  auto edge = [&](const Vector3<float>& a, const Vector3<float>& b) {
    const float e = orientation * ((b.x - a.x) * (point.z - a.z) - (point.x - a.x) * (b.z - a.z));
    return e > 0.0f ? e : 0.0f;
  };
  const float e0 = edge(q1, q2);
  const float e2 = edge(q0, q1);
  const float e1 = edge(q2, q0);
  const float sum = e0 + e1 + e2;
  const float w1 = e1 / sum;
  const float w2 = e2 / sum;
  if (!(w1 >= 0.0f && w1 <= 1.0f) || !(w2 >= 0.0f && w2 <= 1.0f)) return false;
  const Vector3<float>& t0 = f.vrtx[0]->uvw;
  const Vector3<float>& t1 = f.vrtx[1]->uvw;
  const Vector3<float>& t2 = f.vrtx[2]->uvw;
  uv.x = t0.x + (t1.x - t0.x) * w1 + (t2.x - t0.x) * w2;
  uv.y = t0.z + (t1.z - t0.z) * w1 + (t2.z - t0.z) * w2;
  return true;
}

// --- Depth -----------------------------------------------------------------------------

void SWMalla::CalculateDepthAndIndex(const Vector3<double>& p, double& depth, int& index) const {
  if (numVrtx < 1) return;
  const int nearest = GetNearestPoint(p);
  FaceMeshSw face;
  if (nearest >= 0 && getFaceContainingPoint(p, face)) {
    const Vector3<double>& p0 = face.vrtx[0]->position;
    const Vector3<double>& p1 = face.vrtx[1]->position;
    const Vector3<double>& p2 = face.vrtx[2]->position;
    // (P1 − P0) × (P2 − P1) points against the face normal of a grid face;
    // a custom mesh negates its face normals, and this normal with them, so
    // the depth is measured the same way on both kinds of mesh.
    Vector3<double> n = unit(unit(p1 - p0).cross(unit(p2 - p1)));
    if (meshType == MESH_CUSTOM) n = -n;
    if (n.lengthSquared() > 0.0) {
      depth = n.dot(p) - n.dot(p0);
      index = nearest;
      return;
    }
  }
  depth = 0.0;
  index = -1;
}

bool SWMalla::isPointBelowSurface(const Vector3<double>& p) const {
  double depth = 0.0;
  int index = -1;
  CalculateDepthAndIndex(p, depth, index);
  return depth > 0.0;
}

// --- Box grid --------------------------------------------------------------------------

namespace {

// The box the grid is laid over: `bbox` grown by a tenth of its diagonal on
// every side. False when it has no extent (every vertex at one point, or
// none): the cells then stay as they are.
bool gridBox(const Box3<double>& bbox, Box3<float>& cellBox) {
  const Vector3<double> diagonal = bbox.max - bbox.min;
  const double grow = 0.1 * diagonal.length();
  Box3<double> grown = bbox;
  grown.min -= Vector3<double>{grow, grow, grow};
  grown.max += Vector3<double>{grow, grow, grow};
  const Vector3<double> extent = grown.max - grown.min;
  if (extent.x == 0.0 && extent.y == 0.0 && extent.z == 0.0) return false;
  cellBox.min = Vector3<float>(grown.min);
  cellBox.max = Vector3<float>(grown.max);
  return true;
}

}  // namespace

void SWMalla::layBoxGrid(const Box3<float>& cellBox, bool keepCells) const {
  if (!keepCells) {
    vrtxBoxes.reset(cellBox, 1000, true, 0);
    vrtxBoxes.clearCells();
  }
  vrtxBoxes.rasterize(vertices, numVrtx);
}

void SWMalla::resetVoxelization() {
  if (!flags.test(VOXELS_INVALID)) return;
  Box3<float> cellBox;
  const bool keepCells = !gridBox(bbox, cellBox);
  {
    const std::lock_guard<std::mutex> hold(boxGridLock);
    layBoxGrid(cellBox, keepCells);
    boxGridPending.store(false, std::memory_order_release);
  }
  // The vertices have moved: the face grid is laid anew on its next query.
  faceGrid.invalidate();
  flags.clear(VOXELS_INVALID);
}

void SWMalla::deferVoxelization() {
  if (!flags.test(VOXELS_INVALID)) return;
  {
    const std::lock_guard<std::mutex> hold(boxGridLock);
    pendingKeepsCells = !gridBox(bbox, pendingCellBox);
    boxGridPending.store(true, std::memory_order_release);
  }
  faceGrid.invalidate();
  flags.clear(VOXELS_INVALID);
}

const SWMeshBox3BoxesInfo<float>& SWMalla::boxGrid() const {
  if (boxGridPending.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> hold(boxGridLock);
    if (boxGridPending.load(std::memory_order_relaxed)) {
      layBoxGrid(pendingCellBox, pendingKeepsCells);
      boxGridPending.store(false, std::memory_order_release);
    }
  }
  return vrtxBoxes;
}
