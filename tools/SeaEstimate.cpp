#include "tools/SeaEstimate.h"

#include <algorithm>
#include <cmath>

#include "tools/SceneSurface.h"

namespace swtool {

namespace {

// Kinds whose surface at time t depends on t alone (no state carried from
// step to step), so a coarse copy stepped at any rate shows the same sea.
bool estimable(const std::string& kind) {
  const WaveKindInfo* info = findWaveKind(kind);
  return info != nullptr && info->dependsOnTimeOnly;
}

void dominant(const WaveSettings& w, WaveEstimate& out) {
  const WaveKindInfo* info = findWaveKind(w.kind);
  if (info != nullptr && info->dominant != nullptr) info->dominant(w, out.wavelength, out.period);
}

// 4σ of the heights of a coarse copy of the scene's surface in which only
// the waves `on` are active, sampled at every vertex over `seconds`.
double measureSignificantHeight(const Scene& scene, const std::vector<bool>& on, double seconds) {
  Scene probe;
  probe.seed = scene.seed;
  probe.surface.sizeX = scene.surface.sizeX;
  probe.surface.sizeZ = scene.surface.sizeZ;
  // About 48 triangle sides along the longer side: a few thousand vertices.
  probe.surface.polygonSize =
      std::max(scene.surface.polygonSize, std::max(scene.surface.sizeX, scene.surface.sizeZ) / 48.0);
  constexpr int kSamples = 64;
  probe.surface.frameRate = std::max(1, static_cast<int>(std::lround(kSamples / seconds)));
  probe.surface.workers = 1;
  // Same waves in the same places, so every wave keeps its seed and draws.
  probe.waves = scene.waves;
  for (std::size_t i = 0; i < probe.waves.size(); ++i) {
    WaveSettings& wave = probe.waves[i];
    wave.active = wave.active && on[i];
    const WaveKindInfo* info = findWaveKind(wave.kind);
    if (info != nullptr && info->coarsen != nullptr) info->coarsen(wave);
  }
  SceneSurface surface;
  if (!surface.build(probe)) return 0.0;
  std::vector<float> positions, normals;
  double sum = 0.0, sumOfSquares = 0.0;
  std::uint64_t count = 0;
  const int steps = static_cast<int>(std::ceil(seconds * probe.surface.frameRate));
  for (int frame = 1; frame <= steps; ++frame) {
    surface.step(frame);
    if (!surface.readFrame(positions, normals)) return 0.0;
    for (std::size_t v = 1; v < positions.size(); v += 3) {
      sum += positions[v];
      sumOfSquares += double(positions[v]) * positions[v];
      ++count;
    }
  }
  if (count == 0) return 0.0;
  const double mean = sum / double(count);
  return 4.0 * std::sqrt(std::max(0.0, sumOfSquares / double(count) - mean * mean));
}

}  // namespace

std::pair<double, double> gridExtent(const SurfaceSettings& surface) {
  const GridSize grid = gridSizeOf(surface.sizeX, surface.sizeZ, surface.polygonSize);
  if (grid.columns == 0) return {0.0, 0.0};
  return {double(grid.columns - 1) * surface.polygonSize,
          double(grid.rows - 1) * surface.polygonSize * 0.8660254037844386};
}

SeaEstimate estimateSea(const Scene& scene) {
  SeaEstimate sea;
  std::tie(sea.extentX, sea.extentZ) = gridExtent(scene.surface);
  sea.waves.resize(scene.waves.size());
  // Long enough to hold several of the longest periods (at least 20 s).
  double seconds = 20.0;
  for (std::size_t i = 0; i < scene.waves.size(); ++i) {
    if (!estimable(scene.waves[i].kind)) continue;
    sea.waves[i].estimated = true;
    dominant(scene.waves[i], sea.waves[i]);
    seconds = std::max(seconds, std::min(120.0, 4.0 * sea.waves[i].period));
  }
  std::vector<bool> all(scene.waves.size(), false);
  double largest = -1.0;
  for (std::size_t i = 0; i < scene.waves.size(); ++i) {
    WaveEstimate& wave = sea.waves[i];
    if (!wave.estimated) {
      sea.sumLeavesOut = sea.sumLeavesOut || scene.waves[i].active;
      continue;
    }
    std::vector<bool> one(scene.waves.size(), false);
    one[i] = true;
    all[i] = true;
    wave.significantHeight = scene.waves[i].active ? measureSignificantHeight(scene, one, seconds) : 0.0;
    // The sum's dominant wave is that of the wave with the most energy.
    if (wave.significantHeight > largest) {
      largest = wave.significantHeight;
      sea.sum.wavelength = wave.wavelength;
      sea.sum.period = wave.period;
    }
  }
  sea.sum.estimated = largest >= 0.0;
  if (sea.sum.estimated) sea.sum.significantHeight = measureSignificantHeight(scene, all, seconds);
  return sea;
}

}  // namespace swtool
