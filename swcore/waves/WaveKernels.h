#pragma once

// Per-vertex formulas of the closed-form wave kinds (spectrum, Gerstner,
// fractal), kept apart from the wave classes so that tests and benchmarks can
// call them on plain values. Each kind prepares, once per call, what does not
// depend on the vertex, and then evaluates one vertex with a few products and
// one or two transcendental calls.
//
// The wave classes run them over short blocks of vertices: gather the rest
// or current positions of a block into a small local array, evaluate, then
// write the block's records. The vertex and deformation records are large
// (216 and 64 bytes), and a loop that interleaves their loads and stores
// with library calls (sin, cos) keeps the memory system from running ahead;
// tight gather and scatter loops let it stream. Each vertex's arithmetic is
// the same whatever the blocking, so the results do not depend on it.

/// Vertices per block of the wave kinds' loops (a few hundred bytes of stack).
inline constexpr int kVertexBlock = 8;

#include <cmath>

#include "swcore/common/Vector.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/GradientNoise.h"

namespace vantor {

// --- Spectrum ---------------------------------------------------------------

/// One spectrum train with the wave's rotation folded in:
/// phase = kx·x + ky·y + kz·z + phase0 at a vertex (x, y, z).
///
/// Derivation, regular grid. The train's projected distance is
///   d = sin(atan2(Pz, Px) − θ) · sqrt(Pz² + Px²)
///     = Pz·cos θ − Px·sin θ                  (r sin a = Pz, r cos a = Px),
/// and the rotated point is P = (c·x − s·z, y, s·x + c·z), so
///   d = x·(s·cos θ − c·sin θ) + z·(c·cos θ + s·sin θ).
/// Custom mesh: d = a·Py + b·Px + e·Pz with a = sin θ cos ψ, b = cos θ cos ψ,
/// e = sin ψ, hence d = x·(b·c + e·s) + y·a + z·(e·c − b·s).
/// Then k·d − ω·t + φ = kx·x + ky·y + kz·z + (φ − ω·t). Exact in real
/// arithmetic; only the rounding differs from the three-step form, and no
/// atan2, sin or sqrt is left per vertex and train.
struct SpectrumTerm {  // 40 bytes
  double kx;
  double ky;
  double kz;
  double phase0;
  double amplitude;
};

/// Terms of trains first … first+count−1 of `spectrum` at time t, for the
/// rotation pair (cosAngle, sinAngle). The caller keeps the range inside
/// spectrum.trainCount().
inline void makeSpectrumTerms(const Espectro& spectrum, float cosAngle, float sinAngle, bool customMesh, double t,
                              int first, int count, SpectrumTerm* out) {
  const double c = cosAngle;
  const double s = sinAngle;
  for (int j = 0; j < count; ++j) {
    const int i = first + j;
    const float theta = spectrum.getDirections()[i];
    const double k = spectrum.getWaveNumbers()[i];
    SpectrumTerm& term = out[j];
    if (!customMesh) {
      const double cosTheta = std::cos(static_cast<double>(theta));
      const double sinTheta = std::sin(static_cast<double>(theta));
      term.kx = k * (s * cosTheta - c * sinTheta);
      term.ky = 0.0;
      term.kz = k * (c * cosTheta + s * sinTheta);
    } else {
      // The direction cosines are formed in float, as in CalculaH.
      const float psi = spectrum.getElevations()[i];
      const float cosPsi = std::cos(psi);
      const double a = static_cast<double>(std::sin(theta) * cosPsi);
      const double b = static_cast<double>(std::cos(theta) * cosPsi);
      const double e = static_cast<double>(std::sin(psi));
      term.kx = k * (b * c + e * s);
      term.ky = k * a;
      term.kz = k * (e * c - b * s);
    }
    term.phase0 = static_cast<double>(spectrum.getPhases()[i]) - static_cast<double>(spectrum.getOmegas()[i]) * t;
    term.amplitude = spectrum.getAmplitudes()[i];
  }
}

/// Height of one train for profile `Tipo` from q = cos(phase):
/// 1 → −A·q, 2 → e^q·(A·q), 3 → −A·|q|; any other profile adds nothing.
template <int Tipo>
inline double spectrumTrainHeight(double amplitude, double q) {
  if constexpr (Tipo == 1) {
    return -amplitude * q;
  } else if constexpr (Tipo == 2) {
    return std::exp(q) * (amplitude * q);
  } else if constexpr (Tipo == 3) {
    return -amplitude * std::fabs(q);
  } else {
    return 0.0;
  }
}

/// `height` plus the heights of `count` trains at (x, y, z), added in train
/// order so that the sum does not depend on how the trains were chunked.
template <int Tipo, bool CustomMesh>
inline double accumulateSpectrum(const SpectrumTerm* terms, int count, double x, double y, double z, double height) {
  for (int j = 0; j < count; ++j) {
    const SpectrumTerm& term = terms[j];
    double phase;
    if constexpr (CustomMesh) {
      phase = term.kx * x + term.ky * y + term.kz * z + term.phase0;
    } else {
      phase = term.kx * x + term.kz * z + term.phase0;
    }
    height += spectrumTrainHeight<Tipo>(term.amplitude, std::cos(phase));
  }
  return height;
}

// --- Gerstner -----------------------------------------------------------------

/// A Gerstner train prepared for one time: unit direction D, wave vector
/// K = k·D with k = 2π/wavelength, and the phase shift speed·k·time, so that a
/// vertex at rest position x₀ has phase p = K·x₀ − speed·k·time and moves by
/// (−Dx·A·sin p, A·cos p − Dy·A·sin p, −Dz·A·sin p): a circle of radius A in
/// the vertical plane along D, whose crests (p = 0) advance at `speed`.
struct GerstnerTrain {
  Vector3<double> direction;  // D
  Vector3<double> waveVector;  // K
  double phaseShift = 0.0;     // speed·k·time
  double amplitude = 0.0;      // A
  /// True when the wavelength gives no finite wave number (0 or NaN): a wave
  /// without a wavelength displaces nothing.
  bool flat = false;
};

/// direction in degrees from +x towards +z; amplitude and wavelength in
/// metres; speed in metres per second; time in seconds.
inline GerstnerTrain makeGerstnerTrain(float direction, float amplitude, float wavelength, float speed, double time) {
  GerstnerTrain train;
  const auto theta = static_cast<double>(direction * 0.017453292f);
  const double cosTheta = std::cos(theta);
  const double sinTheta = std::sin(theta);
  const double invLength = 1.0 / std::sqrt(cosTheta * cosTheta + 0.0 * 0.0 + sinTheta * sinTheta);
  train.direction = Vector3<double>(cosTheta * invLength, 0.0 * invLength, sinTheta * invLength);
  const double k = 6.283185307179586 / static_cast<double>(wavelength);
  if (!std::isfinite(k)) {
    train.flat = true;
    return train;
  }
  train.waveVector = train.direction * k;
  train.phaseShift = static_cast<double>(speed) * k * time;
  train.amplitude = amplitude;
  return train;
}

/// Phase of the vertex whose rest position is `rest` (mesh-local frame).
inline double gerstnerPhase(const GerstnerTrain& train, const Vector3<double>& rest) {
  const Vector3<double>& K = train.waveVector;
  return K.y * rest.y + K.x * rest.x + K.z * rest.z - train.phaseShift;
}

/// Displacement at a phase p, from s = sin p and q = cos p.
inline Vector3<double> gerstnerDisplacementAt(const GerstnerTrain& train, double s, double q) {
  const Vector3<double>& D = train.direction;
  const double A = train.amplitude;
  return {-D.x * A * s, A * q - D.y * A * s, -D.z * A * s};
}

/// Displacement of the vertex whose rest position is `rest` (mesh-local frame).
inline Vector3<double> gerstnerDisplacement(const GerstnerTrain& train, const Vector3<double>& rest) {
  if (train.flat) return {};
  const double p = gerstnerPhase(train, rest);
  return gerstnerDisplacementAt(train, std::sin(p), std::cos(p));
}

// --- Fractal --------------------------------------------------------------------

/// Longest octave list a fractal wave evaluates (and that a stream may set).
/// lacunarity^k grows the sampling frequency geometrically; past a few dozen
/// octaves the terms are below any displacement a mesh can show.
inline constexpr int kMaxFractalOctaves = 64;

/// The fractal wave's parameters for one evaluation: noise octaves at the
/// rotated, scaled rest position, drifted by `offset`.
struct FractalSampler {
  float cosAngle = 1.0f;
  float sinAngle = 0.0f;
  double scaleX = 1.0;
  double scaleZ = 1.0;
  double lacunarity = 2.0;
  Vector3<double> offset;
  int octaves = 0;  // 0 … kMaxFractalOctaves
  /// weights[k] of octave k and its factor: amplitude for octaves 0 and 1,
  /// detail·0.5 for octave 2, detail from octave 3 on.
  double weights[kMaxFractalOctaves] = {};
  double factors[kMaxFractalOctaves] = {};
  /// The noise y axis of each octave. The rest position has no y in the
  /// pattern (v = 0, then v·lacunarity per octave), so octave k samples every
  /// vertex at the same y = v_k + offset.y; `prepare` evaluates it once.
  NoiseAxis yAxes[kMaxFractalOctaves] = {};

  /// Fills `yAxes` from `lacunarity`, `offset` and `octaves`; call after setting them.
  void prepare() {
    double v = 0.0;
    for (int k = 0; k < octaves; ++k) {
      yAxes[k] = noiseAxis(v + offset.y);
      v *= lacunarity;
    }
  }
};

/// Fractal height at the rest position (x₀, z₀), for a prepared sampler:
/// Σₖ noise(u·Lᵏ + offset.x, v·Lᵏ + offset.y, w·Lᵏ + offset.z) · weightₖ · factorₖ
/// with (u, w) the rotated position shifted by 55 m and scaled by 0.2·scale.
inline double fractalHeight(const GradientNoiseTable& table, const FractalSampler& sampler, double x0, double z0) {
  const double c = sampler.cosAngle;
  const double s = sampler.sinAngle;
  // 55 m moves the sampling point off the origin, where every octave's
  // lattice meets and the noise is 0.
  double u = (c * x0 - s * z0 + 55.0) * 0.2 * sampler.scaleX;
  double w = (c * z0 + s * x0 + 55.0) * 0.2 * sampler.scaleZ;
  double height = 0.0;
  for (int k = 0; k < sampler.octaves; ++k) {
    const NoiseAxis ax = noiseAxis(u + sampler.offset.x);
    const NoiseAxis& ay = sampler.yAxes[k];
    const NoiseAxis az = noiseAxis(w + sampler.offset.z);
    const double n = ax.valid && ay.valid && az.valid ? gradientNoise(table, ax, ay, az) : 0.0;
    u *= sampler.lacunarity;
    w *= sampler.lacunarity;
    height += n * sampler.weights[k] * sampler.factors[k];
  }
  return height;
}

}  // namespace vantor
