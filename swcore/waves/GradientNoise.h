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

/// Noise at (x, y, z) from `table`: 0 at every lattice point, continuous with
/// a continuous gradient (the smoothstep weights have zero slope at cell
/// faces); 0 where a coordinate is not finite or beyond 2^62. Inline so that a per-vertex loop keeps it in registers.
inline double gradientNoise(const GradientNoiseTable& table, double x, double y, double z) {
  // Beyond 2^62 a coordinate has no fractional part left and its cell would
  // not fit the 64-bit integer; such (and non-finite) points get 0.
  constexpr double kLimit = 0x1.0p62;
  if (!(std::fabs(x) < kLimit && std::fabs(y) < kLimit && std::fabs(z) < kLimit)) return 0.0;
  const std::uint8_t* perm = kGradientNoisePermutation;
  const double cellX = std::floor(x);
  const double cellY = std::floor(y);
  const double cellZ = std::floor(z);
  const auto ix = static_cast<std::int64_t>(cellX);
  const auto iy = static_cast<std::int64_t>(cellY);
  const auto iz = static_cast<std::int64_t>(cellZ);
  const double fx = x - static_cast<double>(ix);
  const double fy = y - static_cast<double>(iy);
  const double fz = z - static_cast<double>(iz);
  // Smoothstep s = f²(3 − 2f): s(0) = 0, s(1) = 1, s'(0) = s'(1) = 0.
  const double sx = fx * fx * (3.0 - 2.0 * fx);
  const double sy = fy * fy * (3.0 - 2.0 * fy);
  const double sz = fz * fz * (3.0 - 2.0 * fz);

  // Sums are taken modulo 256 on the low byte of the two's-complement value,
  // so negative cells hash like their positive images.
  const auto lowByte = [](std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu); };
  const auto corner = [&](int a, int b, int c) {
    const std::uint8_t hashZ = perm[lowByte(iz + c)];
    const std::uint8_t hashY = perm[lowByte(hashZ + iy + b)];
    const double* g = table.gradient[perm[lowByte(hashY + ix + a)]];
    return g[0] * (fx - a) + g[1] * (fy - b) + g[2] * (fz - c);
  };
  const auto lerp = [](double s, double a, double b) { return a + s * (b - a); };

  const double x00 = lerp(sx, corner(0, 0, 0), corner(1, 0, 0));
  const double x10 = lerp(sx, corner(0, 1, 0), corner(1, 1, 0));
  const double x01 = lerp(sx, corner(0, 0, 1), corner(1, 0, 1));
  const double x11 = lerp(sx, corner(0, 1, 1), corner(1, 1, 1));
  const double y0 = lerp(sy, x00, x10);
  const double y1 = lerp(sy, x01, x11);
  return lerp(sz, y0, y1);
}

/// Noise from the shared table (built on first use).
inline double gradientNoise(double x, double y, double z) {
  return gradientNoise(gradientNoiseTable(), x, y, z);
}

}  // namespace vantor
