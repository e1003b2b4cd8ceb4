#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "swcore/common/Vector.h"

namespace swtool {

using Vec3 = vantor::Vector3<double>;

/// A 3×3 matrix, row-major; acts on column vectors (v' = M·v).
struct Mat3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  Vec3 operator*(const Vec3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  Mat3 operator*(const Mat3& b) const;
  Mat3 transposed() const;
  /// The inverse; the zero matrix for a singular one.
  Mat3 inverse() const;
};

/// A unit quaternion (w, x, y, z) for orientations.
struct Quat {
  double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

  /// Rotation about the x axis, then y, then z (degrees), as the scene gives it.
  static Quat fromEulerDegrees(const Vec3& degrees);
  Quat operator*(const Quat& b) const;
  Quat conjugate() const { return {w, -x, -y, -z}; }
  Quat normalised() const;
  Mat3 matrix() const;
  Vec3 rotate(const Vec3& v) const { return matrix() * v; }
  /// Spherical interpolation between unit quaternions along the shorter arc.
  static Quat slerp(const Quat& a, Quat b, double t);
};

/// Volume, centroid and inertia of a closed triangle mesh of uniform density 1
/// (multiply the inertia by the density for a body's). The winding may be
/// either way round: the signs follow the volume's.
struct MassProperties {
  double volume = 0.0;   // m³
  Vec3 centroid;         // m
  Mat3 inertia;          // about the centroid, kg·m² per kg/m³
};
/// From positions (x, y, z per vertex) and triangles (three indices each).
/// Zero volume for an open or flat mesh.
MassProperties massProperties(std::span<const float> positions, std::span<const std::uint32_t> triangles);

/// A free rigid body in the scene frame (metres, seconds, kilograms; y up),
/// advanced by semi-implicit Euler: velocities first from the forces, then
/// the pose from the new velocities.
///
/// Angular quantities are right-handed: `angularVelocity` ω and a torque τ
/// turn anticlockwise about themselves.
class RigidBody {
 public:
  /// Mass (kg) and inertia about the centre of mass in the body's own frame.
  void setMass(double massValue, const Mat3& bodyInertia);

  /// One step of `dt` seconds under `force` (N) at the centre of mass,
  /// `torque` (N·m) about it, and gravity g (m/s², down the y axis). Both
  /// velocities then lose a share c·dt/(1 + c·dt) to the damping rate c (1/s).
  void step(const Vec3& force, const Vec3& torque, double dt, double gravity, double damping = 0.0);

  double mass() const { return mass_; }
  /// The inertia tensor in the scene frame: R·I·Rᵀ.
  Mat3 worldInertia() const;

  Vec3 position;         // centre of mass, m
  Quat orientation;      // body frame to scene frame
  Vec3 velocity;         // m/s
  Vec3 angularVelocity;  // rad/s

 private:
  double mass_ = 1.0;
  Mat3 inertia_;
  Mat3 inverseInertia_;
};

}  // namespace swtool
