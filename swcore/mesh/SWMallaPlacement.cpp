#include <cmath>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMalla.h"

// Placement of the mesh in the host's scene: scale, then the three rotations
// in the order the scene's axis setting asks for, then the position.

using vantor::Matrix4;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

Matrix4<double> rotationX(double t) {
  Matrix4<double> m;
  const double c = std::cos(t), s = std::sin(t);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

Matrix4<double> rotationY(double t) {
  Matrix4<double> m;
  const double c = std::cos(t), s = std::sin(t);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

Matrix4<double> rotationZ(double t) {
  Matrix4<double> m;
  const double c = std::cos(t), s = std::sin(t);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

}  // namespace

Matrix4<double> SWMalla::placementMatrix(const vantor::Vector3<double>& position,
                                         const vantor::Vector3<double>& anglesDeg, int axis) {
  Matrix4<double> placement = Matrix4<double>::translation(position);
  const double ax = anglesDeg.x * kDegToRad;
  const double ay = anglesDeg.y * kDegToRad;
  const double az = anglesDeg.z * kDegToRad;
  // Each rotation left-multiplies what is built so far; with row vectors the
  // last one multiplied in is the first a point meets.
  switch (axis) {
    case 2:
      placement = rotationY(-ay) * placement;
      placement = rotationX(-ax) * placement;
      placement = rotationZ(-az) * placement;
      break;
    case 3:
      placement = rotationX(-ax) * placement;
      placement = rotationZ(-az) * placement;
      placement = rotationY(-ay) * placement;
      break;
    case 1:
      placement = rotationZ(az) * placement;
      placement = rotationX(ax) * placement;
      placement = rotationY(ay) * placement;
      break;
    default:
      break;
  }
  return placement;
}

void SWMalla::updateXformLocal() {
  const Matrix4<double> placement = placementMatrix(pos, angles, vantor::lookupWorkspace().axis);
  Matrix4<double> scaling;
  scaling.m[0][0] = scale.x;
  scaling.m[1][1] = scale.y;
  scaling.m[2][2] = scale.z;
  xform = scaling * placement;
  flags.clear(XFORM_INVALID);
  flags.set(PLACEMENT_CHANGED);
}

Matrix4<double> SWMalla::getXformLocalFromNodoXform(const Matrix4<double>& /*nodeXform*/) {
  return Matrix4<double>::identity();
}
