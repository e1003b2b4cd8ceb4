// Buoyancy and drag: the hydrostatic centre of pressure of every submerged
// face, the force and torque they sum to, and the mass found from the force at rest.

#include <cmath>

#include "swcore/bodies/SwBody.h"
#include "swcore/surface/WaveSurface.h"

using vantor::drovic::Face;

namespace {

constexpr double kMaxAcceleration = 200.0;  // m/s²: larger forces are scaled down
constexpr double kConstantLift = 1500.0;    // N/m² of the constant-lift mode
constexpr double kForceFloor = 1e-5;        // smaller results are reported as zero

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Hydrostatic centre of pressure of one triangle with mean depth d (metres
// below the water, negative above it).
//
// The face's plane is spanned by u (along A→B) and v (towards C, normal to u);
// in that frame the triangle has its base on u from 0 to L and its apex at
// (a, h). Pressure grows linearly with depth, so the centre moves from the
// centroid by the first moments J and K and the second moment M of the
// triangle about its centroid, weighted by how fast depth changes along u and
// v (−u.y, −v.y), over the total load area·H.
void pressureCentre(Face& face) {
  const float* pa = face.vrtx[0]->position;
  const float* pb = face.vrtx[1]->position;
  const float* pc = face.vrtx[2]->position;
  const double A[3] = {pa[0], pa[1], pa[2]};
  const double B[3] = {pb[0], pb[1], pb[2]};
  const double C[3] = {pc[0], pc[1], pc[2]};
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = (A[k] + B[k] + C[k]) * 0.3333333333333333;
  const double d = face.depth;
  if (d < 0.0) {
    for (int k = 0; k < 3; ++k) face.pressureCentre[k] = c[k];
    return;
  }
  double H = d;
  for (double y : {A[1] - c[1], B[1] - c[1], C[1] - c[1]})
    if (y > H) H = y;

  double e[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double L = length3(e);
  double u[3] = {e[0], e[1], e[2]};
  if (L * L > 1e-56)
    for (double& x : u) x /= L;
  const double f[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  const double t = f[0] * u[0] + f[1] * u[1] + f[2] * u[2];
  const double q[3] = {f[0] - t * u[0], f[1] - t * u[1], f[2] - t * u[2]};
  const double h = length3(q);
  double v[3] = {q[0], q[1], q[2]};
  if (h * h > 1e-56)
    for (double& x : v) x /= h;
  const double tu[3] = {t * u[0], t * u[1], t * u[2]};
  const double a = length3(tu);

  const double M = L * h * h * h * 0.027777777;
  double J = 0.0;
  double K = 0.0;
  if (a <= L) {
    const double s = L - a;
    J = (a * a - s * s) * h * h / 72.0;
    K = (a * a * a + s * s * s + 2.0 * a * s * s + 2.0 * a * a * s) * h * 0.027777777;
  } else {
    const double g = a - L;
    J = (2.0 * g * L + L * L) * h * h * 0.01388888888;
    K = (g * g + L * L + g * L) * L * h * 0.027777777;
  }
  const double D = static_cast<double>(face.area) * H;
  double alpha = 0.0;
  double beta = 0.0;
  if (D != 0.0) {
    alpha = (-u[1] * K - v[1] * J) / D;
    beta = (-v[1] * M - u[1] * J) / D;
  }
  for (int k = 0; k < 3; ++k) face.pressureCentre[k] = c[k] + alpha * u[k] + beta * v[k];
}

}  // namespace

void SwBody::CalculatePressureCenter() {
  HostGeometry geometry;
  if (!bindHostGeometry(geometry) || geometry.numVertices == 0) return;
  for (int f = 0; f < geometry.numFaces; ++f) {
    Face& face = geometry.faces[f];
    if (face.whole != 0 && face.excluded == 0) pressureCentre(face);
  }
  for (int f = 0; f < numClipFaces; ++f) pressureCentre(clipFaces[f]);
}

void SwBody::CalculateFloatingForce() { floatingForce(true); }

void SwBody::floatingForce(bool limitAcceleration) {
  HostGeometry geometry;
  if (!bindHostGeometry(geometry)) return;
  const double dt = surface != nullptr ? surface->dt : 0.0;
  const double k = 1.0 / dt;
  CalculatePressureCenter();

  const double cgd[3] = {cg.x, cg.y, cg.z};
  auto addFace = [&](Face& face, bool bodyFace) {
    if (face.excluded != 0) return;
    // Point velocity of the rigid motion at the face centroid: vcg + r × w.
    const float rf[3] = {face.centroid[0] - cg.x, face.centroid[1] - cg.y, face.centroid[2] - cg.z};
    const double r[3] = {rf[0], rf[1], rf[2]};
    const double p[3] = {vcg[0] + r[1] * w[2] - r[2] * w[1], vcg[1] + r[2] * w[0] - r[0] * w[2],
                         vcg[2] + r[0] * w[1] - r[1] * w[0]};
    const double s = length3(p);
    double F[3] = {0.0, 0.0, 0.0};
    if (face.depth > 0.0) {
      // Velocity-squared damping, F = −p·|p|·c·area, held at the force that
      // would stop the face within one step (F = −p/dt).
      const double damping = s * dragCoefficient * face.area;
      for (int i = 0; i < 3; ++i) F[i] = -p[i] * damping;
      if (length3(F) * dt > s)
        for (int i = 0; i < 3; ++i) F[i] = -p[i] * k;
      if (constantLift != 0) {
        F[1] += face.area * kConstantLift;
      } else {
        // Hydrostatic pressure ρ·g·depth on the area, against the stored normal.
        const float P = static_cast<float>(face.depth * kWaterWeight * face.area);
        for (int i = 0; i < 3; ++i) F[i] += static_cast<double>(-face.normal[i] * P);
      }
      if (bodyFace) face.loaded = 1;
    }
    for (int i = 0; i < 3; ++i) force[i] += F[i];
    const double arm[3] = {cgd[0] - face.pressureCentre[0], cgd[1] - face.pressureCentre[1],
                           cgd[2] - face.pressureCentre[2]};
    torque[0] += arm[1] * F[2] - arm[2] * F[1];
    torque[1] += arm[2] * F[0] - arm[0] * F[2];
    torque[2] += arm[0] * F[1] - arm[1] * F[0];
  };
  for (int f = 0; f < geometry.numFaces; ++f)
    if (geometry.faces[f].whole != 0) addFace(geometry.faces[f], true);
  for (int f = 0; f < numClipFaces; ++f) addFace(clipFaces[f], false);

  if (length3(torque) < kForceFloor) torque[0] = torque[1] = torque[2] = 0.0;
  double magnitude = length3(force);
  if (magnitude < kForceFloor) {
    force[0] = force[1] = force[2] = 0.0;
    magnitude = 0.0;
  }
  if (limitAcceleration && magnitude / mass > kMaxAcceleration) {
    const double scale = magnitude * magnitude > 1e-56 ? kMaxAcceleration * mass / magnitude : kMaxAcceleration * mass;
    for (double& x : force) x *= scale;
    magnitude = length3(force);
  }
  if (magnitude > maxForce) maxForce = magnitude;
}

void SwBody::CalculateFloatingMass() {
  for (int k = 0; k < 3; ++k) force[k] = vcg[k] = w[k] = 0.0;
  CalculateSunkenFaces(SF_CUT);
  CalculateFloatingLine(0.0f);
  CalculaBariSurf();
  floatingForce(false);
  const double m = force[1] / kGravity;
  if (m > 0.001) {
    mass = m;
    massGiven = true;
  }
}
