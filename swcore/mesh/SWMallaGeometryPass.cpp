#include "swcore/mesh/SWMallaGeometryPass.h"

#include "swcore/common/Prefetch.h"
#include "swcore/mesh/SWMalla.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor {

namespace {
constexpr unsigned int kRowWidth = SWMallaConnectivity::FacesSharingVertex::kWidth;
constexpr unsigned int kCountSlot = kRowWidth - 1;
constexpr unsigned int kDerivedGeometry = SWMalla::FACE_NORMALS_INVALID | SWMalla::VERTEX_NORMALS_INVALID |
                                          SWMalla::UP_DIRS_INVALID | SWMalla::BBOX_INVALID;
// How far ahead the passes ask for records (`prefetchLine`): the corners of
// the faces this many on, the face records twice as far, and the vertex
// records this many on.
constexpr int kAhead = 16;

// The lines of face `g`'s corner positions (each may straddle two lines).
inline void prefetchCorners(const FaceMeshSw& g) {
  for (const sw::VertexSw* corner : g.vrtx) {
    prefetchLine(&corner->position.x);
    prefetchLine(&corner->position.z);
  }
}
}  // namespace

bool prepareGeometryPass(const SWMalla& mesh, int ranges, GeometryPass& pass) {
  if (ranges < 1 || mesh.meshType != SWMalla::MESH_GRID || mesh.numVrtx < 1 || mesh.numFaces < 1) return false;
  if (mesh.vertices.size() != static_cast<std::uint32_t>(mesh.numVrtx) ||
      mesh.faces.size() != static_cast<std::uint32_t>(mesh.numFaces))
    return false;
  const auto& table = mesh.connectivity.getFacesSharingVertex();
  if (table.getRows() != static_cast<unsigned int>(mesh.numVrtx) ||
      table.getTable().size() != std::uint64_t{table.getRows()} * kRowWidth)
    return false;
  if ((mesh.flags.value() & kDerivedGeometry) != kDerivedGeometry) return false;
  pass.toLocal = mesh.xform.inverse();
  pass.ranges = ranges;
  pass.results.reset(new GeometryRange[ranges]);
  return true;
}

void faceNormalsRange(SWMalla& mesh, int first, int last) {
  const bool custom = mesh.meshType == SWMalla::MESH_CUSTOM;
  FaceMeshSw* f = mesh.faces.data();
  int k = first;
#if defined(__SSE2__)
  // Two faces per iteration, one in each lane. Every lane operation is the
  // correctly rounded IEEE operation faceNormalOf performs, in the same order,
  // so the bytes are faceNormalOf's; the gain is the paired square roots and
  // divisions, which dominate the arithmetic of this pass.
  const __m128d threshold = _mm_set1_pd(mesh_detail::kDegenerateNormalLength);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d sign = _mm_set1_pd(custom ? -0.0 : 0.0);
  for (; k + 1 < last; k += 2) {
    prefetchLine<true>(&f[k + 4 * kAhead < last ? k + 4 * kAhead : last - 1]);
    prefetchLine<true>(&f[k + 4 * kAhead + 1 < last ? k + 4 * kAhead + 1 : last - 1]);
    prefetchCorners(f[k + 2 * kAhead < last ? k + 2 * kAhead : last - 1]);
    prefetchCorners(f[k + 2 * kAhead + 1 < last ? k + 2 * kAhead + 1 : last - 1]);
    FaceMeshSw& a = f[k];
    FaceMeshSw& b = f[k + 1];
    const Vector3<double>& a0 = a.vrtx[0]->position;
    const Vector3<double>& a1 = a.vrtx[1]->position;
    const Vector3<double>& a2 = a.vrtx[2]->position;
    const Vector3<double>& b0 = b.vrtx[0]->position;
    const Vector3<double>& b1 = b.vrtx[1]->position;
    const Vector3<double>& b2 = b.vrtx[2]->position;
    // Edges p2 − p0 (u) and p1 − p0 (w); the normal is u × w.
    const __m128d ux = _mm_sub_pd(_mm_set_pd(b2.x, a2.x), _mm_set_pd(b0.x, a0.x));
    const __m128d uy = _mm_sub_pd(_mm_set_pd(b2.y, a2.y), _mm_set_pd(b0.y, a0.y));
    const __m128d uz = _mm_sub_pd(_mm_set_pd(b2.z, a2.z), _mm_set_pd(b0.z, a0.z));
    const __m128d wx = _mm_sub_pd(_mm_set_pd(b1.x, a1.x), _mm_set_pd(b0.x, a0.x));
    const __m128d wy = _mm_sub_pd(_mm_set_pd(b1.y, a1.y), _mm_set_pd(b0.y, a0.y));
    const __m128d wz = _mm_sub_pd(_mm_set_pd(b1.z, a1.z), _mm_set_pd(b0.z, a0.z));
    const __m128d nx = _mm_sub_pd(_mm_mul_pd(uy, wz), _mm_mul_pd(uz, wy));
    const __m128d ny = _mm_sub_pd(_mm_mul_pd(uz, wx), _mm_mul_pd(ux, wz));
    const __m128d nz = _mm_sub_pd(_mm_mul_pd(ux, wy), _mm_mul_pd(uy, wx));
    const __m128d length =
        _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz)));
    // False for NaN, as the scalar comparison: such a face takes (1, 0, 0).
    const __m128d sound = _mm_cmpgt_pd(length, threshold);
    const __m128d x = _mm_or_pd(_mm_and_pd(sound, _mm_div_pd(nx, length)), _mm_andnot_pd(sound, one));
    const __m128d y = _mm_and_pd(sound, _mm_div_pd(ny, length));
    const __m128d z = _mm_and_pd(sound, _mm_div_pd(nz, length));
    // Negation of a custom mesh's normal flips the sign bits, as unary minus does.
    const __m128d sx = _mm_xor_pd(x, sign);
    const __m128d sy = _mm_xor_pd(y, sign);
    const __m128d sz = _mm_xor_pd(z, sign);
    _mm_storel_pd(&a.faceNormal.x, sx);
    _mm_storel_pd(&a.faceNormal.y, sy);
    _mm_storel_pd(&a.faceNormal.z, sz);
    _mm_storeh_pd(&b.faceNormal.x, sx);
    _mm_storeh_pd(&b.faceNormal.y, sy);
    _mm_storeh_pd(&b.faceNormal.z, sz);
  }
#endif
  for (; k < last; ++k) f[k].faceNormal = mesh_detail::faceNormalOf(f[k], custom);
}

void vertexGeometryRange(SWMalla& mesh, int first, int last, const Matrix4<double>& toLocal, GeometryRange& out) {
  const unsigned int* table = mesh.connectivity.getFacesSharingVertex().getTable().data();
  const FaceMeshSw* f = mesh.faces.data();
  const auto faceCount = static_cast<unsigned int>(mesh.numFaces);
  sw::VertexSw* v = mesh.vertices.data();
  Box3<double> box = out.box;
  std::uint64_t entries = 0;
  bool matches = true;
  for (int i = first; i < last; ++i) {
    // The vertex record further on: its position is read, the three normals written.
    sw::VertexSw& later = v[i + kAhead < last ? i + kAhead : last - 1];
    prefetchLine<true>(&later.position.x);
    prefetchLine<true>(&later.normal.x);
    prefetchLine<true>(&later.upDir.z);
    sw::VertexSw& vertex = v[i];
    const unsigned int* row = table + std::size_t(i) * kRowWidth;
    const unsigned int count = row[kCountSlot];
    // The row must list distinct faces in increasing order, each having this
    // vertex as a corner; with the entry total checked against 3 × faces
    // afterwards, the rows then hold exactly the faces' corners.
    if (count >= kRowWidth) matches = false;
    Vector3<double> sum{};
    const unsigned int used = count < kRowWidth ? count : 0;
    for (unsigned int k = 0; k < used; ++k) {
      const unsigned int face = row[k];
      if (face >= faceCount || (k > 0 && face <= row[k - 1])) {
        matches = false;
        break;
      }
      const FaceMeshSw& shared = f[face];
      if (shared.vrtx[0] != &vertex && shared.vrtx[1] != &vertex && shared.vrtx[2] != &vertex) matches = false;
      sum += shared.faceNormal;
    }
    entries += used;
    vertex.normalSum = sum;
    const double length = sum.length();
    // As calculateVertexNormals: no faces (or cancelling ones) give the scene's up direction.
    vertex.normal = length > 0.0 ? sum / length : Vector3<double>{0.0, 1.0, 0.0};
    vertex.upDir = toLocal.transformVector(vertex.normal);
    box.extend(vertex.position);
  }
  out.box = box;
  out.tableEntries = entries;
  out.matches = matches;
}

namespace {

// Faces per band of `faceAndVertexBands`: 2 048 faces (128 KiB of records)
// and their vertices stay in a core's cache from the normal to the gather.
constexpr int kFaceBand = 2048;

// `later` extended into `box` as a scan that reaches its points after those
// of `box` would: strict comparisons, so among equal values (0 and −0) the
// earlier point wins, as in the serial scan.
void mergeLater(Box3<double>& box, const Box3<double>& later) {
  if (later.min.x < box.min.x) box.min.x = later.min.x;
  if (later.min.y < box.min.y) box.min.y = later.min.y;
  if (later.min.z < box.min.z) box.min.z = later.min.z;
  if (later.max.x > box.max.x) box.max.x = later.max.x;
  if (later.max.y > box.max.y) box.max.y = later.max.y;
  if (later.max.z > box.max.z) box.max.z = later.max.z;
}

// The largest face of vertex i's row when every face of the row lies in
// faceFirst … faceLast−1 (and the row is well formed); −1 when the row has
// no face; `faceLast` or more when the vertex needs a face of another range.
long long lastLocalFace(const unsigned int* table, int i, int faceFirst, int faceLast) {
  const unsigned int* row = table + std::size_t(i) * kRowWidth;
  const unsigned int count = row[kCountSlot];
  if (count >= kRowWidth) return faceLast;  // malformed: left to the checking pass
  long long largest = -1;
  for (unsigned int k = 0; k < count; ++k) {
    const long long face = row[k];
    if (face < faceFirst || face >= faceLast) return faceLast;
    if (face > largest) largest = face;
  }
  return largest;
}

}  // namespace

void faceAndVertexBands(SWMalla& mesh, int faceFirst, int faceLast, int vertexFirst, int vertexLast,
                        const Matrix4<double>& toLocal, GeometryRange& out) {
  const unsigned int* table = mesh.connectivity.getFacesSharingVertex().getTable().data();
  int next = vertexFirst;
  while (next < vertexLast && lastLocalFace(table, next, faceFirst, faceLast) >= faceLast) ++next;
  out.prefixEnd = next;
  bool gathering = true;
  GeometryRange middle;
  for (int band = faceFirst; band < faceLast; band += kFaceBand) {
    const int bandEnd = faceLast - band > kFaceBand ? band + kFaceBand : faceLast;
    faceNormalsRange(mesh, band, bandEnd);
    // Vertices in order while their faces are written; the first one that
    // needs a face of another range ends the gathering of this pass.
    int stop = next;
    while (gathering && stop < vertexLast) {
      // The face-sharing rows further on (28 bytes each).
      prefetchLine(table + std::size_t(stop + 4 * kAhead < vertexLast ? stop + 4 * kAhead : vertexLast - 1) * kRowWidth);
      const long long largest = lastLocalFace(table, stop, faceFirst, faceLast);
      if (largest >= faceLast) {
        gathering = false;
        break;
      }
      if (largest >= bandEnd) break;
      ++stop;
    }
    if (stop > next) {
      GeometryRange part;
      vertexGeometryRange(mesh, next, stop, toLocal, part);
      mergeLater(middle.box, part.box);
      middle.tableEntries += part.tableEntries;
      middle.matches = middle.matches && part.matches;
      next = stop;
    }
  }
  out.box = middle.box;
  out.tableEntries = middle.tableEntries;
  out.matches = middle.matches;
  out.suffixStart = next;
}

void finishVertexBands(SWMalla& mesh, int vertexFirst, int vertexLast, const Matrix4<double>& toLocal,
                       GeometryRange& out) {
  GeometryRange prefix;
  GeometryRange suffix;
  if (out.prefixEnd > vertexFirst) vertexGeometryRange(mesh, vertexFirst, out.prefixEnd, toLocal, prefix);
  if (vertexLast > out.suffixStart) vertexGeometryRange(mesh, out.suffixStart, vertexLast, toLocal, suffix);
  Box3<double> box = prefix.box;
  mergeLater(box, out.box);
  mergeLater(box, suffix.box);
  out.box = box;
  out.tableEntries += prefix.tableEntries + suffix.tableEntries;
  out.matches = out.matches && prefix.matches && suffix.matches;
}

bool finishGeometryPass(SWMalla& mesh, const GeometryPass& pass) {
  std::uint64_t entries = 0;
  const GeometryRange start;
  Box3<double> box = start.box;
  for (int r = 0; r < pass.ranges; ++r) {
    const GeometryRange& range = pass.results[r];
    if (!range.matches) return false;
    entries += range.tableEntries;
    // Merged in range order with strict comparisons, so among equal values
    // (0 and −0) the earliest vertex wins, as in the serial scan.
    const Box3<double>& b = range.box;
    if (b.min.x < box.min.x) box.min.x = b.min.x;
    if (b.min.y < box.min.y) box.min.y = b.min.y;
    if (b.min.z < box.min.z) box.min.z = b.min.z;
    if (b.max.x > box.max.x) box.max.x = b.max.x;
    if (b.max.y > box.max.y) box.max.y = b.max.y;
    if (b.max.z > box.max.z) box.max.z = b.max.z;
  }
  if (entries != 3 * static_cast<std::uint64_t>(mesh.numFaces)) return false;
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) box = {};
  mesh.bbox = box;
  // The serial sequence ends with every one of these caches fresh.
  mesh.flags.clear(kDerivedGeometry);
  return true;
}

}  // namespace vantor
