// Sunken faces: each body face against the water, the cut ones clipped to
// their submerged part in the clip buffers.

#include <cmath>
#include <cstring>

#include "swcore/bodies/SwBody.h"
#include "swcore/bodies/SwBodyEdges.h"
#include "swcore/bodies/SwBodyWater.h"

using vantor::bodies::WaterView;
using vantor::drovic::Face;
using vantor::drovic::Vertex;

namespace {

// Float triple used for the clip normals; the area taken from it is computed in double by
// halfLength.
struct Vec3f {
  float x, y, z;
};

Vec3f sub(const float a[3], const float b[3]) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Cross product of two edge vectors: an unnormalised normal whose length is twice the triangle's
// area.
Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Half the length of the normal, in double: the triangle's area.
double halfLength(const Vec3f& n) {
  // The float components are widened before squaring, so the sum of squares is formed in double.
  const double x = n.x, y = n.y, z = n.z;
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// Tested only against the clipped pieces of faces that cross the water; whole faces and submerged
// copies are never dropped by area.
constexpr double kMinClipArea = 0.0001;  // m²: smaller sub-triangles are dropped

// Water depth of one vertex.
double vertexDepth(const WaterView& water, const Vertex& v, bool custom, double missing) {
  // An index outside the mesh's vertex range yields `missing`: −0.001 for body vertices in the
  // plain mode (just above water, so such a vertex counts as dry), and 0.0 otherwise.
  const int i = water.checked(water.nearest(v.position));
  if (i < 0) return missing;
  const auto& s = water.vertex(i);
  if (custom) {
    // Along the nearest surface vertex's normal, positive below the surface.
    const double d[3] = {v.position[0] - s.position.x, v.position[1] - s.position.y, v.position[2] - s.position.z};
    // Example: a surface vertex at y 0 with normal (0, 1, 0) and a body vertex at y −2 give d.y =
    // −2, a dot product of −2, and a depth of 2.
    return -(d[0] * s.normal.x + d[1] * s.normal.y + d[2] * s.normal.z);
  }
  // Only the surface vertex's height along the local up axis is used, so its horizontal offset
  // from the body vertex does not enter; e.g. surface height 1 and vertex height 0.5 give a depth
  // of 0.5.
  return water.height(s.position) - water.height(v.position);
}

}  // namespace

namespace vantor::bodies {

// Places the waterline crossing on edge x→y, taking depth as linear along the edge: t =
// |dx|/(|dx|+|dy|). Example: depths 0.3 and −0.1 give t = 0.75, three quarters of the way from x.
// Positions are first advanced by s times each motion (the callers here pass 0); velocities are
// blended by the same t. Two zero depths give the midpoint.
Vertex edgeCrossing(const Vertex& x, const Vertex& y, float s) {
  Vertex r;
  // Zeroes every field not set below, depth and index included; clip vertex depths are measured
  // again after the faces are built.
  std::memset(&r, 0, sizeof(r));
  const double dx = std::fabs(x.depth);
  const double dy = std::fabs(y.depth);
  const float t = (dx == 0.0 && dy == 0.0) ? 0.5f : static_cast<float>(dx / (dx + dy));
  for (int k = 0; k < 3; ++k) {
    const float xp = x.position[k] + s * x.motion[k];
    const float yp = y.position[k] + s * y.motion[k];
    r.position[k] = xp + t * (yp - xp);
    r.velocity[k] = x.velocity[k] + t * (y.velocity[k] - x.velocity[k]);
  }
  return r;
}

}  // namespace vantor::bodies

void SwBody::CalculateSunkenFaces(const SunkenFilter& filter) {
  // Runs only while the pending flag is set; the plain path clears it and raises the waterline
  // flag, while the custom path returns with the flag unchanged.
  if (!flags.test(FLAG_SUNKEN_PENDING)) return;
  WaterView water(surface);
  if (water.custom()) {
    if (filter != SF_CUT) return;
    CalculateSunkFacesCustom();
    return;
  }
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  sunkenFaces(geometry, filter, false);
  flags.clear(FLAG_SUNKEN_PENDING);
  flags.set(FLAG_FLOATLINE_PENDING);
}

// Same pass without the pending test and without touching the flags.
void SwBody::CalculateSunkenFaces2(const SunkenFilter& filter) {
  WaterView water(surface);
  if (water.custom()) {
    if (filter != SF_CUT) return;
    CalculateSunkFacesCustom();
    return;
  }
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  sunkenFaces(geometry, filter, false);
}

void SwBody::CalculateSunkFacesCustom() {
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  sunkenFaces(geometry, SF_CUT, true);
}

// Measures every body vertex's depth, marks each face whole with its mean depth, and replaces
// faces by pieces in the clip buffers: in cut mode the submerged parts of faces with one or two
// wet corners, otherwise copies of faces with all three corners wet.
void SwBody::sunkenFaces(const HostGeometry& geometry, const SunkenFilter& filter, bool custom) {
  using vantor::bodies::edgeCrossing;
  WaterView water(surface);
  // Without a surface, the clip buffers and depths keep their earlier values.
  if (!water.valid()) return;
  // Only 1 selects the submerged copy; any other value clips.
  const bool cut = custom || filter != SF_SUBMERGED;
  // The mode selects the precision of the one-third factors; with 0.333333 a plain-mode clip face
  // whose corners all lie at depth 1 gets a depth of 0.999999.
  const double faceThird = custom ? 0.3333333333 : 0.3333333333333333;
  const double clipThird = custom ? 0.3333333333 : 0.333333;
  const float centroidThird = custom ? 1.0f / 3.0f : 0.333333f;

  // The clip buffers are rebuilt from empty on every pass; indices from an earlier pass mean
  // nothing afterwards.
  numClipVertices = 0;
  numClipFaces = 0;

  for (int i = 0; i < geometry.numVertices; ++i) {
    Vertex& v = geometry.vertices[i];
    v.depth = vertexDepth(water, v, custom, custom ? 0.0 : -0.001);
  }

  // Appends a vertex record; room was made before.
  auto appendVertex = [this](const Vertex& v) {
    // Each record carries its own position in the clip buffer as its index.
    const std::int32_t index = numClipVertices++;
    clipVertices[index] = v;
    clipVertices[index].index = index;
    return index;
  };
  // Appends a clip face over clip vertices a, b, c with the given unnormalised
  // normal; `parent` (when given) orients it. Corners are held as indices
  // until the end of the pass, so growing the vertex buffer moves nothing.
  auto appendFace = [this](std::int32_t a, std::int32_t b, std::int32_t c, Vec3f n, const float* parent) {
    Face& face = clipFaces[numClipFaces++];
    // Clears the face, vrtx pointers, centroid and depth included; those are filled in after every
    // face has been built.
    std::memset(&face, 0, sizeof(face));
    face.index[0] = a;
    face.index[1] = b;
    face.index[2] = c;
    // The area is taken before the normal is flipped or normalised.
    face.area = static_cast<float>(halfLength(n));
    // Flips the piece to the side of the body face it came from, so a clipped piece never faces
    // against its parent.
    if (parent != nullptr && n.x * parent[0] + n.y * parent[1] + n.z * parent[2] < 0.0f) n = {-n.x, -n.y, -n.z};
    const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
    // A near-zero normal is kept unnormalised rather than divided by a tiny length.
    if (squared > 1e-28f) {
      const float length = std::sqrt(squared);
      n = {n.x / length, n.y / length, n.z / length};
    }
    face.normal[0] = n.x;
    face.normal[1] = n.y;
    face.normal[2] = n.z;
    face.excluded = 0;
  };

  for (int f = 0; f < geometry.numFaces; ++f) {
    Face& face = geometry.faces[f];
    Vertex* corner[3] = {face.vrtx[0], face.vrtx[1], face.vrtx[2]};
    // Every face starts whole; only a face that gets clipped pieces or a copy is cleared.
    face.whole = 1;
    face.depth = (corner[0]->depth + corner[1]->depth + corner[2]->depth) * faceThird;
    int n = 0;
    // Only a strictly positive depth counts as wet; a corner exactly on the surface counts as dry.
    for (Vertex* v : corner) n += v->depth > 0.0 ? 1 : 0;

    // One wet corner: the submerged part is the triangle from the wet corner s to the two
    // crossings on its edges.
    if (cut && n == 1) {
      const int si = corner[0]->depth > 0.0 ? 0 : corner[1]->depth > 0.0 ? 1 : 2;
      const Vertex& s = *corner[si];
      const Vertex& p = *corner[si == 0 ? 1 : 0];
      const Vertex& q = *corner[si == 2 ? 1 : 2];
      const Vertex c1 = edgeCrossing(s, p, 0.0f);
      const Vertex c2 = edgeCrossing(s, q, 0.0f);
      const Vec3f normal = cross(sub(s.position, c1.position), sub(c2.position, c1.position));
      // A sliver under the minimum area is dropped and the face stays whole with its mean depth.
      if (halfLength(normal) < kMinClipArea) continue;
      // Room is made before appending, and only once the piece is known to be kept.
      reserveClipVertices(3);
      reserveClipFaces(1);
      face.whole = 0;
      const std::int32_t i1 = appendVertex(c1);
      const std::int32_t i2 = appendVertex(c2);
      const std::int32_t is = appendVertex(s);
      appendFace(i1, i2, is, normal, face.normal);
    } else if (cut && n == 2) {
      const int ui = corner[0]->depth <= 0.0 ? 0 : corner[1]->depth <= 0.0 ? 1 : 2;
      const Vertex& u = *corner[ui];
      const Vertex& s1 = *corner[ui == 0 ? 1 : 0];
      const Vertex& s2 = *corner[ui == 2 ? 1 : 2];
      const Vertex c1 = edgeCrossing(s1, u, 0.0f);
      const Vertex c2 = edgeCrossing(s2, u, 0.0f);
      const Vec3f n1 = cross(sub(s1.position, c1.position), sub(s2.position, c1.position));
      const Vec3f n2 = cross(sub(s2.position, c1.position), sub(c2.position, c1.position));
      const bool keep1 = halfLength(n1) >= kMinClipArea;
      const bool keep2 = halfLength(n2) >= kMinClipArea;
      if (!keep1 && !keep2) continue;
      reserveClipVertices(4);
      reserveClipFaces(2);
      face.whole = 0;
      const std::int32_t i1 = appendVertex(c1);
      const std::int32_t i2 = appendVertex(c2);
      const std::int32_t is1 = appendVertex(s1);
      const std::int32_t is2 = appendVertex(s2);
      if (keep1) appendFace(is1, is2, i1, n1, face.normal);
      if (keep2) appendFace(is2, i2, i1, n2, face.normal);
    } else if (!cut && n == 3) {
      reserveClipVertices(3);
      reserveClipFaces(1);
      face.whole = 0;
      const std::int32_t ia = appendVertex(*corner[0]);
      const std::int32_t ib = appendVertex(*corner[1]);
      const std::int32_t ic = appendVertex(*corner[2]);
      const Vec3f normal = cross(sub(corner[1]->position, corner[0]->position),
                                 sub(corner[2]->position, corner[0]->position));
      appendFace(ib, ic, ia, normal, nullptr);
    }
  }

  // Crossing vertices lie near the surface, so their measured depth is close to 0; a vertex with
  // no valid nearest surface vertex gets 0.
  for (int i = 0; i < numClipVertices; ++i) clipVertices[i].depth = vertexDepth(water, clipVertices[i], custom, 0.0);

  for (int f = 0; f < numClipFaces; ++f) {
    Face& face = clipFaces[f];
    // Pointers into clipVertices are set only now, after every reservation of the pass, so each
    // one refers to the buffer as it stands at the end.
    for (int k = 0; k < 3; ++k) face.vrtx[k] = clipVertices + face.index[k];
    const Vertex& a = *face.vrtx[0];
    const Vertex& b = *face.vrtx[1];
    const Vertex& c = *face.vrtx[2];
    for (int k = 0; k < 3; ++k) face.centroid[k] = (a.position[k] + b.position[k] + c.position[k]) * centroidThird;
    face.depth = (a.depth + b.depth + c.depth) * clipThird;
  }
}
