#pragma once

#include <vector>

#include "tools/Scene.h"

namespace swtool {

/// What a wave (or the sum of the waves) does to the water, in metres and
/// seconds, for `swcore info`.
struct WaveEstimate {
  /// False for kinds whose motion depends on their own history (springs,
  /// wakes, ...): nothing below is estimated for them.
  bool estimated = false;
  /// Significant wave height Hs = 4σ, σ the standard deviation of the
  /// surface height over the surface and over time (measured on a coarse
  /// copy of the surface), metres; includes the wave's weight.
  double significantHeight = 0.0;
  /// Wavelength and period of the component that carries the most energy;
  /// 0 when the kind has none (noise) or it does not move (period).
  double wavelength = 0.0;
  double period = 0.0;
};

struct SeaEstimate {
  std::vector<WaveEstimate> waves;  // one per scene wave, in order
  WaveEstimate sum;                 // every estimated active wave together
  bool sumLeavesOut = false;        // some active wave could not be estimated
  /// The surface the grid really covers, metres: the grid snaps the size to
  /// whole triangle sides along x and whole rows (side·√3/2) along z.
  double extentX = 0.0;
  double extentZ = 0.0;
};

/// The extent the regular grid of `surface` covers, metres (x, z).
std::pair<double, double> gridExtent(const SurfaceSettings& surface);

/// Estimates every wave of the scene and their sum. Builds coarse copies of
/// the surface (a few thousand vertices) and steps them over a stretch of
/// time, so it takes a fraction of a second whatever the scene's size.
SeaEstimate estimateSea(const Scene& scene);

}  // namespace swtool
