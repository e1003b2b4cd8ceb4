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

/// How many vertices ahead the kinds' loops ask for the records they will
/// read and write (`prefetchLine`).
inline constexpr int kPrefetchAhead = 48;

#include <cmath>
#include <cstdint>
#include <cstring>

#include "swcore/common/Prefetch.h"
#include "swcore/common/Vector.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/GradientNoise.h"

namespace vantor {

// --- Sine and cosine ----------------------------------------------------------

/// Phases up to this size are reduced exactly by `sinCosBlock` (n · kPiOver2Hi
/// below is exact while |n| < 2²⁰, i.e. |x| < 1.6e6); larger or non-finite
/// phases go to the C library. A wave's phase is a wave number times a
/// distance on the mesh, minus ω·t: a million radians is a kilometre-sized
/// mesh of centimetre waves, or hours of simulated time.
inline constexpr double kFastPhaseLimit = 1.0e6;

namespace kernel_detail {

inline std::uint64_t bitsOf(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
inline double fromBits(std::uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

/// sin and/or cos of x[0 … count−1]; see sinCosBlock.
template <bool kSin, bool kCos>
inline void sinCosBlock(const double* __restrict x, int count, double* __restrict sinOut,
                        double* __restrict cosOut) {
  // x = n·π/2 + r with n the nearest integer to x·2/π and |r| ≤ π/4 (a hair
  // more when the product rounds across a midpoint). π/2 is split in a
  // 33-bit head and a tail (Cody–Waite), so x − n·head is exact and r is
  // correct to the rounding of the last subtraction.
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPiOver2Hi = 1.57079632673412561417e+00;
  constexpr double kPiOver2Lo = 6.07710050650619224932e-11;
  constexpr double kRoundShift = 6755399441055744.0;  // 1.5 · 2⁵²: adding it rounds to an integer
  // Minimax polynomials on [−π/4, π/4] (those of fdlibm's kernels):
  //   sin r = r + r³·(S1 + r²·S2 + … + r¹⁰·S6),
  //   cos r = 1 − r²/2 + r⁴·(C1 + r²·C2 + … + r¹⁰·C6), the 1 − r²/2 formed in
  //   two parts so that its rounding error is carried, not lost.
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  // Branch-free, so the loop runs two (SSE2) or four (AVX) phases per instruction.
  for (int j = 0; j < count; ++j) {
    const double v = x[j];
    const double shifted = v * kTwoOverPi + kRoundShift;
    const double n = shifted - kRoundShift;
    const double r = (v - n * kPiOver2Hi) - n * kPiOver2Lo;
    const double z = r * r;
    const double sinR = r + (z * r) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const double half = 0.5 * z;
    const double head = 1.0 - half;
    const double cosR = head + (((1.0 - head) - half) + z * (z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))))));
    // The low bits of `shifted` are n mod 4, the quadrant: odd quadrants swap
    // sin and cos; sin is negative in quadrants 2 and 3, cos in 1 and 2.
    const std::uint64_t quadrant = bitsOf(shifted);
    const std::uint64_t swap = std::uint64_t{0} - (quadrant & 1u);
    const std::uint64_t sinBits = bitsOf(sinR);
    const std::uint64_t cosBits = bitsOf(cosR);
    if constexpr (kSin) sinOut[j] = fromBits(((sinBits & ~swap) | (cosBits & swap)) ^ ((quadrant & 2u) << 62));
    if constexpr (kCos) cosOut[j] = fromBits(((cosBits & ~swap) | (sinBits & swap)) ^ (((quadrant + 1u) & 2u) << 62));
  }
  for (int j = 0; j < count; ++j) {
    if (std::fabs(x[j]) <= kFastPhaseLimit) continue;  // also taken by NaN
    if constexpr (kSin) sinOut[j] = std::sin(x[j]);
    if constexpr (kCos) cosOut[j] = std::cos(x[j]);
  }
}

}  // namespace kernel_detail

/// sin x[j] and cos x[j] for j = 0 … count−1, within kSinCosTolerance (an ulp
/// of 1) of the C library's values; the arrays do not overlap. Every value depends on its own x only, so the results are the
/// same however a loop is split into blocks.
inline void sinCosBlock(const double* x, int count, double* sinOut, double* cosOut) {
  kernel_detail::sinCosBlock<true, true>(x, count, sinOut, cosOut);
}
/// cos x[j] alone, the same values as `sinCosBlock`'s.
inline void cosBlock(const double* x, int count, double* cosOut) {
  kernel_detail::sinCosBlock<false, true>(x, count, nullptr, cosOut);
}
/// Largest difference from the C library's sin and cos that the blocks allow:
/// one unit in the last place of 1. The polynomials are within half an ulp
/// of the exact values on the reduced range and the reduction adds about
/// 1e-20; what remains is the rounding of both sides (1.1e-16 measured over
/// the whole range, against glibc).
inline constexpr double kSinCosTolerance = 2.3e-16;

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
/// Trains per call of `accumulateSpectrum`: its phases and cosines are held
/// in two stack arrays of this size. Callers hand longer lists in chunks.
inline constexpr int kSpectrumTrainChunk = 64;

/// `height` plus the heights of `count` (≤ kSpectrumTrainChunk) trains at
/// (x, y, z), added in train order so that the sum does not depend on how the
/// trains were chunked. The cosines are evaluated for all trains at once
/// (`cosBlock`), then added one by one.
template <int Tipo, bool CustomMesh>
inline double accumulateSpectrum(const SpectrumTerm* terms, int count, double x, double y, double z, double height) {
  double phase[kSpectrumTrainChunk];
  double q[kSpectrumTrainChunk];
  if (count > kSpectrumTrainChunk) count = kSpectrumTrainChunk;
  for (int j = 0; j < count; ++j) {
    const SpectrumTerm& term = terms[j];
    if constexpr (CustomMesh) {
      phase[j] = term.kx * x + term.ky * y + term.kz * z + term.phase0;
    } else {
      phase[j] = term.kx * x + term.kz * z + term.phase0;
    }
  }
  cosBlock(phase, count, q);
  for (int j = 0; j < count; ++j) height += spectrumTrainHeight<Tipo>(terms[j].amplitude, q[j]);
  return height;
}

/// Vertices per call of `accumulateSpectrumBlock` (its phases and cosines
/// are held in two stack arrays of this size).
inline constexpr int kSpectrumVertexBlock = 64;

/// `accumulateSpectrum` for `n` (≤ kSpectrumVertexBlock) vertices at once:
/// height[v] plus the heights of `count` trains at (x[v], y[v], z[v]), the
/// same bits as `accumulateSpectrum` gives each vertex (the same phase
/// expression, cosine and order of the additions). It runs train by train
/// over the vertices, so the cosines are taken for a whole block of phases at
/// a time, which vectorises better than the few trains of one vertex.
template <int Tipo, bool CustomMesh>
inline void accumulateSpectrumBlock(const SpectrumTerm* terms, int count, const double* x, const double* y,
                                    const double* z, double* height, int n) {
  double phase[kSpectrumVertexBlock];
  double q[kSpectrumVertexBlock];
  if (count > kSpectrumTrainChunk) count = kSpectrumTrainChunk;
  if (n > kSpectrumVertexBlock) n = kSpectrumVertexBlock;
  for (int k = 0; k < count; ++k) {
    const SpectrumTerm term = terms[k];
    for (int v = 0; v < n; ++v) {
      if constexpr (CustomMesh) {
        phase[v] = term.kx * x[v] + term.ky * y[v] + term.kz * z[v] + term.phase0;
      } else {
        phase[v] = term.kx * x[v] + term.kz * z[v] + term.phase0;
      }
    }
    cosBlock(phase, n, q);
    for (int v = 0; v < n; ++v) height[v] += spectrumTrainHeight<Tipo>(term.amplitude, q[v]);
  }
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

/// Displacement of the vertex whose rest position is `rest` (mesh-local
/// frame), with the sine and cosine of the wave's own loop (`sinCosBlock`).
inline Vector3<double> gerstnerDisplacement(const GerstnerTrain& train, const Vector3<double>& rest) {
  if (train.flat) return {};
  const double p = gerstnerPhase(train, rest);
  double s;
  double q;
  sinCosBlock(&p, 1, &s, &q);
  return gerstnerDisplacementAt(train, s, q);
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
