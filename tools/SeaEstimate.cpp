#include "tools/SeaEstimate.h"

#include <algorithm>
#include <cmath>

#include "swcore/waves/PhillipsSpectrum.h"
#include "tools/SceneSurface.h"

namespace swtool {

namespace {

constexpr double kPi = 3.141592653589793;
// Gravity of the spectrum's dispersion (ω² = g·k), as the library uses it.
constexpr double kSpectrumGravity = 9.812865;

// Kinds whose surface at time t depends on t alone (no state carried from
// step to step), so a coarse copy stepped at any rate shows the same sea.
bool estimable(const std::string& kind) {
  return kind == "spectrum" || kind == "gerstner" || kind == "fractal" || kind == "ocean";
}

// The train of the spectrum that carries the most energy: its amplitudes
// follow sqrt(75·e^(−5/w²)/w⁵) over w = 2π·((i+1)/N)², whatever the band,
// and its frequencies are spread evenly over the band; deep-water waves.
void spectrumDominant(const WaveSettings& w, WaveEstimate& out) {
  const int trains = static_cast<int>(w.param("trains"));
  const double low = w.param("minFrequency"), high = w.param("maxFrequency");
  int best = 0;
  double bestEnergy = -1.0;
  for (int i = 0; i < trains; ++i) {
    const double ratio = double(i + 1) / trains;
    const double v = 2.0 * kPi * ratio * ratio;
    const double energy = std::exp(-5.0 / (v * v)) / std::pow(v, 5.0);
    if (energy > bestEnergy) {
      bestEnergy = energy;
      best = i;
    }
  }
  const double f = trains > 1 ? low + (high - low) * best / (trains - 1) : low;
  if (f <= 0.0) return;
  out.period = 1.0 / f;
  out.wavelength = kSpectrumGravity * out.period * out.period / (2.0 * kPi);
}

// The tile's mode with the most energy, P(k) + P(−k) over the tile's wave
// vectors 2π·(i, j)/patchSize, and its period by the dispersion at the
// ocean's depth, ω² = g·k·tanh(k·depth).
void oceanDominant(const WaveSettings& w, WaveEstimate& out) {
  const int n = 1 << static_cast<int>(w.param("resolutionPower"));
  const double patch = w.param("patchSize");
  const vantor::PhillipsSpectrum spectrum(
      float(w.param("windSpeed")), float(w.param("windDirection") * kPi / 180.0), float(w.param("spectrumAmplitude")),
      float(w.param("oppositeFactor")), float(w.param("directionalExponent")), float(w.param("smallWaveLength")));
  double bestEnergy = 0.0, bestK = 0.0;
  for (int i = -n / 2; i < n / 2; ++i)
    for (int j = -n / 2; j < n / 2; ++j) {
      const vantor::Vector2<float> k{float(2.0 * kPi * i / patch), float(2.0 * kPi * j / patch)};
      const double energy = spectrum.spatialValue(k) + spectrum.spatialValue({-k.x, -k.y});
      if (energy > bestEnergy) {
        bestEnergy = energy;
        bestK = std::sqrt(double(k.x) * k.x + double(k.y) * k.y);
      }
    }
  if (bestK <= 0.0) return;
  const double g = vantor::PhillipsSpectrum::GRAVITY_FORCE;
  out.wavelength = 2.0 * kPi / bestK;
  out.period = 2.0 * kPi / std::sqrt(g * bestK * std::tanh(bestK * w.param("depth")));
}

void dominant(const WaveSettings& w, WaveEstimate& out) {
  if (w.kind == "spectrum") spectrumDominant(w, out);
  if (w.kind == "ocean") oceanDominant(w, out);
  if (w.kind == "gerstner") {
    out.wavelength = w.param("wavelength");
    const double speed = std::fabs(w.param("speed"));
    if (speed > 0.0) out.period = out.wavelength / speed;
  }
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
    // A finer tile only adds short waves of little energy (the spectrum
    // falls as 1/k⁴) and the tile keeps each mode's draw whatever its size,
    // so 2^8 cells a side give the height of the largest tiles too.
    if (wave.kind == "ocean") wave.params["resolutionPower"] = std::min(wave.param("resolutionPower"), 8.0);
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
