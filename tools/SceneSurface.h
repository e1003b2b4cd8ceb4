#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/MeshArrays.h"
#include "tools/Scene.h"

namespace vantor {
class WaveSurface;
class Wave;
}  // namespace vantor

namespace swtool {

/// The arrays one frame is written from; sized once, refilled every frame.
struct FrameBuffers {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> uvs;
  std::vector<std::uint32_t> triangles;

  MeshArrays view() const { return {positions, normals, uvs, triangles}; }
  MeshArrays viewWithoutNormals() const { return {positions, {}, uvs, triangles}; }
};

/// A scene turned into a library surface: the grid, its placement, the
/// waves with their parameters, and the clock. All calls on one thread.
class SceneSurface {
 public:
  SceneSurface();
  ~SceneSurface();
  SceneSurface(const SceneSurface&) = delete;
  SceneSurface& operator=(const SceneSurface&) = delete;

  /// Builds the surface and its waves and rewinds the clock to 0. False,
  /// with `error()`, when the library refuses something.
  bool build(const Scene& scene);

  /// Advances to `frame` (one step of 1/frameRate seconds).
  void step(int frame);

  /// The current surface: positions and normals (scene frame), the planar
  /// UVs and the triangles. False, with `error()`, when a value is not finite.
  bool readFrame(FrameBuffers& frame);
  /// The rest pose in the scene frame (rest positions through the placement),
  /// with the same UVs and triangles; no normals.
  void readRestPose(FrameBuffers& frame) const;

  std::uint32_t vertexCount() const;
  std::uint32_t faceCount() const;
  double time() const;
  /// Names and kinds of the registered waves, in scene order.
  const std::vector<std::pair<std::string, std::string>>& waves() const { return waves_; }
  const std::string& error() const { return error_; }

 private:
  void computeTopology();

  std::unique_ptr<vantor::WaveSurface> surface_;
  double dt_ = 0.04;
  std::vector<std::pair<std::string, std::string>> waves_;
  // Fixed for the run: the mesh's triangles (output winding) and planar UVs.
  std::vector<std::uint32_t> triangles_;
  std::vector<float> uvs_;
  std::string error_;
};

/// Creates the library wave for one scene wave, with every parameter set.
/// Null, with `error`, when the library cannot create the kind.
vantor::Wave* createSceneWave(const WaveSettings& settings, std::uint32_t derivedSeed, std::string& error);

}  // namespace swtool
