// Wave generation by bodies: perturbation points sampled over the faces,
// moved with them and measured against the water every step.

#include <cmath>
#include <cstdint>

#include "swcore/bodies/SwBody.h"
#include "swcore/bodies/SwBodyWater.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"

using vantor::bodies::WaterView;
using vantor::drovic::Face;

namespace {

// The sampling step is widened so that area/step² stays at this cap. Example: area 400 m² with
// step 0.1 would give 40 000 points, so the step becomes √(400/10 000) = 0.2.
constexpr float kMaxPointsPerBody = 10000.0f;
// Samples this close outside an edge still count as on it: rounding of the
// stepped positions must not drop the points that lie along an edge.
constexpr double kEdgeTolerance = 1e-6;  // metres

// Double vector for the sampling geometry; float positions are widened first.
struct Vec3d {
  double x, y, z;
};
Vec3d toVec(const float p[3]) { return {p[0], p[1], p[2]}; }
Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d cross(const Vec3d& a, const Vec3d& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3d& a) { return std::sqrt(dot(a, a)); }

// Signed distance of p from the line of edge p0→p1, positive outside the
// triangle whose normal is n, times the edge's length.
double outsideTimesLength(const Vec3d& p, const Vec3d& p0, const Vec3d& p1, const Vec3d& n, double& edgeLength) {
  // The edge crossed with the face normal points away from the triangle when the corners run
  // counter-clockwise about n.
  const Vec3d edge = sub(p1, p0);
  const Vec3d outward = cross(edge, n);
  const double outwardLength = length(outward);
  edgeLength = length(edge);
  // An edge parallel to n, or of zero length, reports 0, so a point is never rejected by it.
  if (outwardLength == 0.0) return 0.0;
  // The result is the distance times the edge length, which is twice the area of the triangle p,
  // p0, p1, negative for points on the inner side.
  return dot(sub(p, p0), outward) / outwardLength * edgeLength;
}

// Area of the faces that are sampled, summed as the body's `totalArea` is.
double sampledArea(const Face* faces, int numFaces) {
  double area = 0.0;
  for (int f = 0; f < numFaces; ++f) {
    const Face& face = faces[f];
    if (face.excluded != 0) continue;
    const Vec3d n = cross(sub(toVec(face.vrtx[1]->position), toVec(face.vrtx[0]->position)),
                          sub(toVec(face.vrtx[2]->position), toVec(face.vrtx[0]->position)));
    // Each face's area is rounded to float before it is added.
    area += static_cast<float>(0.5 * length(n));
  }
  return area;
}

}  // namespace

// Lays a grid from corner A along the unit directions of AB and AC with spacing step and keeps the
// points inside the triangle. Example: AB and AC of length 1 at a right angle with step 0.5 give a
// 3×3 grid, of which (0,0), (0,.5), (0,1), (.5,0), (.5,.5) and (1,0) are kept; (.5,.5) lies on BC,
// where the out value is 0. When AB and AC are not at a right angle, the grid is sheared to match.
void SwBody::CalculatePertur2() {
  WaterView water(surface);
  if (!water.hasMesh()) return;
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  if (pertPoints == nullptr) allocateBuffers();

  // The cap on the number of points needs the body's area; before `swInit`
  // has measured it (a step set first), the faces are measured here.
  const double area = totalArea > 0.0 ? totalArea : sampledArea(geometry.faces, geometry.numFaces);
  float step = waveStep;
  // A zero waveStep gives an infinite ratio and so also takes the area-based step.
  if (static_cast<float>(area) / (step * step) > kMaxPointsPerBody)
    step = std::sqrt(static_cast<float>(area) / kMaxPointsPerBody);
  // A zero area leaves a zero step; the function then returns before the old points are cleared.
  if (!(std::isfinite(step) && step > 0.0f)) return;

  numPertPoints = 0;
  for (int f = 0; f < geometry.numFaces; ++f) {
    const Face& face = geometry.faces[f];
    if (face.excluded != 0) continue;
    const Vec3d A = toVec(face.vrtx[0]->position);
    const Vec3d B = toVec(face.vrtx[1]->position);
    const Vec3d C = toVec(face.vrtx[2]->position);
    const Vec3d ab = sub(B, A);
    const Vec3d ac = sub(C, A);
    const double lu = length(ab);
    const double lv = length(ac);
    // A face with a zero-length AB or AC edge gets no samples.
    if (lu == 0.0 || lv == 0.0) continue;
    const Vec3d u = {ab.x / lu, ab.y / lu, ab.z / lu};
    const Vec3d v = {ac.x / lv, ac.y / lv, ac.z / lv};
    const Vec3d n = cross(ab, ac);
    // Counts include both ends of each edge: length 1 with step 0.5 gives 3.
    const int nU = static_cast<int>(std::floor(lu / step)) + 1;
    const int nV = static_cast<int>(std::floor(lv / step)) + 1;
    for (int i = 0; i < nU; ++i)
      for (int j = 0; j < nV; ++j) {
        const double du = static_cast<double>(step) * i;
        const double dv = static_cast<double>(step) * j;
        const Vec3d p = {A.x + u.x * du + v.x * dv, A.y + u.y * du + v.y * dv, A.z + u.z * du + v.z * dv};
        double lenAB = 0.0, lenBC = 0.0, lenCA = 0.0;
        const double outAB = outsideTimesLength(p, A, B, n, lenAB);
        const double outBC = outsideTimesLength(p, B, C, n, lenBC);
        const double outCA = outsideTimesLength(p, C, A, n, lenCA);
        // The tolerance is scaled by the edge length because each out value is a distance times
        // that length.
        if (outAB > kEdgeTolerance * lenAB || outBC > kEdgeTolerance * lenBC || outCA > kEdgeTolerance * lenCA)
          continue;
        // The buffer grows by one record whenever it is full.
        if (numPertPoints >= maxPertPoints) reservePertPoints(1);
        PerturbationPoint& point = pertPoints[numPertPoints++];
        point = PerturbationPoint{};
        point.position[0] = static_cast<float>(p.x);
        point.position[1] = static_cast<float>(p.y);
        point.position[2] = static_cast<float>(p.z);
        // Points keep their face and weights, so later updates can place them again on the moving
        // face.
        point.face = f;
        // No surface vertex is bound until the first update.
        point.surfaceVertex = -1;
        // Barycentric weights: each corner's share is the area of the
        // sub-triangle opposite it (distance to the opposite edge times its length).
        const double wa = std::fmin(outBC, 0.0);
        const double wb = std::fmin(outCA, 0.0);
        const double wc = std::fmin(outAB, 0.0);
        const double sum = wa + wb + wc;
        // A zero sum, with no edge on the inner side, falls back to corner A alone.
        const float w0 = sum != 0.0 ? static_cast<float>(wa / sum) : 1.0f;
        const float w1 = sum != 0.0 ? static_cast<float>(wb / sum) : 0.0f;
        point.weights[0] = w0;
        point.weights[1] = w1;
        // The third weight is the remainder, so the three always sum to 1.
        point.weights[2] = 1.0f - w0 - w1;
      }
  }
}

// The older sampler: barycentric parameters a (towards B) and b (towards C) each run evenly over
// [0, 1] with counts set by the two longest edges. Example: edges 1, 1 and 1.41 with step 0.5 give
// 3×3 pairs from {0, .5, 1}, and only (0,0), (0,.5) and (.5,0) pass a+b < 1.
void SwBody::CalculatePertur() {
  WaterView water(surface);
  if (!water.hasMesh()) return;
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  if (pertPoints == nullptr) allocateBuffers();

  float step = cellRatio;
  // A non-positive cellRatio also takes the area-based step; with a zero totalArea the step is 0
  // and no points are made.
  if (!(step > 0.0f) || static_cast<float>(totalArea) / (step * step) > kMaxPointsPerBody)
    step = std::sqrt(static_cast<float>(totalArea) / kMaxPointsPerBody);
  numPertPoints = 0;
  if (!(std::isfinite(step) && step > 0.0f)) return;
  for (int f = 0; f < geometry.numFaces; ++f) {
    const Face& face = geometry.faces[f];
    const float* A = face.vrtx[0]->position;
    const float* B = face.vrtx[1]->position;
    const float* C = face.vrtx[2]->position;
    // The edges by length, longest first; lengths equal within a relative
    // machine epsilon count as equal (and keep their order AB, BC, CA).
    auto distance = [](const float* p, const float* q) {
      const double d[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
      return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    double lengths[3] = {distance(A, B), distance(B, C), distance(C, A)};
    // Strictly longer beyond the relative tolerance, so the three-element bubble sort never swaps
    // equal lengths.
    auto longer = [](double x, double y) { return x > y && (x - y) > 2.220446049250313e-16 * x; };
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2 - i; ++j)
        if (longer(lengths[j + 1], lengths[j])) std::swap(lengths[j], lengths[j + 1]);
    const double countU = std::floor(lengths[0] / step) + 1.0;
    const double countV = std::floor(lengths[1] / step) + 1.0;
    if (!(countU < 1.0e6 && countV < 1.0e6)) continue;  // a face no step can sample (non-finite)
    const int nU = static_cast<int>(countU);
    const int nV = static_cast<int>(countV);
    for (int i = 0; i < nU; ++i)
      for (int j = 0; j < nV; ++j) {
        float a = nU == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(nU - 1);
        float b = nV == 1 ? 0.0f : static_cast<float>(j) / static_cast<float>(nV - 1);
        // A face too small for a second sample along either edge gets one point at its centroid.
        if (nU == 1 && nV == 1) a = b = 0.33333333f;
        // Points on edge BC (a+b = 1) and beyond it are skipped.
        if (a + b >= 1.0f) continue;
        if (numPertPoints >= maxPertPoints) reservePertPoints(1);
        PerturbationPoint& point = pertPoints[numPertPoints++];
        point = PerturbationPoint{};
        const float wa = 1.0f - a - b;
        for (int k = 0; k < 3; ++k) point.position[k] = wa * A[k] + a * B[k] + b * C[k];
        point.face = f;
        point.weights[0] = wa;
        point.weights[1] = a;
        point.weights[2] = b;
        // Only two weights are kept for this sampler; updates rebuild the third as the remainder.
        point.legacyWeights[0] = wa;
        point.legacyWeights[1] = a;
        const int v = water.checked(water.nearest(point.position));
        point.surfaceVertex = v;
        // Depth here is the difference in scene y, not height along the surface's local up axis.
        point.depth = v >= 0 ? static_cast<float>(water.vertex(v).position.y - point.position[1]) : 0.0f;
        // With from equal to 1 the velocity comes from pointVelocity; otherwise it is blended from
        // the corner velocities with the same weights.
        if (from == 1) {
          pointVelocity(face, point.position, point.velocity);
        } else {
          for (int k = 0; k < 3; ++k)
            point.velocity[k] =
                wa * face.vrtx[0]->velocity[k] + a * face.vrtx[1]->velocity[k] + b * face.vrtx[2]->velocity[k];
        }
        const float* vel = point.velocity;
        point.speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
        point.wet = 0.0f;
      }
  }
}

// Places points with the newer sampler's stored weights.
void SwBody::UpdatePertur2(bool reset) { updatePoints(reset, false); }

// Places points with the older sampler's two weights.
void SwBody::UpdatePertur(bool reset) { updatePoints(reset, true); }

// Re-places every point on its face from the current corners and weights, so the points follow the
// body, then binds the nearest surface vertex and refreshes depth, velocity, speed and wetness. A
// point with a face index out of range, or no valid surface vertex, is unbound (−1) and keeps its
// old values.
void SwBody::updatePoints(bool reset, bool legacy) {
  WaterView water(surface);
  if (!water.valid()) return;
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  const float dt = static_cast<float>(surface->dt);
  for (int n = 0; n < numPertPoints; ++n) {
    PerturbationPoint& point = pertPoints[n];
    if (point.face < 0 || point.face >= geometry.numFaces) {
      point.surfaceVertex = -1;
      continue;
    }
    const Face& face = geometry.faces[point.face];
    const float* a = face.vrtx[0]->position;
    const float* b = face.vrtx[1]->position;
    const float* c = face.vrtx[2]->position;
    // The older sampler keeps the weights of A and B; C takes the rest.
    const float legacyWeights[3] = {point.legacyWeights[0], point.legacyWeights[1],
                                    1.0f - point.legacyWeights[0] - point.legacyWeights[1]};
    const float* wt = legacy ? legacyWeights : point.weights;
    for (int k = 0; k < 3; ++k) point.position[k] = wt[0] * a[k] + wt[1] * b[k] + wt[2] * c[k];

    const int i = water.checked(water.nearest(point.position));
    if (i < 0) {
      point.surfaceVertex = -1;
      continue;
    }
    point.surfaceVertex = i;
    // The older points measure depth as a difference in scene y, the newer ones as a difference in
    // height along the surface's local up axis.
    point.depth = legacy ? static_cast<float>(water.vertex(i).position.y - point.position[1])
                         : static_cast<float>(water.height(water.vertex(i).position) - water.height(point.position));
    if (from != 1) {
      const float* va = face.vrtx[0]->velocity;
      const float* vb = face.vrtx[1]->velocity;
      const float* vc = face.vrtx[2]->velocity;
      for (int k = 0; k < 3; ++k) point.velocity[k] = wt[0] * va[k] + wt[1] * vb[k] + wt[2] * vc[k];
    } else {
      // Rigid motion about cg: vcg + r × w, evaluated in float.
      const float r[3] = {point.position[0] - cg.x, point.position[1] - cg.y, point.position[2] - cg.z};
      const float wf[3] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
      point.velocity[0] = static_cast<float>(vcg[0]) + r[1] * wf[2] - r[2] * wf[1];
      point.velocity[1] = static_cast<float>(vcg[1]) + r[2] * wf[0] - r[0] * wf[2];
      point.velocity[2] = static_cast<float>(vcg[2]) + r[0] * wf[1] - r[1] * wf[0];
    }
    const float* v = point.velocity;
    point.speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A reset clears wetness before this step's test.
    if (reset) point.wet = 0.0f;
    if (point.depth >= 0.0f) {
      point.wet = 1.0f;
    } else {
      // Dry points lose wetness at wetDecay per second; with wetDecay 2 and dt 0.05 it falls by
      // 0.1 per step, from 1 to 0 after 10 dry steps.
      point.wet -= dt * wetDecay;
    }
  }
}

void SwBody::GenWave(vantor::Wave* wake, const double& dt) {
  // Only a springs wake receives impacts; a perturbation wake also records the touched vertices
  // and is filtered.
  auto* springs = dynamic_cast<vantor::SpringsWave*>(wake);
  if (springs == nullptr) return;
  auto* perturbation = dynamic_cast<vantor::PerturbationWave*>(springs);
  WaterView water(surface);
  HostGeometry geometry;
  if (water.valid() && numPertPoints > 0 && bindHostGeometry(geometry)) {
    writeImpacts(*springs, perturbation, water, geometry, dt);
  }
  // Filtering runs even when no impact was written this step.
  if (perturbation != nullptr) perturbation->FilterImpact();
}

// For each wet point not deeper than the wake's depth scale, adds a vertical impact at its surface
// vertex and a horizontal push at the vertex reached by stepping along the face normal; both are
// weighted by 1 − depth/scale.
void SwBody::writeImpacts(vantor::SpringsWave& wake, vantor::PerturbationWave* perturbation, const WaterView& water,
                          const HostGeometry& geometry, double dt) {
  using vantor::Vector3;
  const SWMalla& mesh = *water.mesh;
  const vantor::Matrix4<double>& inv = water.inv;
  const vantor::Matrix4<double>& toScene = mesh.xform;
  const float step2 = waveStep * waveStep;
  // Example: waveStep 0.5 and verticalGain 10 give k1 = 10·0.01/0.25 = 0.4.
  const float k1 = verticalGain * 0.01f / step2;
  const float k2 = horizontalGain * 0.01f / step2;
  const double depthScale = wake.getDepth_Pert_Spring();
  // The advection angle is in degrees; flowX and flowZ make up the water's drift velocity in the
  // surface's plane.
  const float angle = mesh.advectionAngle * 0.017453292f;
  const float flowX = std::cos(angle) * mesh.advectionSpeed;
  const float flowZ = std::sin(angle) * mesh.advectionSpeed;
  // A wake that was never attached holds −1 here; no height then escapes 0.
  const double maxAmp = std::fmax(wake.getMdl_Spring_MaxAmp(), 0.0);
  const vantor::Array<vantor::sw::VertexDeformation>& records = wake.getCurDeform();
  // The wake's records and the surface's vertices must both hold a vertex
  // before it is written (a wake bound to another surface may hold fewer).
  const std::uint32_t usable = records.size() < mesh.vertices.size() ? records.size() : mesh.vertices.size();

  // Adds the impact to the vertex's current vertical displacement and clamps it to ±maxAmp: a
  // displacement of 0.4 plus an impact of 0.2 with maxAmp 0.5 is written as 0.5.
  auto apply = [&](int t, double impact) {
    if (t < 0 || static_cast<std::uint32_t>(t) >= usable || !std::isfinite(impact)) return;
    double y = records[static_cast<std::uint32_t>(t)].displacement.y + impact;
    y = y > maxAmp ? maxAmp : (y < -maxAmp ? -maxAmp : y);
    wake.writeVertical(static_cast<std::uint32_t>(t), y, 0.0);
    if (perturbation != nullptr) perturbation->addImpact(t);
  };

  for (int n = 0; n < numPertPoints; ++n) {
    const PerturbationPoint& point = pertPoints[n];
    // Points above the water or without a bound vertex do nothing.
    if (point.depth < 0.0f || point.surfaceVertex == -1) continue;
    if (point.face < 0 || point.face >= geometry.numFaces) continue;
    // Example: depth 0.25 with scale 1 gives r = 0.25, so impacts are weighted by 0.75.
    const double r = point.depth / depthScale;
    // Written as a negated test so that a NaN ratio is also skipped.
    if (!(r < 1.0)) continue;
    // The stored vertex is checked again against the mesh's current size.
    const int s = water.checked(point.surfaceVertex);
    if (s < 0) continue;
    const float* fn = geometry.faces[point.face].normal;
    // Normal and velocity are taken into the surface's local frame as directions, without its
    // translation.
    const Vector3<double> normal = inv.transformVector(Vector3<double>(fn[0], fn[1], fn[2]));
    const Vector3<double> q =
        inv.transformVector(Vector3<double>(point.velocity[0], point.velocity[1], point.velocity[2]));

    // Vertical: the body's vertical speed against the water's.
    const double dvy = q.y - inv.transformVector(water.vertex(s).velocity).y;
    // Example: normal.y 1, dvy −0.5, k1 0.4, r 0.25 and dt 0.1 give an impact of −0.015.
    if (std::fabs(dvy) > 0.001 && 1.0 - r > 0.0 && k1 > 0.0f) apply(s, normal.y * dvy * k1 * (1.0 - r) * dt);

    // Horizontal: a push one characteristic length ahead of the face,
    // against the body's motion through the drifting water.
    const double dvx = q.x - flowX;
    const double dvz = q.z - flowZ;
    const double along = std::sqrt(dvx * dvx + dvz * dvz);
    // Relative horizontal speeds of 1 mm/s or less push nothing.
    if (!(along > 0.001)) continue;
    // c is the horizontal normal component along the relative motion, times its speed: normal (1,
    // 0, 0) and motion (2, 0, 0) give c = 2 and c/along = 1.
    const double c = normal.x * dvx + normal.z * dvz;
    const Vector3<double> local =
        inv.transformPoint(Vector3<double>(point.position[0], point.position[1], point.position[2]));
    // The target lies charLength·c/along along the normal in the local frame, then is taken back
    // to scene coordinates; a negative c puts it on the normal's back side.
    const Vector3<double> ahead = toScene.transformPoint(local + normal * (charLength * (c / along)));
    const int t = water.checked(mesh.GetNearestPoint(ahead));
    if (t >= 0 && (1.0 - r) * k2 > 0.0) apply(t, (1.0 - r) * k2 * c);
  }
}

// Rebuilds the waterline, then sets each surface vertex's depthFactor: 0 inside the contour;
// within kDistance outside it, lowered to √d/kDistance if that is smaller; beyond that, left as it
// was. The result is clamped to [0, 1]. Example: kDistance 2 and d = 1 give 0.5.
void SwBody::DoKVariation() {
  if (surface != nullptr) surface->mesh.vertexAttributesChanged();
  if (surface == nullptr) return;
  CalculateFloatingLine(0.0f);
  SWMalla& mesh = surface->mesh;
  for (int i = 0; i < mesh.numVrtx && static_cast<unsigned>(i) < mesh.vertices.size(); ++i) {
    double distance = 0.0;
    const bool inside = CheckIsInsideContour(i, distance);
    double& factor = mesh.vertices[static_cast<unsigned>(i)].depthFactor;
    if (inside) {
      factor = 0.0;
    } else if (kDistance >= distance) {
      // The stiffness ramps up as √d over the ramp distance outside the contour.
      const double ramp = std::sqrt(distance) / kDistance;
      if (ramp < factor) factor = ramp;
    }
    factor = factor < 0.0 ? 0.0 : (factor > 1.0 ? 1.0 : factor);
  }
}

// Marks surface vertices as static and zeroes their vertical velocity: staticMode 1 selects those
// outside the contour, 2 those inside, and any other value none. Vertices already marked, or
// closer than staticDistance, are left alone; nothing here clears the mark.
void SwBody::GenStaticPoints() {
  if (surface != nullptr) surface->mesh.vertexAttributesChanged();
  if (surface == nullptr) return;
  // The waterline is rebuilt only when it is pending.
  if (flags.test(FLAG_FLOATLINE_PENDING)) CalculateFloatingLine(0.0f);
  SWMalla& mesh = surface->mesh;
  for (int i = 0; i < mesh.numVrtx && static_cast<unsigned>(i) < mesh.vertices.size(); ++i) {
    double distance = 0.0;
    const bool inside = CheckIsInsideContour(i, distance);
    const bool wanted = (staticMode == 1 && !inside) || (staticMode == 2 && inside);
    auto& vertex = mesh.vertices[static_cast<unsigned>(i)];
    if (!wanted || (vertex.state & vantor::sw::VertexSw::STATIC_POINT) != 0 || distance < staticDistance) continue;
    vertex.state |= vantor::sw::VertexSw::STATIC_POINT;
    vertex.velocity.y = 0.0;
  }
}
