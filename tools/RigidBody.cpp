/*
 * Provides 3×3 matrix and quaternion arithmetic, the mass properties of a closed triangle mesh,
 * and a semi-implicit rigid-body step. massProperties returns the volume, centroid and per-density
 * inertia. RigidBody::setMass caches the inverse of the inertia it is given. step turns both the
 * tensor and its inverse into the scene frame through the orientation's matrix. Quaternions turn
 * into matrices for rotating vectors, and slerp blends two orientations.
 */
#include "tools/RigidBody.h"

#include <cmath>

namespace swtool {

// Entry (i, j) is row i of this matrix dotted with column j of b, so (A·B)·v applies B first.
Mat3 Mat3::operator*(const Mat3& b) const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
  return r;
}

Mat3 Mat3::transposed() const {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
  return r;
}

// Cofactors and adjugate: c00, c01 and c02 are the first row's cofactors, and det is expanded
// along that row. Each r[i][j] is cofactor (j, i) over det. For diag(2, 4, 5): c00 = 20, det = 40,
// r[0][0] = 0.5.
Mat3 Mat3::inverse() const {
  const auto& a = m;
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  Mat3 r;
  // A singular or non-finite determinant gives the zero matrix. As the inverse inertia, that makes
  // step's angular velocity ignore torque.
  if (det == 0.0 || !std::isfinite(det)) {
    for (auto& row : r.m)
      for (double& x : row) x = 0.0;
    return r;
  }
  const double inv = 1.0 / det;
  r.m[0][0] = c00 * inv;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
  r.m[1][0] = c01 * inv;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
  r.m[2][0] = c02 * inv;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
  return r;
}

// Each axis quaternion is (cos h, sin h along the axis), with h half the angle in radians. For 90°
// about x, h = π/4, which gives (0.7071, 0.7071, 0, 0).
Quat Quat::fromEulerDegrees(const Vec3& degrees) {
  constexpr double kDegree = 0.017453292519943295;
  auto axis = [](double angle, int which) {
    const double h = 0.5 * angle * kDegree;
    Quat q{std::cos(h), 0, 0, 0};
    (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(h);
    return q;
  };
  // x first, then y, then z: q = qz·qy·qx.
  return (axis(degrees.z, 2) * axis(degrees.y, 1) * axis(degrees.x, 0)).normalised();
}

// Hamilton product. The matrix of a·b equals a's matrix times b's, so b's rotation acts first.
Quat Quat::operator*(const Quat& b) const {
  return {w * b.w - x * b.x - y * b.y - z * b.z, w * b.x + x * b.w + y * b.z - z * b.y,
          w * b.y - x * b.z + y * b.w + z * b.x, w * b.z + x * b.y - y * b.x + z * b.w};
}

Quat Quat::normalised() const {
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  // A zero quaternion has no direction and falls back to the identity rotation.
  if (n == 0.0) return {};
  return {w / n, x / n, y / n, z / n};
}

// This formula is a rotation only for a unit quaternion.
Mat3 Quat::matrix() const {
  Mat3 r;
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y - w * z);
  r.m[0][2] = 2 * (x * z + w * y);
  r.m[1][0] = 2 * (x * y + w * z);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z - w * x);
  r.m[2][0] = 2 * (x * z - w * y);
  r.m[2][1] = 2 * (y * z + w * x);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

Quat Quat::slerp(const Quat& a, Quat b, double t) {
  double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // q and −q are the same orientation. Flipping b when the dot product is negative keeps the blend
  // on the shorter arc.
  if (d < 0.0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  // As d nears 1, sin θ nears 0, and dividing by it would lose precision.
  if (d > 0.9995) {
    // Nearly the same orientation: the straight blend is as good and safe.
    return Quat{a.w + t * (b.w - a.w), a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}
        .normalised();
  }
  const double theta = std::acos(d);
  const double s = std::sin(theta);
  // For d = 0 and t = 0.5: θ = π/2 and s = 1, so wa = wb = sin(π/4) ≈ 0.7071, which is still a
  // unit result.
  const double wa = std::sin((1 - t) * theta) / s;
  const double wb = std::sin(t * theta) / s;
  return {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

MassProperties massProperties(std::span<const float> positions, std::span<const std::uint32_t> triangles) {
  // Each triangle and the origin make a tetrahedron; signed sums over them
  // give the closed mesh's integrals (divergence theorem). For a tetrahedron
  // (0, a, b, c) of signed volume v: ∫x = v·(a+b+c)/4,
  // ∫x² = v/10·(ax² + bx² + cx² + ax·bx + ax·cx + bx·cx),
  // ∫xy = v/20·(2ax·ay + 2bx·by + 2cx·cy + ax·by + ay·bx + ax·cy + ay·cx + bx·cy + by·cx).
  double volume = 0.0;
  double first[3] = {0, 0, 0};
  double second[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const std::size_t vertexCount = positions.size() / 3;
  // Indices left over after the last whole triangle are ignored. Triangles with an index past the
  // vertices are skipped.
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    if (triangles[t] >= vertexCount || triangles[t + 1] >= vertexCount || triangles[t + 2] >= vertexCount) continue;
    const float* pa = &positions[3 * triangles[t]];
    const float* pb = &positions[3 * triangles[t + 1]];
    const float* pc = &positions[3 * triangles[t + 2]];
    const double a[3] = {pa[0], pa[1], pa[2]};
    const double b[3] = {pb[0], pb[1], pb[2]};
    const double c[3] = {pc[0], pc[1], pc[2]};
    // v is a·(b×c)/6. For a = (1,0,0), b = (0,1,0), c = (0,0,1), v = 1/6, positive for this
    // winding.
    const double v = (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0])) /
                     6.0;
    volume += v;
    for (int i = 0; i < 3; ++i) {
      first[i] += v * (a[i] + b[i] + c[i]) / 4.0;
      for (int j = 0; j < 3; ++j) {
        if (i == j) {
          second[i][i] += v / 10.0 * (a[i] * a[i] + b[i] * b[i] + c[i] * c[i] + a[i] * b[i] + a[i] * c[i] + b[i] * c[i]);
        } else {
          second[i][j] += v / 20.0 *
                          (2 * a[i] * a[j] + 2 * b[i] * b[j] + 2 * c[i] * c[j] + a[i] * b[j] + a[j] * b[i] +
                           a[i] * c[j] + a[j] * c[i] + b[i] * c[j] + b[j] * c[i]);
        }
      }
    }
  }
  MassProperties r;
  // A zero or non-finite volume returns r as constructed: volume 0 and Mat3's identity default.
  if (volume == 0.0 || !std::isfinite(volume)) return r;
  // Signs follow the winding; divide them out.
  const Vec3 centroid{first[0] / volume, first[1] / volume, first[2] / volume};
  const double sign = volume < 0 ? -1.0 : 1.0;
  r.volume = std::fabs(volume);
  r.centroid = centroid;
  const double c[3] = {centroid.x, centroid.y, centroid.z};
  // Second moments about the centroid (parallel axes), then the tensor.
  double s[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[i][j] = sign * second[i][j] - r.volume * c[i] * c[j];
  const double trace = s[0][0] + s[1][1] + s[2][2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.inertia.m[i][j] = (i == j ? trace : 0.0) - s[i][j];
  return r;
}

void RigidBody::setMass(double massValue, const Mat3& bodyInertia) {
  mass_ = massValue;
  inertia_ = bodyInertia;
  // Inverted once here, so that step can reuse the inverse.
  inverseInertia_ = bodyInertia.inverse();
}

Mat3 RigidBody::worldInertia() const {
  const Mat3 R = orientation.matrix();
  return R * inertia_ * R.transposed();
}

void RigidBody::step(const Vec3& force, const Vec3& torque, double dt, double gravity, double damping) {
  // Linear: v += dt·(F/m − g·ŷ), then x += dt·v.
  velocity += (force / mass_ + Vec3{0.0, -gravity, 0.0}) * dt;

  // Angular, in the scene frame: I·dω/dt = τ − ω × (I·ω) with I = R·I_body·Rᵀ.
  const Mat3 R = orientation.matrix();
  const Mat3 Rt = R.transposed();
  const Mat3 I = R * inertia_ * Rt;
  // R is orthonormal, so (R·I·Rᵀ)⁻¹ = R·I⁻¹·Rᵀ, and the cached inverse serves without inverting
  // again.
  const Mat3 inverseI = R * inverseInertia_ * Rt;
  const Vec3 gyroscopic = angularVelocity.cross(I * angularVelocity);
  angularVelocity += (inverseI * (torque - gyroscopic)) * dt;
  // Padé form of exp(−c·dt): v ← v / (1 + c·dt), stable for any step.
  const double keep = 1.0 / (1.0 + damping * dt);
  velocity *= keep;
  angularVelocity *= keep;
  // The position moves with the new, damped velocity: this is the semi-implicit order.
  position += velocity * dt;
  // dq/dt = ½·(0, ω)·q.
  const Quat spin{0.0, angularVelocity.x, angularVelocity.y, angularVelocity.z};
  // ω is in the scene frame, so the spin multiplies the orientation from the left. The explicit
  // Euler update drifts off unit length, and normalising brings it back.
  const Quat dq = spin * orientation;
  orientation = Quat{orientation.w + 0.5 * dt * dq.w, orientation.x + 0.5 * dt * dq.x,
                     orientation.y + 0.5 * dt * dq.y, orientation.z + 0.5 * dt * dq.z}
                    .normalised();
}

}  // namespace swtool
