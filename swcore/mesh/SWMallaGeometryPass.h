#pragma once

// The step's derived geometry split over face and vertex ranges: face
// normals by face range, then, per vertex range, the normal sum gathered
// from the face-sharing table, the normal, the up direction and a box.
// Gathering a vertex's faces in increasing face order adds them exactly as
// the serial scatter does (which walks the faces in index order from a zero
// sum), so the results are the serial functions' bytes. Internal to the library.

#include <cstdint>
#include <memory>

#include "swcore/common/Box.h"
#include "swcore/common/Matrix4.h"
#include "swcore/common/Vector.h"
#include "swcore/mesh/FaceMeshSw.h"

class SWMalla;

namespace vantor {

namespace mesh_detail {

// Below this length a face's cross product is taken as degenerate (collinear corners).
inline constexpr double kDegenerateNormalLength = 1e-28;
// Starting corners of a box scan: any point pulls them in.
inline constexpr double kBoxStart = 1.7976931348623157e308;

/// Unit normal of `face` (negated for a custom mesh, whose faces were wound
/// the other way round when copied from the host); (1, 0, 0) when degenerate.
inline Vector3<double> faceNormalOf(const FaceMeshSw& face, bool custom) {
  const Vector3<double>& p0 = face.vrtx[0]->position;
  const Vector3<double>& p1 = face.vrtx[1]->position;
  const Vector3<double>& p2 = face.vrtx[2]->position;
  Vector3<double> n = (p2 - p0).cross(p1 - p0);
  const double length = n.length();
  if (length > kDegenerateNormalLength) {
    n = n / length;
  } else {
    n = {1.0, 0.0, 0.0};
  }
  return custom ? -n : n;
}

}  // namespace mesh_detail

/// What one vertex range hands back to the host thread.
struct GeometryRange {
  Box3<double> box{{mesh_detail::kBoxStart, mesh_detail::kBoxStart, mesh_detail::kBoxStart},
                   {-mesh_detail::kBoxStart, -mesh_detail::kBoxStart, -mesh_detail::kBoxStart}};
  /// Face entries of the table read by the range.
  std::uint64_t tableEntries = 0;
  /// False when the range met a row that does not describe the mesh's faces.
  bool matches = true;
  /// Banded form: vertices first … prefixEnd−1 and suffixStart … last−1 of
  /// the range need faces of other ranges and wait for the second pass; the
  /// fields above then describe prefixEnd … suffixStart−1 until it has run.
  int prefixEnd = 0;
  int suffixStart = 0;
};

struct GeometryPass {
  /// Scene to mesh-local directions, inverted once on the host thread.
  Matrix4<double> toLocal;
  int ranges = 0;
  std::unique_ptr<GeometryRange[]> results;
};

/// Host thread, after the sum: true when the gathered path applies — a
/// regular grid with faces whose face-sharing table has a row per vertex,
/// with every derived-geometry cache stale. Sizes `pass` for `ranges` ranges.
bool prepareGeometryPass(const SWMalla& mesh, int ranges, GeometryPass& pass);
/// Face normals of faces first … last−1; flags untouched.
void faceNormalsRange(SWMalla& mesh, int first, int last);
/// Vertices first … last−1, once every face normal is written: normal sum,
/// normal, up direction and the box of the positions into `out`. Also checks
/// each row it reads against the faces (see `finishGeometryPass`).
void vertexGeometryRange(SWMalla& mesh, int first, int last, const Matrix4<double>& toLocal, GeometryRange& out);
/// Banded first pass over one range, faces faceFirst … faceLast−1 and
/// vertices vertexFirst … vertexLast−1: the face normals a band of faces at a
/// time and, after each band, the vertices (in order) whose faces all lie in
/// the bands written so far, while those normals are still in cache. The
/// leading vertices with a face outside the face range, and every vertex from
/// the first such one after them, are left to `finishVertexBands` (their
/// bounds in `out`). Reads only faces this call wrote, so ranges run at once.
void faceAndVertexBands(SWMalla& mesh, int faceFirst, int faceLast, int vertexFirst, int vertexLast,
                        const Matrix4<double>& toLocal, GeometryRange& out);
/// Second pass over the same vertex range, once every face normal is
/// written: the vertices `faceAndVertexBands` left, with the box merged in
/// vertex order, so that `out` ends as `vertexGeometryRange` leaves it.
void finishVertexBands(SWMalla& mesh, int vertexFirst, int vertexLast, const Matrix4<double>& toLocal,
                       GeometryRange& out);
/// Host thread, after every range: false when the table did not match the
/// faces (nothing is settled; the serial functions must run). Otherwise
/// stores the merged box and leaves the flags as the serial sequence does.
bool finishGeometryPass(SWMalla& mesh, const GeometryPass& pass);

}  // namespace vantor
