// The floating line: where the water cuts the body's faces, split into
// pieces about one surface polygon long, and the inside-contour test.

#include <cfloat>
#include <climits>
#include <cmath>

#include "swcore/bodies/SwBody.h"
#include "swcore/bodies/SwBodyEdges.h"
#include "swcore/bodies/SwBodyWater.h"

using vantor::bodies::edgeCrossing;
using vantor::bodies::WaterView;
using vantor::drovic::Face;
using vantor::drovic::Vertex;

// Velocity of point m of the given face: with `from` equal to 1 the rigid motion of the body,
// otherwise the face's three vertex velocities blended by the barycentric weights of m, so a
// floating-line segment moves with the body part it lies on.
void SwBody::pointVelocity(const Face& face, const float m[3], float out[3]) const {
  if (from == 1) {
    // Rigid motion: vcg + r × w, single precision.
    const float r[3] = {m[0] - cg.x, m[1] - cg.y, m[2] - cg.z};
    const float wf[3] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    out[0] = static_cast<float>(vcg[0]) + r[1] * wf[2] - r[2] * wf[1];
    out[1] = static_cast<float>(vcg[1]) + r[2] * wf[0] - r[0] * wf[2];
    out[2] = static_cast<float>(vcg[2]) + r[0] * wf[1] - r[1] * wf[0];
    return;
  }
  // Barycentric coordinates of m, solved by Cramer's rule in the two axes
  // left after dropping the one along which the face normal is largest.
  const float* A = face.vrtx[0]->position;
  const float* B = face.vrtx[1]->position;
  const float* C = face.vrtx[2]->position;
  const float nx = std::fabs(face.normal[0]);
  const float ny = std::fabs(face.normal[1]);
  const float nz = std::fabs(face.normal[2]);
  // Dropping the dominant normal axis keeps the projected triangle as large as possible; ties go
  // to the lower axis. For a normal along y, drop is 1 and the solve runs in x (i = 0) and z (j =
  // 2).
  const int drop = (nx >= ny && nx >= nz) ? 0 : (ny >= nz ? 1 : 2);
  const int i = drop == 0 ? 1 : 0;
  const int j = drop == 2 ? 1 : 2;
  const float e1i = B[i] - A[i], e1j = B[j] - A[j];
  const float e2i = C[i] - A[i], e2j = C[j] - A[j];
  const float di = m[i] - A[i], dj = m[j] - A[j];
  const float det = e1i * e2j - e2i * e1j;
  float b1 = 0.0f;
  float b2 = 0.0f;
  // A degenerate projection (det 0) leaves b1 = b2 = 0, so the result is simply the velocity of
  // corner A.
  if (det != 0.0f) {
    b1 = (di * e2j - e2i * dj) / det;
    b2 = (e1i * dj - di * e1j) / det;
  }
  // Example: A (0,0,0), B (1,0,0), C (0,0,1), m (0.25,0,0.5) in x and z give det 1, b1 0.25, b2
  // 0.5, b0 0.25.
  const float b0 = 1.0f - b1 - b2;
  for (int k = 0; k < 3; ++k)
    out[k] = b0 * face.vrtx[0]->velocity[k] + b1 * face.vrtx[1]->velocity[k] + b2 * face.vrtx[2]->velocity[k];
}

void SwBody::CalculateFloatingLine(const float& s) {
  // Refreshes the vertex depths first; this only does work while `FLAG_SUNKEN_PENDING` is set, so
  // the line is built from current depths.
  CalculateSunkenFaces(SF_CUT);
  floatingLine(s, false);
  flags.clear(FLAG_FLOATLINE_PENDING);
}

// Uses the depths left by the last sunken pass, does not advance positions and does not touch the
// flags.
void SwBody::CalculateFloatingLine2() { floatingLine(0.0f, true); }

// Rebuilds `floatLine` or `floatLine2` from the face depths, one segment for each face the water
// cuts, then splits the long segments. The line is cleared first, so refused buffers or a missing
// surface leave it empty.
void SwBody::floatingLine(float s, bool second) {
  vantor::Array<Segmento>& line = second ? floatLine2 : floatLine;
  line.clear();
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  WaterView water(surface);
  if (!water.valid()) return;
  // The second line looks up vertices with `nearest2`, the first with `nearest`; a negative index
  // means no usable surface vertex.
  auto nearest = [&](const float p[3]) { return water.checked(second ? water.nearest2(p) : water.nearest(p)); };

  for (int f = 0; f < geometry.numFaces; ++f) {
    const Face& face = geometry.faces[f];
    const Vertex& A = *face.vrtx[0];
    const Vertex& B = *face.vrtx[1];
    const Vertex& C = *face.vrtx[2];
    // n counts the corners at or below the water (depth ≥ 0). With 0 or 3 such corners the face is
    // not cut.
    const int n = (A.depth >= 0.0) + (B.depth >= 0.0) + (C.depth >= 0.0);
    Vertex p1;
    Vertex p2;
    // One wet corner: both crossings run from it to the two dry corners. The corner order keeps
    // every segment running the same way round the body, which the inside test depends on.
    if (n == 1) {
      if (A.depth > 0.0) {
        p1 = edgeCrossing(A, B, s);
        p2 = edgeCrossing(A, C, s);
      } else if (B.depth > 0.0) {
        p1 = edgeCrossing(B, C, s);
        p2 = edgeCrossing(B, A, s);
      } else if (C.depth > 0.0) {
        p1 = edgeCrossing(C, A, s);
        p2 = edgeCrossing(C, B, s);
      } else {
        continue;  // the only non-negative depth is exactly 0: a touch, no cut
      }
    } else if (n == 2) {
      // One dry corner: both crossings run from the wet corners to it, in the order that keeps the
      // same direction as the one-wet case.
      if (A.depth < 0.0) {
        p1 = edgeCrossing(C, A, s);
        p2 = edgeCrossing(B, A, s);
      } else if (B.depth < 0.0) {
        p1 = edgeCrossing(A, B, s);
        p2 = edgeCrossing(C, B, s);
      } else {
        p1 = edgeCrossing(B, C, s);
        p2 = edgeCrossing(A, C, s);
      }
    } else {
      continue;
    }
    const int i1 = nearest(p1.position);
    // A segment with either end away from the surface is dropped. Its p1 vertex becomes the
    // segment's `surfaceVertex`.
    if (i1 < 0 || nearest(p2.position) < 0) continue;
    Segmento seg;
    for (int k = 0; k < 3; ++k) {
      seg.p1[k] = p1.position[k];
      seg.p2[k] = p2.position[k];
    }
    const float middle[3] = {(seg.p1[0] + seg.p2[0]) * 0.5f, (seg.p1[1] + seg.p2[1]) * 0.5f,
                             (seg.p1[2] + seg.p2[2]) * 0.5f};
    // Segment velocity is taken at its midpoint on the body face.
    pointVelocity(face, middle, seg.velocity);
    seg.surfaceVertex = i1;
    seg.face = f;
    line.append(seg);
  }

  // Without a surface mesh there is no polygon side to split by, so the whole segments stay.
  if (!water.hasMesh()) return;
  // A copy is needed because `line` is emptied and refilled from it.
  const vantor::Array<Segmento> whole(line);
  line.clear();
  vantor::Array<Segmento> pieces;
  for (const Segmento& seg : whole) {
    divideSegment(seg, pieces, second, geometry);
    // No pieces (the segment is not longer than one side, would need too many pieces, or has no
    // piece with both ends on the surface): the segment is kept whole.
    if (pieces.empty()) {
      line.append(seg);
      continue;
    }
    // Capacity grows at least geometrically, so that appending many pieces does not reallocate
    // once per piece.
    const std::uint32_t needed = line.size() + pieces.size();
    if (needed > line.capacity()) {
      const std::uint32_t grown = vantor::growCapacity(line.capacity());
      line.reserve(needed > grown ? needed : grown);
    }
    for (const Segmento& piece : pieces) line.append(piece);
  }
}

// Both wrappers bind the geometry on each call; `out` is emptied even when binding fails.
void SwBody::DivideSegmento(const Segmento& seg, vantor::Array<Segmento>& out) {
  out.clear();
  HostGeometry geometry;
  if (bindHostGeometry(geometry)) divideSegment(seg, out, false, geometry);
}

void SwBody::DivideSegmento2(const Segmento& seg, vantor::Array<Segmento>& out) {
  out.clear();
  HostGeometry geometry;
  if (bindHostGeometry(geometry)) divideSegment(seg, out, true, geometry);
}

// The pieces are appended after the existing segments of `floatLine`; nothing is removed.
void SwBody::DivideSegmento(Segmento* seg) {
  if (seg == nullptr) return;
  vantor::Array<Segmento> pieces;
  DivideSegmento(*seg, pieces);
  for (const Segmento& piece : pieces) floatLine.append(piece);
}

void SwBody::DivideSegmentoNew(const Segmento& seg, vantor::Array<Segmento>& out) {
  using vantor::Vector3;
  out.clear();
  WaterView water(surface);
  if (!water.hasMesh()) return;
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  const SWMalla& mesh = *water.mesh;
  // A face index outside the buffer gives the pieces zero velocity instead of a body-face reading.
  const Face* bodyFace = (seg.face >= 0 && seg.face < geometry.numFaces) ? geometry.faces + seg.face : nullptr;
  // The segment in the mesh frame, walked by its parameter t from 0 (p1) to 1 (p2).
  const Vector3<double> a = water.inv.transformPoint(Vector3<double>(seg.p1[0], seg.p1[1], seg.p1[2]));
  const Vector3<double> b = water.inv.transformPoint(Vector3<double>(seg.p2[0], seg.p2[1], seg.p2[2]));
  const double dx = b.x - a.x, dz = b.z - a.z;
  if (!std::isfinite(dx) || !std::isfinite(dz)) return;
  auto at = [&](double t) { return Vector3<double>(a.x + dx * t, a.y + (b.y - a.y) * t, a.z + dz * t); };
  const double length2d = std::sqrt(dx * dx + dz * dz);
  // A segment that is vertical, or of non-finite length seen from above, gives no pieces.
  if (!(length2d > 0.0)) return;
  // Bounds the walk. Example: length 10 and side 1 allow 4·10/1 + 64 = 104 pieces.
  const int maxPieces = static_cast<int>(std::fmin(1.0e6, 4.0 * length2d / std::fmax(mesh.poligonSide, 1e-9) + 64.0));

  double t = 0.0;
  for (int guard = 0; t < 1.0 && guard < maxPieces; ++guard) {
    // The face under a point just past the current one, and the stretch of
    // the segment over it (seen from above). The face lookup counts points
    // up to 0.001 outside a face as on it, so the face just left may answer:
    // the probe moves on (doubling its distance) until the face found really
    // holds it and the segment leaves that face beyond the current point.
    FaceMeshSw face;
    Vector3<double> q[3];
    double exit = -1.0;
    bool offMesh = false;
    // The probe distances 1e-6, 2e-6, … up to about 1 give some 21 tries for each piece.
    for (double reach = 1e-6; reach < 2.0 && exit < 0.0; reach *= 2.0) {
      const double probe = std::fmin(1.0, t + reach / length2d);
      // The face lookup takes a scene-frame point, hence the transform back out of the mesh frame.
      if (!mesh.getFaceForProyPnt(mesh.xform.transformPoint(at(probe)), face)) {
        offMesh = true;
        break;
      }
      for (int k = 0; k < 3; ++k) q[k] = water.inv.transformPoint(face.vrtx[k]->position);
      // Twice the signed area in (x, z); its sign makes the edge tests below work for either
      // winding of the surface triangle.
      const double area = (q[1].x - q[0].x) * (q[2].z - q[0].z) - (q[2].x - q[0].x) * (q[1].z - q[0].z);
      if (area == 0.0 || !std::isfinite(area)) continue;
      const double sign = area > 0.0 ? 1.0 : -1.0;
      // Each edge's inside-positive function along the segment, f0 + t·df:
      // the segment is over the triangle for t in [enter, leave].
      double enter = -1.0e300, leave = 1.0e300;
      for (int k = 0; k < 3; ++k) {
        const Vector3<double>& e0 = q[k];
        const Vector3<double>& e1 = q[(k + 1) % 3];
        const double ex = e1.x - e0.x, ez = e1.z - e0.z;
        // f0 is the inside-positive edge value at p1 and df its change per unit of t, so the
        // segment crosses this edge's line at t = −f0/df.
        const double f0 = sign * (ex * (a.z - e0.z) - ez * (a.x - e0.x));
        const double df = sign * (ex * dz - ez * dx);
        if (df > 0.0) enter = std::fmax(enter, -f0 / df);
        if (df < 0.0) leave = std::fmin(leave, -f0 / df);
        if (df == 0.0 && f0 < 0.0) leave = -1.0e300;  // along the edge, outside it
      }
      // The stretch must contain the probe and end past the current t, which rejects a face just
      // left.
      if (probe >= enter && probe <= leave && leave > t) exit = std::fmin(leave, 1.0);
      if (probe >= 1.0) break;
    }
    // The walk stops at the mesh border or when no face can be confirmed, so `out` ends there.
    if (offMesh || exit < 0.0) break;
    // Both ends lifted onto the face's plane.
    const Vector3<double> n = (q[1] - q[0]).cross(q[2] - q[0]);
    auto lift = [&](double s) {
      Vector3<double> p = at(s);
      // Solves the face plane n·(p − q0) = 0 for y; a vertical face (n.y 0) keeps the segment's
      // own height.
      if (n.y != 0.0) p.y = q[0].y - (n.x * (p.x - q[0].x) + n.z * (p.z - q[0].z)) / n.y;
      return mesh.xform.transformPoint(p);
    };
    const Vector3<double> p1 = lift(t);
    const Vector3<double> p2 = lift(exit);
    Segmento piece;
    piece.p1[0] = static_cast<float>(p1.x);
    piece.p1[1] = static_cast<float>(p1.y);
    piece.p1[2] = static_cast<float>(p1.z);
    piece.p2[0] = static_cast<float>(p2.x);
    piece.p2[1] = static_cast<float>(p2.y);
    piece.p2[2] = static_cast<float>(p2.z);
    piece.surfaceVertex = water.checked(water.nearest(piece.p2));
    piece.face = seg.face;
    const float middle[3] = {(piece.p1[0] + piece.p2[0]) * 0.5f, (piece.p1[1] + piece.p2[1]) * 0.5f,
                             (piece.p1[2] + piece.p2[2]) * 0.5f};
    if (bodyFace != nullptr) {
      pointVelocity(*bodyFace, middle, piece.velocity);
    } else {
      for (float& v : piece.velocity) v = 0.0f;
    }
    // A piece with no surface vertex is skipped, but t still advances past it.
    if (piece.surfaceVertex >= 0) out.append(piece);
    t = exit;
  }
}

// Cuts `seg` into k equal pieces of at most one surface polygon side each; every end keeps its x
// and z and takes the height of its nearest surface vertex.
void SwBody::divideSegment(const Segmento& seg, vantor::Array<Segmento>& out, bool second,
                           const HostGeometry& geometry) {
  out.clear();
  WaterView water(surface);
  if (!water.valid()) return;
  // Single precision throughout, so that a segment of exactly one side is kept whole.
  const float side = static_cast<float>(water.mesh->poligonSide);
  const float d[3] = {seg.p2[0] - seg.p1[0], seg.p2[1] - seg.p1[1], seg.p2[2] - seg.p1[2]};
  const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(L > side)) return;
  // Example: L 2.5 and side 1 give count 3, so three steps of about 0.83. The split happens only
  // when L exceeds one side.
  const float count = std::floor(L / side) + 1.0f;
  // A segment no surface could hold that many pieces of is left whole.
  if (!(count < 1.0e6f)) return;
  const int k = static_cast<int>(count);
  const float step[3] = {d[0] / static_cast<float>(k), d[1] / static_cast<float>(k), d[2] / static_cast<float>(k)};

  const Face* face = (seg.face >= 0 && seg.face < geometry.numFaces) ? geometry.faces + seg.face : nullptr;
  auto nearest = [&](const float p[3]) { return water.checked(second ? water.nearest2(p) : water.nearest(p)); };

  float q0[3] = {seg.p1[0], seg.p1[1], seg.p1[2]};
  for (int i = 0; i < k; ++i) {
    float q1[3];
    // The last end is set to p2 itself, so rounding in the steps cannot move the segment's end.
    for (int c = 0; c < 3; ++c) q1[c] = (i + 1 == k) ? seg.p2[c] : seg.p1[c] + static_cast<float>(i + 1) * step[c];
    const int ia = nearest(q0);
    // A piece with an end away from the surface is skipped; q0 still moves on, so the following
    // pieces keep their places.
    const int ib = ia >= 0 ? nearest(q1) : -1;
    if (ia >= 0 && ib >= 0) {
      // Both ends lifted onto the water: y of the nearest surface vertex.
      Segmento piece;
      piece.p1[0] = q0[0];
      piece.p1[1] = static_cast<float>(water.vertex(ia).position.y);
      piece.p1[2] = q0[2];
      piece.p2[0] = q1[0];
      piece.p2[1] = static_cast<float>(water.vertex(ib).position.y);
      piece.p2[2] = q1[2];
      piece.surfaceVertex = ib;
      piece.face = seg.face;
      const float middle[3] = {(piece.p1[0] + piece.p2[0]) * 0.5f, (piece.p1[1] + piece.p2[1]) * 0.5f,
                               (piece.p1[2] + piece.p2[2]) * 0.5f};
      if (face != nullptr) {
        pointVelocity(*face, middle, piece.velocity);
      }
      out.append(piece);
    }
    for (int c = 0; c < 3; ++c) q0[c] = q1[c];
  }
}

// Finds the waterline segment nearest to the vertex in the mesh's (x, z) plane and uses the side
// of that segment the vertex lies on.
bool SwBody::CheckIsInsideContour(const int& vertexIndex, double& distance) const {
  distance = DBL_MAX;
  if (floatLine.empty()) return false;
  WaterView water(surface);
  // An index the surface does not accept answers false with `distance` left at its maximum.
  if (!water.valid() || water.checked(vertexIndex) < 0) return false;
  // Everything in the mesh's own frame, on its (x, z) plane.
  const vantor::Vector3<double> vl = water.inv.transformPoint(water.vertex(vertexIndex).position);
  const double v[2] = {vl.x, vl.z};

  double best = DBL_MAX;
  double bestU[2] = {0.0, 0.0};
  double bestP1[2] = {0.0, 0.0};
  auto crossWith = [&](const double u[2], const double p1[2]) {
    return u[0] * (v[1] - p1[1]) - u[1] * (v[0] - p1[0]);
  };
  for (const Segmento& seg : floatLine) {
    const vantor::Vector3<double> a = water.inv.transformPoint(vantor::Vector3<double>(seg.p1[0], seg.p1[1], seg.p1[2]));
    const vantor::Vector3<double> b = water.inv.transformPoint(vantor::Vector3<double>(seg.p2[0], seg.p2[1], seg.p2[2]));
    const double p1[2] = {a.x, a.z};
    const double d[2] = {b.x - a.x, b.z - a.z};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    double u[2] = {0.0, 0.0};
    if (len > 0.0) {
      u[0] = d[0] / len;
      u[1] = d[1] / len;
    }
    // Projection onto the segment's direction, clamped below to its ends. A zero-length segment
    // has u = 0, so its nearest point is p1 and its cross value is 0.
    const double t = (v[0] - p1[0]) * u[0] + (v[1] - p1[1]) * u[1];
    double nearestPoint[2];
    if (t <= 0.0) {
      nearestPoint[0] = p1[0];
      nearestPoint[1] = p1[1];
    } else if (t >= len) {
      nearestPoint[0] = b.x;
      nearestPoint[1] = b.z;
    } else {
      nearestPoint[0] = p1[0] + t * u[0];
      nearestPoint[1] = p1[1] + t * u[1];
    }
    const double e = (v[0] - nearestPoint[0]) * (v[0] - nearestPoint[0]) + (v[1] - nearestPoint[1]) * (v[1] - nearestPoint[1]);
    bool take = false;
    // `best` and `e` are squared distances; within 0.001 of each other they count as a tie.
    if (e < best - 0.001) {
      take = true;
    } else if (e >= best - 0.001 && e <= best + 0.001) {
      // Equally near (a corner): judge against the segment from whose line
      // the vertex is farther.
      const double c = crossWith(u, p1);
      const double cBest = crossWith(bestU, bestP1);
      // At a shared corner the two segments can give opposite signs; the one whose line is farther
      // from the vertex decides, because its sign is the reliable one.
      take = c * c > cBest * cBest;
    }
    if (take) {
      best = e;
      bestU[0] = u[0];
      bestU[1] = u[1];
      bestP1[0] = p1[0];
      bestP1[1] = p1[1];
    }
  }
  distance = std::sqrt(best);
  // A cross value ≤ 0 means the vertex lies right of, or on, the nearest segment. Example: u
  // (1,0), p1 (0,0), v (0.5,−1) gives −1, so inside.
  return crossWith(bestU, bestP1) <= 0.0;
}
