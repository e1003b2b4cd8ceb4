/*
 * Turns each scene body into a rigid body known to the library surface and moves it frame by
 * frame. SceneBody::build loads or copies the mesh, derives mass, centre of gravity and inertia,
 * fills two host arrays in the array server and registers the body with the surface.
 * SceneBodies::advance then, per substep, poses keyed and fixed bodies with placeAt, pushes every
 * body to the library with upload, lets the surface compute forces for all bodies at once, and
 * integrates the free ones. The pose lives in rigid_ (its position is the centre of gravity), and
 * positions_ caches the world vertices of the last upload for the outputs.
 */
#include "tools/SceneBodies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "swcore/bodies/SwBody.h"
#include "swcore/host/DrovicRecords.h"
#include "swcore/host/VT_ArrayServer.h"
#include "swcore/surface/WaveSurface.h"
#include "tools/BodyInfo.h"

namespace swtool {

namespace {

constexpr double kGravity = 9.812865328;    // m/s², the library's

Vec3 vec(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

// Positions are flat x, y, z triples, so vertex i sits at 3i to 3i+2; i must be below
// positions.size() / 3.
Vec3 vertexOf(const std::vector<float>& positions, std::uint32_t i) {
  return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
}

// Unit normal of triangle t (outward for the outward winding), body frame.
Vec3 faceNormal(const BodyMesh& mesh, std::size_t t) {
  const Vec3 a = vertexOf(mesh.positions, mesh.triangles[3 * t]);
  const Vec3 b = vertexOf(mesh.positions, mesh.triangles[3 * t + 1]);
  const Vec3 c = vertexOf(mesh.positions, mesh.triangles[3 * t + 2]);
  const Vec3 n = (b - a).cross(c - a);
  const double length = n.length();
  // A degenerate triangle (zero cross product) gives the zero vector rather than dividing by zero.
  return length > 0.0 ? n / length : Vec3{};
}

}  // namespace

SceneBody::SceneBody() = default;

SceneBody::~SceneBody() {
  // The body releases its references on the arrays before they go.
  if (body_ != nullptr && surface_ != nullptr) surface_->sw_BodyRemove(body_);
  // Each handle is destroyed only if it was created, so a build that failed after making the
  // arrays still releases them here.
  auto& server = vantor::VT_ArrayServer::instance();
  if (vertexHandle_ != vantor::kInvalidArrayHandle) server.destroy(vertexHandle_);
  if (faceHandle_ != vantor::kInvalidArrayHandle) server.destroy(faceHandle_);
}

bool SceneBody::build(const BodySettings& settings, vantor::WaveSurface& surface, const std::string& sceneDir,
                      std::string& error, const BodyMesh* givenMesh) {
  // The copy is kept because poseAt, placeAt, integrate and moveTo read it later.
  settings_ = settings;
  surface_ = &surface;
  if (givenMesh != nullptr) {
    mesh_ = *givenMesh;
  } else if (!bodyMeshOf(settings, sceneDir, mesh_, error)) {
    return false;
  }

  const MassProperties properties = massProperties(mesh_.positions, mesh_.triangles);
  volume_ = properties.volume;
  // The volume matters only when the mass comes from density or the body floats freely (inertia);
  // a keyed body with a given mass builds even from an open mesh.
  const bool needsVolume = !settings.isGiven("mass") || settings.motion == BodyMotion::Free;
  if (volume_ <= 1e-12 && needsVolume) {
    error = "body '" + settings.name + "': its mesh encloses no volume (is it closed?), so it has no " +
            (settings.motion == BodyMotion::Free ? "inertia" : "default mass");
    return false;
  }
  // Example: density 500 with a volume of 2 m³ gives a mass of 1000.
  const double mass = settings.isGiven("mass") ? settings.param("mass") : settings.param("density") * volume_;
  localCg_ = settings.centerOfGravity ? vec(*settings.centerOfGravity) : properties.centroid;
  // Inertia of the mass spread evenly through the volume, moved from the
  // centroid to the centre of gravity (parallel axes).
  Mat3 inertia;
  // Parallel axes: I_cg[i][j] = I_centroid[i][j]·density + m·(|d|²·δij − d_i·d_j); with no volume
  // the tensor stays as Mat3 builds it.
  if (volume_ > 1e-12) {
    const double density = mass / volume_;
    const Vec3 d = localCg_ - properties.centroid;
    const double dd[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        inertia.m[i][j] = properties.inertia.m[i][j] * density + mass * ((i == j ? d.dot(d) : 0.0) - dd[i] * dd[j]);
  }
  rigid_.setMass(mass, inertia);

  // Per-vertex normals for the outputs: area-weighted face normals.
  const std::size_t vertexCount = mesh_.positions.size() / 3;
  const std::size_t faceCount = mesh_.triangles.size() / 3;
  // One accumulator per vertex coordinate, so it has the size of the positions.
  localNormals_.assign(mesh_.positions.size(), 0.0f);
  for (std::size_t t = 0; t < faceCount; ++t) {
    const Vec3 a = vertexOf(mesh_.positions, mesh_.triangles[3 * t]);
    // The cross product's length is twice the triangle's area, which weights each face by its
    // area; the factor 2 cancels in the normalisation below.
    const Vec3 area2 = (vertexOf(mesh_.positions, mesh_.triangles[3 * t + 1]) - a)
                           .cross(vertexOf(mesh_.positions, mesh_.triangles[3 * t + 2]) - a);
    for (int k = 0; k < 3; ++k) {
      float* normal = &localNormals_[3 * mesh_.triangles[3 * t + static_cast<std::size_t>(k)]];
      normal[0] += static_cast<float>(area2.x);
      normal[1] += static_cast<float>(area2.y);
      normal[2] += static_cast<float>(area2.z);
    }
  }
  for (std::size_t i = 0; i < vertexCount; ++i) {
    float* normal = &localNormals_[3 * i];
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // A vertex used by no face, or whose face normals cancel, keeps a zero normal.
    if (length > 0.0f)
      for (int k = 0; k < 3; ++k) normal[k] /= length;
  }

  // The host arrays the library reads.
  auto& server = vantor::VT_ArrayServer::instance();
  vertexHandle_ = server.create(sizeof(vantor::drovic::Vertex), static_cast<std::uint32_t>(vertexCount));
  faceHandle_ = server.create(sizeof(vantor::drovic::Face), static_cast<std::uint32_t>(faceCount));
  auto* vertices = server.data<vantor::drovic::Vertex>(vertexHandle_);
  auto* faces = server.data<vantor::drovic::Face>(faceHandle_);
  // On failure the handles stay set, so the destructor destroys them.
  if (vertices == nullptr || faces == nullptr) {
    error = "body '" + settings.name + "': the host arrays could not be made";
    return false;
  }
  // Local positions are stored relative to the centre of gravity, not the mesh origin.
  for (std::size_t i = 0; i < vertexCount; ++i)
    for (int k = 0; k < 3; ++k)
      vertices[i].localPosition[k] = mesh_.positions[3 * i + static_cast<std::size_t>(k)] -
                                     static_cast<float>(k == 0 ? localCg_.x : k == 1 ? localCg_.y : localCg_.z);
  // The library's winding is the other way round (clockwise seen from outside).
  for (std::size_t t = 0; t < faceCount; ++t) {
    // Swapping the second and third index reverses each triangle's winding.
    faces[t].index[0] = static_cast<std::int32_t>(mesh_.triangles[3 * t]);
    faces[t].index[1] = static_cast<std::int32_t>(mesh_.triangles[3 * t + 2]);
    faces[t].index[2] = static_cast<std::int32_t>(mesh_.triangles[3 * t + 1]);
  }
  // One counter for every SceneBody in the process gives each body a new id; it advances even when
  // the library refuses the body.
  static unsigned int nextId = 1;
  body_ = surface.sw_BodyNew(vertexHandle_, faceHandle_, nextId++, settings.name.c_str(), settings.active ? 1 : 0);
  // Also refuses a body that does not hold the very arrays it was given.
  if (body_ == nullptr || body_->getArrVertex() != vertexHandle_ || body_->getArrFace() != faceHandle_) {
    error = "body '" + settings.name + "': the library refused it";
    return false;
  }
  body_->SetValue(206, &mass);
  body_->dragCoefficient = settings.param("drag");
  const float vertical = static_cast<float>(settings.param("verticalGain"));
  const float horizontal = static_cast<float>(settings.param("horizontalGain"));
  body_->SetValue(202, &vertical);
  body_->SetValue(203, &horizontal);
  body_->wetDecay = static_cast<float>(settings.param("wetDecay"));
  body_->setWakeId(settings.wake);
  body_->SetFrom(1);

  // The body is placed at its pose for time 0 and uploaded before swInit, and restPositions_ keeps
  // those world positions.
  setPose(poseAt(0.0));
  upload();
  restPositions_ = positions_;
  // The wake's sample spacing resamples the body, so it is set once the body stands in place.
  const float step = static_cast<float>(settings.param("waveStep"));
  if (!body_->swInit()) {
    error = "body '" + settings.name + "': the library refused its mesh";
    return false;
  }
  body_->SetValue(201, &step);
  return true;
}

// Fixed and free bodies, and keyed bodies without keys, always stand at the settings pose; keyed
// bodies hold the first or last key outside the keys' times.
SceneBody::Pose SceneBody::poseAt(double t) const {
  if (settings_.motion != BodyMotion::Keys || settings_.keys.empty())
    return {vec(settings_.position), Quat::fromEulerDegrees(vec(settings_.rotation))};
  const auto& keys = settings_.keys;
  if (t <= keys.front().time)
    return {vec(keys.front().position), Quat::fromEulerDegrees(vec(keys.front().rotation))};
  if (t >= keys.back().time) return {vec(keys.back().position), Quat::fromEulerDegrees(vec(keys.back().rotation))};
  // The search expects keys sorted by time and stops at the first key whose time is not below t,
  // so a.time < t ≤ b.time and the division below is by a positive span.
  std::size_t k = 1;
  while (keys[k].time < t) ++k;
  const BodyKey& a = keys[k - 1];
  const BodyKey& b = keys[k];
  // Example: keys at 0 s and 2 s with t = 0.5 give s = 0.25.
  const double s = (t - a.time) / (b.time - a.time);
  // Linear between keys: the position and the angles as the scene gives them.
  const Vec3 position = vec(a.position) + (vec(b.position) - vec(a.position)) * s;
  const Vec3 angles = vec(a.rotation) + (vec(b.rotation) - vec(a.rotation)) * s;
  return {position, Quat::fromEulerDegrees(angles)};
}

void SceneBody::setPose(const Pose& pose) {
  rigid_.orientation = pose.rotation;
  // rigid_.position is the centre of gravity: the origin plus the rotated local centre of gravity.
  rigid_.position = pose.position + pose.rotation.rotate(localCg_);
}

// Velocities come from the pose dt earlier, by finite differences; free bodies keep what integrate
// gives them.
void SceneBody::placeAt(double t, double dt) {
  if (settings_.motion == BodyMotion::Free) return;
  const Pose before = poseAt(t - dt);
  const Pose now = poseAt(t);
  setPose(before);
  const Vec3 from = rigid_.position;
  setPose(now);
  rigid_.velocity = dt > 0.0 ? (rigid_.position - from) / dt : Vec3{};
  // ω from the turn between the two orientations: q_now·q_before⁻¹ = (cos ½θ, sin ½θ·axis).
  Quat turn = now.rotation * before.rotation.conjugate();
  // Flipping the quaternion to w ≥ 0 picks the shorter turn, so the angle is at most π.
  if (turn.w < 0.0) turn = {-turn.w, -turn.x, -turn.y, -turn.z};
  const double s = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
  if (s > 1e-12 && dt > 0.0) {
    const double angle = 2.0 * std::atan2(s, turn.w);
    // Example: 90° about y in 1 s gives turn = (cos 45°, 0, sin 45°, 0), s ≈ 0.707, angle = π/2
    // and ω = (0, π/2, 0).
    rigid_.angularVelocity = Vec3{turn.x, turn.y, turn.z} * (angle / (s * dt));
  } else {
    rigid_.angularVelocity = Vec3{};
  }
}

// Keyed bodies refuse; a fixed or free body takes the new pose at rest and is pushed to the
// library at once.
bool SceneBody::moveTo(const std::array<double, 3>& position, const std::array<double, 3>& rotation) {
  if (settings_.motion == BodyMotion::Keys) return false;
  settings_.position = position;
  settings_.rotation = rotation;
  setPose(poseAt(0.0));
  rigid_.velocity = Vec3{};
  rigid_.angularVelocity = Vec3{};
  upload();
  return true;
}

// Writes world positions into both the host vertex array and positions_, then the face normals,
// the centre of gravity and the velocities; it does nothing when the arrays are missing.
void SceneBody::upload() {
  auto& server = vantor::VT_ArrayServer::instance();
  auto* vertices = server.data<vantor::drovic::Vertex>(vertexHandle_);
  auto* faces = server.data<vantor::drovic::Face>(faceHandle_);
  if (vertices == nullptr || faces == nullptr) return;
  const Mat3 R = rigid_.orientation.matrix();
  const Vec3 origin = rigid_.position - R * localCg_;
  const std::size_t vertexCount = mesh_.positions.size() / 3;
  positions_.resize(mesh_.positions.size());
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const Vec3 p = origin + R * vertexOf(mesh_.positions, static_cast<std::uint32_t>(i));
    positions_[3 * i] = vertices[i].position[0] = static_cast<float>(p.x);
    positions_[3 * i + 1] = vertices[i].position[1] = static_cast<float>(p.y);
    positions_[3 * i + 2] = vertices[i].position[2] = static_cast<float>(p.z);
  }
  // The library takes each face's inward normal (it stores the outward one).
  for (std::size_t t = 0; t < mesh_.triangles.size() / 3; ++t) {
    const Vec3 inward = -(R * faceNormal(mesh_, t));
    const vantor::Vector3<float> given(static_cast<float>(inward.x), static_cast<float>(inward.y),
                                       static_cast<float>(inward.z));
    body_->SetFaceNormal(static_cast<int>(t), &given);
  }
  const vantor::Vector3<float> cg(static_cast<float>(rigid_.position.x), static_cast<float>(rigid_.position.y),
                                  static_cast<float>(rigid_.position.z));
  body_->SetCG(&cg);
  // The library's angular velocity turns the other way (its point velocity is vcg + r × w).
  const vantor::Vector3<float> v(static_cast<float>(rigid_.velocity.x), static_cast<float>(rigid_.velocity.y),
                                 static_cast<float>(rigid_.velocity.z));
  // Negated to match the library's sense, as the comment above says.
  const vantor::Vector3<float> w(static_cast<float>(-rigid_.angularVelocity.x),
                                 static_cast<float>(-rigid_.angularVelocity.y),
                                 static_cast<float>(-rigid_.angularVelocity.z));
  body_->SetVCGW(&v, &w);
}

void SceneBody::integrate(double dt) {
  // Uses the force and torque from the last sw_BodyCalcForces, so it must follow that call.
  if (settings_.motion != BodyMotion::Free || body_->active == 0) return;
  const Vec3 force{body_->force[0], body_->force[1], body_->force[2]};
  // The library's torque is the negative of the right-handed moment.
  const Vec3 torque{-body_->torque[0], -body_->torque[1], -body_->torque[2]};
  // Fully damped once the body displaces its own weight, less as it leaves the water.
  const double mass = rigid_.mass();
  // Example: mass 500 kg with 0.25 m³ submerged gives 250 / 500 = 0.5, half the damping; it is
  // capped at 1.
  const double wet = mass > 0.0 ? std::clamp(state().submergedVolume * 1000.0 / mass, 0.0, 1.0) : 0.0;
  rigid_.step(force, torque, dt, kGravity, settings_.param("damping") * wet);
}

BodyState SceneBody::state() const {
  BodyState s;
  s.force = {body_->force[0], body_->force[1], body_->force[2]};
  s.torque = {-body_->torque[0], -body_->torque[1], -body_->torque[2]};
  s.position = rigid_.position;
  s.rotation = rigid_.orientation;
  s.mass = body_->mass;
  // Σ depth·area·(−n_y) over the loaded faces: the vertical pressure load over ρ·g.
  double load = 0.0;
  // Only faces not excluded and lying below the surface (positive depth) add to the load.
  auto add = [&load](const vantor::drovic::Face& face) {
    if (face.excluded == 0 && face.depth > 0.0) load += -face.normal[1] * face.depth * face.area;
  };
  std::uint32_t count = 0;
  const auto* faces = vantor::VT_ArrayServer::instance().data<vantor::drovic::Face>(faceHandle_, &count);
  // Whole faces are read from the host array; faces the library clipped at the waterline come from
  // its own list.
  for (std::uint32_t f = 0; faces != nullptr && f < count; ++f)
    if (faces[f].whole != 0) add(faces[f]);
  for (int f = 0; f < body_->numClipFaces; ++f) add(body_->clipFaces[f]);
  s.submergedVolume = load;
  return s;
}

// Returns the positions of the last upload with the local normals rotated by the current
// orientation; only rotation applies to normals.
MeshArrays SceneBody::frameMesh() {
  const Mat3 R = rigid_.orientation.matrix();
  normals_.resize(localNormals_.size());
  for (std::size_t i = 0; i + 2 < localNormals_.size(); i += 3) {
    const Vec3 n = R * Vec3{localNormals_[i], localNormals_[i + 1], localNormals_[i + 2]};
    normals_[i] = static_cast<float>(n.x);
    normals_[i + 1] = static_cast<float>(n.y);
    normals_[i + 2] = static_cast<float>(n.z);
  }
  return {positions_, normals_, {}, mesh_.triangles};
}

bool SceneBodies::build(const std::vector<BodySettings>& settings, vantor::WaveSurface& surface,
                        const std::string& sceneDir, std::string& error) {
  surface_ = &surface;
  for (const BodySettings& s : settings) {
    auto body = std::make_unique<SceneBody>();
    // On the first failure every body built so far is dropped, and `error` holds that body's
    // message.
    if (!body->build(s, surface, sceneDir, error)) {
      bodies_.clear();
      return false;
    }
    bodies_.push_back(std::move(body));
  }
  return true;
}

void SceneBodies::advance(double t, double dt) {
  if (bodies_.empty()) return;
  // Every body takes the largest substeps value of all bodies, since the forces are computed for
  // all at once.
  int substeps = 1;
  for (const auto& b : bodies_)
    substeps = std::max(substeps, static_cast<int>(b->settings().param("substeps")));
  const double h = dt / substeps;
  for (int k = 1; k <= substeps; ++k) {
    // Example: dt = 0.04 with 4 substeps gives h = 0.01 and times t − 0.03, t − 0.02, t − 0.01 and
    // t.
    const double at = t - dt + k * h;
    for (auto& b : bodies_) {
      b->placeAt(at, h);
      b->upload();
    }
    surface_->sw_BodyCalcForces();
    for (auto& b : bodies_) b->integrate(h);
  }
  // Free bodies moved in the last integrate after their last upload, so they are pushed once more.
  for (auto& b : bodies_)
    if (b->settings().motion == BodyMotion::Free) b->upload();
}

bool writesBodyMesh(const OutputFormatInfo& output) {
  for (std::string_view key : {"obj", "ply", "mdd", "pc2", "restPose"})
    if (output.key == key) return true;
  return false;
}

// The column order must match the fields written by forcesCsvLine.
std::string forcesCsvHeader() {
  return "frame,time,fx,fy,fz,tx,ty,tz,x,y,z,qw,qx,qy,qz,mass,submergedVolume\n";
}

std::string forcesCsvLine(int frame, double time, const BodyState& s) {
  char line[512];
  std::snprintf(line, sizeof(line),
                "%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n", frame, time,
                s.force.x, s.force.y, s.force.z, s.torque.x, s.torque.y, s.torque.z, s.position.x, s.position.y,
                s.position.z, s.rotation.w, s.rotation.x, s.rotation.y, s.rotation.z, s.mass, s.submergedVolume);
  return line;
}

}  // namespace swtool
