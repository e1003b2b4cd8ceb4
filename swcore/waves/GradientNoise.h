#pragma once

#include <cmath>
#include <cstdint>

namespace vantor {

/// The fractal wave's lattice gradient noise: 256 random unit gradients
/// shared by every fractal wave of the process, hashed through a fixed
/// permutation of 0 … 255.
struct GradientNoiseTable {
  double gradient[256][3];
};

/// Fixed permutation of the lattice hash.
extern const std::uint8_t kGradientNoisePermutation[256];

/// Seed the table is built from when nothing seeded it before its first use.
inline constexpr int kGradientNoiseDefaultSeed = 665;

/// The shared table, built with the default seed on the first call unless
/// seedGradientNoise came first. The first build is guarded, so any number
/// of threads may make the first call at once and all see one table.
const GradientNoiseTable& gradientNoiseTable();

/// Rebuilds the shared table from `seed` through the C runtime's srand/rand
/// (15 bits a draw), which also moves the process's rand sequence. Host
/// thread only, never while a step runs: every fractal wave reads the table.
void seedGradientNoise(int seed);

/// One coordinate of a noise sample: its lattice cell, the offset f in the
/// cell and the smoothstep weight s = f²(3 − 2f) (s(0) = 0, s(1) = 1, and
/// s'(0) = s'(1) = 0, so the noise has a continuous gradient across cells).
struct NoiseAxis {
  std::int64_t cell = 0;
  double f = 0.0;
  double s = 0.0;
  /// False when the coordinate is not finite or beyond 2^62: it has no
  /// fractional part left and its cell would not fit the 64-bit integer.
  bool valid = false;
};

inline NoiseAxis noiseAxis(double coordinate) {
  NoiseAxis axis;
  if (!(std::fabs(coordinate) < 0x1.0p62)) return axis;
  axis.cell = static_cast<std::int64_t>(std::floor(coordinate));
  axis.f = coordinate - static_cast<double>(axis.cell);
  axis.s = axis.f * axis.f * (3.0 - 2.0 * axis.f);
  axis.valid = true;
  return axis;
}

/// Noise at a point given by its three (valid) axes. A caller whose points
/// share a coordinate computes that axis once.
inline double gradientNoise(const GradientNoiseTable& table, const NoiseAxis& ax, const NoiseAxis& ay,
                            const NoiseAxis& az) {
  const std::uint8_t* perm = kGradientNoisePermutation;
  // Sums are taken modulo 256 on the low byte of the two's-complement value,
  // so negative cells hash like their positive images.
  const auto lowByte = [](std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu); };
  const auto corner = [&](int a, int b, int c) {
    const std::uint8_t hashZ = perm[lowByte(az.cell + c)];
    const std::uint8_t hashY = perm[lowByte(hashZ + ay.cell + b)];
    const double* g = table.gradient[perm[lowByte(hashY + ax.cell + a)]];
    return g[0] * (ax.f - a) + g[1] * (ay.f - b) + g[2] * (az.f - c);
  };
  const auto lerp = [](double s, double a, double b) { return a + s * (b - a); };

  const double x00 = lerp(ax.s, corner(0, 0, 0), corner(1, 0, 0));
  const double x10 = lerp(ax.s, corner(0, 1, 0), corner(1, 1, 0));
  const double x01 = lerp(ax.s, corner(0, 0, 1), corner(1, 0, 1));
  const double x11 = lerp(ax.s, corner(0, 1, 1), corner(1, 1, 1));
  const double y0 = lerp(ay.s, x00, x10);
  const double y1 = lerp(ay.s, x01, x11);
  return lerp(az.s, y0, y1);
}

/// Noise at (x, y, z) from `table`: 0 at every lattice point, continuous with
/// a continuous gradient; 0 where a coordinate is not finite or beyond 2^62.
inline double gradientNoise(const GradientNoiseTable& table, double x, double y, double z) {
  const NoiseAxis ax = noiseAxis(x);
  const NoiseAxis ay = noiseAxis(y);
  const NoiseAxis az = noiseAxis(z);
  if (!(ax.valid && ay.valid && az.valid)) return 0.0;
  return gradientNoise(table, ax, ay, az);
}

/// Noise from the shared table (built on first use).
inline double gradientNoise(double x, double y, double z) {
  return gradientNoise(gradientNoiseTable(), x, y, z);
}

}  // namespace vantor
