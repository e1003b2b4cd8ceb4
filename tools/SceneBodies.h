#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/BodyShapes.h"
#include "tools/MeshArrays.h"
#include "tools/OutputFormats.h"
#include "tools/RigidBody.h"
#include "tools/Scene.h"

class SwBody;

namespace vantor {
class WaveSurface;
}  // namespace vantor

namespace swtool {

/// What one body felt and where it was at the end of a frame, as
/// NAME.forces.csv lists it. Torque is right-handed about the centre of gravity.
struct BodyState {
  Vec3 force;        // N, the library's pressure and drag (gravity not included)
  Vec3 torque;       // N·m
  Vec3 position;     // centre of gravity, m
  Quat rotation;     // body frame to scene frame
  double mass = 0.0;              // kg
  double submergedVolume = 0.0;   // m³: the vertical pressure load over ρ·g
};

/// One scene body as the tool hosts it: its mesh in host arrays the library
/// reads through array handles, its pose, and its motion (held, keyframed or
/// integrated as a free rigid body under the library's force and gravity).
class SceneBody {
 public:
  SceneBody();
  ~SceneBody();
  SceneBody(const SceneBody&) = delete;
  SceneBody& operator=(const SceneBody&) = delete;

  /// Makes the mesh (a primitive, or the OBJ file relative to `sceneDir`),
  /// its mass properties, and the library body on `surface`. False, with `error`.
  /// A host that has the mesh itself hands it over as `givenMesh` (body
  /// frame, outward winding, indices checked by the caller); the settings'
  /// shape and file are then not used.
  bool build(const BodySettings& settings, vantor::WaveSurface& surface, const std::string& sceneDir,
             std::string& error, const BodyMesh* givenMesh = nullptr);

  /// Pose at time `t` for a held or keyframed body (a free body keeps its own),
  /// with the velocities that carried it there from time `t − dt`.
  void placeAt(double t, double dt);
  /// Moves a held or free body to a new pose of its origin (`rotation` in
  /// degrees about x, then y, then z) at rest, and writes it into the
  /// library; a held body stays there from now on. A keyframed body follows
  /// its keys and is not moved (false).
  bool moveTo(const std::array<double, 3>& position, const std::array<double, 3>& rotation);
  /// Writes the pose into the library: vertex positions, centre of gravity,
  /// velocities (the library takes the angular velocity with the opposite sign).
  void upload();
  /// One integration step of a free body under the library's last force and
  /// torque plus gravity; nothing for the others.
  void integrate(double dt);

  /// The library's last results as this frame reports them.
  BodyState state() const;
  /// The mesh now (positions and normals in the scene frame) and at rest (the start pose).
  MeshArrays frameMesh();
  MeshArrays restMesh() const { return {restPositions_, {}, {}, mesh_.triangles}; }

  const BodySettings& settings() const { return settings_; }
  SwBody* body() const { return body_; }
  RigidBody& rigid() { return rigid_; }
  double volume() const { return volume_; }
  /// The body's origin → centre of gravity, in its own frame.
  const Vec3& localCg() const { return localCg_; }
  /// The host arrays the library reads (vertex and face records).
  std::uint32_t vertexHandle() const { return vertexHandle_; }
  std::uint32_t faceHandle() const { return faceHandle_; }

 private:
  struct Pose {
    Vec3 position;  // of the body's origin
    Quat rotation;
  };
  Pose poseAt(double t) const;
  void setPose(const Pose& pose);

  BodySettings settings_;
  vantor::WaveSurface* surface_ = nullptr;
  BodyMesh mesh_;                 // body frame, outward winding
  std::vector<float> localNormals_;  // per vertex, body frame
  std::vector<float> restPositions_;
  std::vector<float> positions_;
  std::vector<float> normals_;
  Vec3 localCg_;
  double volume_ = 0.0;
  RigidBody rigid_;
  std::uint32_t vertexHandle_ = 0xFFFFFFFFu;
  std::uint32_t faceHandle_ = 0xFFFFFFFFu;
  SwBody* body_ = nullptr;
};

/// Every body of a scene, stepped together: each frame the bodies are posed,
/// the library's force pass runs once per substep for all of them, and the
/// free ones are integrated.
class SceneBodies {
 public:
  /// False, with `error`, when a body cannot be made; the ones made are removed.
  bool build(const std::vector<BodySettings>& settings, vantor::WaveSurface& surface, const std::string& sceneDir,
             std::string& error);
  /// Advances the bodies from time `t − dt` to `t` against the water as it is now.
  void advance(double t, double dt);
  std::vector<std::unique_ptr<SceneBody>>& bodies() { return bodies_; }

 private:
  vantor::WaveSurface* surface_ = nullptr;
  std::vector<std::unique_ptr<SceneBody>> bodies_;
};

/// Whether a body writes this output too: the outputs of a frame's mesh
/// (OBJ, PLY, the point caches and their rest pose), not those of the
/// surface alone (its preview, foam or ocean maps).
bool writesBodyMesh(const OutputFormatInfo& output);

/// The header and one line of NAME.forces.csv.
std::string forcesCsvHeader();
std::string forcesCsvLine(int frame, double time, const BodyState& state);

}  // namespace swtool
