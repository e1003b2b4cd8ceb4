#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/MeshArrays.h"
#include "tools/OutputSink.h"
#include "tools/Scene.h"

class SWMalla;

namespace vantor {
class DVStatisticalOceanWave;
class VT_Image;
class WaveSurface;
class Wave;
}  // namespace vantor

namespace swtool {

class ExpressionWave;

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

  /// Makes `build` ask the first ocean wave for its folding measure, so
  /// that `readOceanTile` can hand out both of its maps.
  void setOceanBake(bool on) { oceanBake_ = on; }
  /// Builds the surface and its waves and rewinds the clock to 0. False,
  /// with `error()`, when the library refuses something.
  bool build(const Scene& scene);
  /// Called by `build` as soon as `triangles()` and `uvs()` hold their
  /// final values, before the waves are set up (the longer part of a
  /// build): work that needs only them can start beside the rest.
  void setTopologyReady(std::function<void()> ready) { topologyReady_ = std::move(ready); }

  /// Advances to `frame` (one step of 1/frameRate seconds), then deposits
  /// the scene's folding and crest foam.
  void step(int frame);
  /// Sets the clock as `frames` steps from a fresh build leave it (the sum
  /// of the steps, to the last bit), for a surface whose state follows from
  /// the clock alone.
  void setClockAfter(int frames);
  /// Whether the surface has a foam layer (the scene's "foam" block).
  bool hasFoam() const { return foam_.enabled; }
  /// The foam image of the current frame (grey in R, G, B; v = 0 on the
  /// bottom row, as the UVs lay it on the surface). Empty without foam.
  void readFoam(vantor::VT_Image& image) const;
  /// The first ocean wave's tile of the current frame; empty without one.
  void readOceanTile(OceanTileFrame& tile) const;

  /// The current surface's positions and normals (scene frame), x, y, z per
  /// vertex; its UVs and triangles are those of every frame (readRestPose).
  /// False, with `error()`, when a value is not finite.
  bool readFrame(std::vector<float>& positions, std::vector<float>& normals) {
    return readFrame(positions, normals, true);
  }
  /// The same; without `withNormals`, `normals` is left empty (their
  /// values are still checked), for frames no output reads normals of.
  bool readFrame(std::vector<float>& positions, std::vector<float>& normals, bool withNormals);
  /// The rest pose in the scene frame (rest positions through the placement),
  /// with the same UVs and triangles; no normals.
  void readRestPose(FrameBuffers& frame) const;
  /// The rest positions alone (readRestPose's), x, y, z per vertex.
  void readRestPositions(std::vector<float>& positions) const;
  /// The triangles (three vertex indices each, the outputs' winding) and the
  /// planar UVs (u, v per vertex) of every frame, held for the run.
  const std::vector<std::uint32_t>& triangles() const { return triangles_; }
  const std::vector<float>& uvs() const { return uvs_; }

  /// The library's mesh as it stands (for the library's own file writers).
  const SWMalla& mesh() const;
  std::uint32_t vertexCount() const;
  std::uint32_t faceCount() const;
  double time() const;
  /// Names and kinds of the registered waves, in scene order.
  const std::vector<std::pair<std::string, std::string>>& waves() const { return waves_; }
  const std::string& error() const { return error_; }
  /// The library surface, for the bodies that float on it.
  vantor::WaveSurface& library() { return *surface_; }

 private:
  void computeTopology();
  // Foam where the ocean tiles fold, and where the mesh's faces are squeezed
  // horizontally (crests of every wave kind).
  void depositFoldingFoam();
  void depositCrestFoam();
  // False, with `error_`, when an expression wave's formula gave a value
  // that is not finite (named by its place in the scene).
  bool checkExpressions();

  std::unique_ptr<vantor::WaveSurface> surface_;
  double dt_ = 0.04;
  std::vector<std::pair<std::string, std::string>> waves_;
  // Fixed for the run: the mesh's triangles (output winding) and planar UVs.
  std::vector<std::uint32_t> triangles_;
  std::vector<float> uvs_;
  FoamSettings foam_;
  bool oceanBake_ = false;
  const vantor::DVStatisticalOceanWave* bakedOcean_ = nullptr;
  std::vector<vantor::DVStatisticalOceanWave*> foldingOceans_;
  std::vector<std::pair<std::size_t, const ExpressionWave*>> expressions_;  // scene index, wave
  // Signed x–z area of each face at rest, mesh frame; only for the crest foam.
  std::vector<double> restFaceAreas_;
  std::function<void()> topologyReady_;
  std::string error_;
};

}  // namespace swtool
