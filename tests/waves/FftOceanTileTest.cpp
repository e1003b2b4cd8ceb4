/*
 * Tests the FFT ocean tile from seed to surface: the Gaussian random table, the wave-vector layout
 * of the spectrum grid, the Phillips spectrum, and the heights and displacements that each
 * prepareUpdate and update pair produces. Every tile comes from makeTile applied to a TileSetup
 * whose defaults a test overrides field by field. Physical checks compare the tile with
 * independent computations: a general complex inverse FFT of its spectrum, Parseval's identity,
 * the dispersion phase speed of one mode and Gerstner orbits, with tolerances sized to float
 * arithmetic. keepSingleMode reduces the spectrum to one mode, and projectOnMode reads that mode's
 * complex amplitude back from the heights. Later tests cover index wrapping, the choppy and
 * Jacobian switches, worker-count independence, and degenerate sizes, depths and times.
 */
#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "swcore/host/Cfft.h"

namespace vantor {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGravity = 9.81;  // the tile's g
// Relative agreement of float sums over a few thousand cells.
constexpr double kFloatSum = 1e-4;
// One or two ulps of a float of order 1.
constexpr double kFloatUlps = 2.5e-7;

// Shared defaults: a 64 by 64 grid over a 500 by 500 tile in depth 200 with a fixed seed. Tests
// change only the fields their case needs, so the default M = N = 64 is assumed wherever a test
// writes 64 directly.
struct TileSetup {
  int M = 64, N = 64;
  float windSpeed = 30.0f, windAngleDeg = 45.0f, amplitude = 0.00001f, opposite = 0.5f, exponent = 2.0f,
        smallWave = 0.1f, sizeX = 500.0f, sizeZ = 500.0f, depth = 200.0f;
  int seed = 4217;
};

StatisticalOceanSurface_OwnFFT makeTile(const TileSetup& s) {
  // Fields are passed in constructor order. The factor 0.017453292 is π/180, so the wind angle
  // reaches the tile in radians while TileSetup keeps it in degrees.
  return StatisticalOceanSurface_OwnFFT(s.M, s.N, s.windSpeed, s.windAngleDeg * 0.017453292f, s.amplitude,
                                        s.opposite, s.exponent, s.smallWave, s.sizeX, s.sizeZ, s.depth, s.seed);
}

// A tile whose spectrum holds one mode: h₀ = amplitude at cell (i, j), no
// mirror term, so the heights are 2·s·amplitude·cos(K·x + ωt).
void keepSingleMode(StatisticalOceanSurface_OwnFFT& tile, int i, int j, float amplitude) {
  // Both halves are cleared before one cell is written, so exactly one nonzero coefficient remains
  // and the mirror array contributes nothing.
  tile.refH0().setZero();
  tile.refH0Mirror().setZero();
  // The imaginary part is zero, so h₀ is real.
  tile.refH0()(i, j) = {amplitude, 0.0f};
}

// Σ_x h(x) · exp(−i K(i, j)·x) over the grid: the complex amplitude of mode (i, j).
std::complex<double> projectOnMode(const StatisticalOceanSurface_OwnFFT& tile, int mi, int mj) {
  std::complex<double> sum = 0;
  for (int i = 0; i < tile.getM(); ++i)
    for (int j = 0; j < tile.getN(); ++j) {
      Vector3<float> d;
      // disp_ij fills all three components, but only y, the height, enters the projection.
      tile.disp_ij(i, j, d);
      // The phase is computed in double from integer indices, so its rounding stays far below that
      // of the float heights. For example, mode (1, 0) on 64 rows advances 2π/64 per row.
      const double phase = 2 * kPi * (double(mi) * i / tile.getM() + double(mj) * j / tile.getN());
      // Multiplying by exp(−i·phase) and summing over one full period picks out the (mi, mj)
      // coefficient, because every other mode sums to zero on the grid.
      sum += double(d.y) * std::complex<double>(std::cos(phase), -std::sin(phase));
    }
  return sum;
}

// Two by two tiles keep construction cheap, and the table does not depend on grid size, as a later
// test shows.
TEST(RandomTable, DrawsOfTheGenerator) {
  // First two pairs worked out from the generator by hand (float arithmetic);
  // seed −1 rejects four candidate points on the way.
  struct Case {
    int seed;
    float draws[4];
  } cases[] = {
      {0, {0.157742128f, 0.407624215f, -1.49658501f, -0.508198559f}},
      {4217, {-0.0697748065f, -0.40608561f, -0.839120269f, -1.0479722f}},
      {-1, {-1.09707606f, -0.578696191f, 0.534048915f, -1.29058886f}},
  };
  for (const Case& c : cases) {
    TileSetup setup;
    setup.M = setup.N = 2;
    setup.seed = c.seed;
    const auto tile = makeTile(setup);
    Array<Tuple2<float, float>> table;
    // The return value is the number of entries built. It must equal kRandTableSize, which the
    // next assertion pins to 131072 pairs.
    ASSERT_EQ(StatisticalOceanSurface_OwnFFT::kRandTableSize, tile.buildRandLookupTable(table));
    ASSERT_EQ(131072u, table.size());
    for (int k = 0; k < 2; ++k) {
      // Four times kFloatUlps allows a few float ulps of drift from the hand-worked values.
      EXPECT_NEAR(table[k].first, c.draws[2 * k], kFloatUlps * 4) << c.seed;
      EXPECT_NEAR(table[k].second, c.draws[2 * k + 1], kFloatUlps * 4) << c.seed;
    }
  }
}

TEST(RandomTable, IsStandardNormalAndKeepsLargeStorage) {
  const auto tile = makeTile({});
  Array<Tuple2<float, float>> table;
  // The reserved 200000 exceeds the 131072 entries the table needs, so building it must not
  // reallocate, and the data pointer must stay the same.
  table.reserve(200000);
  const auto* storage = table.data();
  tile.buildRandLookupTable(table);
  EXPECT_EQ(storage, table.data()) << "storage large enough is reused";
  double sum = 0, squares = 0;
  for (const auto& pair : table) {
    sum += pair.first + pair.second;
    squares += double(pair.first) * pair.first + double(pair.second) * pair.second;
  }
  // Both members of each pair are pooled as samples: n = 2·131072 = 262144.
  const double n = 2.0 * table.size(), mean = sum / n, variance = squares / n - mean * mean;
  // Four standard errors of 262144 unit Gaussians: 4/√n and 4·√(2/n).
  EXPECT_NEAR(mean, 0.0, 4 / std::sqrt(n));
  EXPECT_NEAR(variance, 1.0, 4 * std::sqrt(2 / n));
}

// Tiles a and b differ in grid size and wind speed but share a seed, so their tables must match
// byte for byte. Tile c bumps the seed by one, which must change even the first draw.
TEST(FftOceanTile, SameSeedSameOceanWhateverElseDiffers) {
  TileSetup a, b;
  b.M = b.N = 16;
  b.windSpeed = 5.0f;
  Array<Tuple2<float, float>> tableA, tableB, tableC;
  makeTile(a).buildRandLookupTable(tableA);
  makeTile(b).buildRandLookupTable(tableB);
  EXPECT_EQ(0, std::memcmp(tableA.data(), tableB.data(), tableA.size() * sizeof(tableA[0])));
  TileSetup c;
  c.seed = a.seed + 1;
  makeTile(c).buildRandLookupTable(tableC);
  EXPECT_NE(tableA[0].first, tableC[0].first);

  // Two tiles built from one setup and advanced to the same time must give byte-identical heights.
  // The test compares with memcmp, not with a tolerance.
  auto first = makeTile(a), second = makeTile(a);
  first.prepareUpdate(2.5f, 1.0f);
  first.update();
  second.prepareUpdate(2.5f, 1.0f);
  second.update();
  EXPECT_EQ(0, std::memcmp(first.getHeights().data(), second.getHeights().data(),
                           first.getHeights().size() * sizeof(float)));
}

TEST(FftOceanTile, WaveVectorsRunAlongRowsAndColumns) {
  TileSetup setup;
  setup.M = 4;
  setup.N = 8;
  setup.sizeX = 100.0f;
  setup.sizeZ = 50.0f;
  const auto tile = makeTile(setup);
  // Wave numbers step by 2π over the tile length on each axis. Rows step along x over sizeX = 100,
  // and columns step along z over sizeZ = 50.
  const double dx = 2 * kPi / 100, dz = 2 * kPi / 50;
  struct Case {
    int i, j;
    double kx, kz;
    const char* why;
  } cases[] = {
      {0, 0, 0, 0, "mean level"},
      {1, 0, dx, 0, "first row: one wave along x"},
      {2, 0, 2 * dx, 0, "row M/2 is the positive Nyquist"},
      {3, 0, -dx, 0, "rows above M/2 are negative"},
      {0, 4, 0, 4 * dz, "column N/2"},
      {0, 5, 0, -3 * dz, "columns above N/2 are negative"},
      {3, 7, -dx, -dz, "both negative"},
  };
  for (const Case& c : cases) {
    // The second component of the Vector2, y, holds the z part of K.
    const Vector2<float> K = tile.getWaveVectors()(c.i, c.j);
    EXPECT_NEAR(K.x, c.kx, 1e-6) << c.why;
    EXPECT_NEAR(K.y, c.kz, 1e-6) << c.why;
    // The wave number must equal the length of K. For example, cell (3, 7) gives hypot(−dx, −dz).
    EXPECT_NEAR(tile.getWaveNumbers()(c.i, c.j), std::hypot(c.kx, c.kz), 1e-6) << c.why;
  }
}

TEST(PhillipsSpectrum, FollowsTheFormula) {
  const float V = 20.0f, A = 0.5f, opposite = 0.25f, p = 2.0f, l = 0.5f;
  const PhillipsSpectrum spectrum(V, 0.0f, A, opposite, p, l);  // wind along +x
  // L = V²/g is the largest wave: 20·20/9.81 ≈ 40.8.
  const double L = double(V) * V / kGravity;
  // The reference gives P = |alignment|^p · A · exp(−1/(kL)²) · exp(−(lk)²) / k⁴. The caller
  // supplies the alignment, and against the wind it passes −opposite, whose magnitude scales the
  // value.
  auto reference = [&](double k, double alignment) {
    return std::pow(std::fabs(alignment), p) * A * std::exp(-1 / (L * L * k * k)) * std::exp(-l * l * k * k) /
           std::pow(k, 4);
  };
  // With wind along +x, the spectrum treats a k pointing along −x as aligned. So (−0.1, 0) gets
  // full weight and (0.1, 0) is scaled by opposite. The oblique k (−0.3, −0.4) has length 0.5 and
  // alignment 0.6.
  struct Case {
    Vector2<float> k;
    double expected;
    const char* why;
  } cases[] = {
      {{0, 0}, 0.0, "no wave at k = 0"},
      {{-0.1f, 0}, reference(0.1, 1.0), "−k along the wind: full alignment"},
      {{0.1f, 0}, reference(0.1, -opposite), "against the wind: damped by the opposite factor"},
      {{0, 0.1f}, 0.0, "across the wind"},
      {{-0.3f, -0.4f}, reference(0.5, 0.6), "oblique"},
  };
  // The tolerance is 1e-5 relative, plus a tiny absolute term so that the cases expecting exactly
  // zero still compare.
  for (const Case& c : cases) EXPECT_NEAR(spectrum.spatialValue(c.k), c.expected, 1e-5 * c.expected + 1e-30) << c.why;
  EXPECT_NEAR(spectrum.getLargestWave(), L, 1e-5 * L);
}

TEST(FftOceanTile, MeanLevelHasNoWave) {
  auto tile = makeTile({});
  // Cell (0, 0) has k = 0, where the spectrum is zero, so the coefficient and its mirror must both
  // be exactly zero.
  EXPECT_EQ(0.0f, tile.refH0()(0, 0).x);
  EXPECT_EQ(0.0f, tile.refH0()(0, 0).y);
  EXPECT_EQ(0.0f, tile.refH0Mirror()(0, 0).x);
  EXPECT_EQ(0.0f, tile.refH0Mirror()(0, 0).y);
}

// The spectrum with its mirrored half is Hermitian: the general complex
// inverse of it is real, and equals the tile's own real transform.
TEST(FftOceanTile, HermitianCompletionMakesTheInverseReal) {
  struct Case {
    int M, N;
    float windDeg;
    const char* why;
  } cases[] = {
      {64, 64, 45.0f, "square tile, oblique wind"},
      {32, 16, 0.0f, "wind along x: column 0 carries most energy"},
      {16, 32, 90.0f, "wind along z"},
      {2, 2, 30.0f, "every cell its own mirror"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TileSetup setup;
    setup.M = c.M;
    setup.N = c.N;
    setup.windAngleDeg = c.windDeg;
    setup.sizeX = setup.sizeZ = 100.0f;
    auto tile = makeTile(setup);
    // s is the amplitude scale passed to prepareUpdate. It multiplies both the spectrum read here
    // and the heights compared below.
    const float s = 0.5f;
    tile.prepareUpdate(3.0f, s);
    const std::size_t count = std::size_t(c.M) * c.N;
    std::vector<float> re(count), im(count);
    double largestHeight = 0;
    for (int i = 0; i < c.M; ++i)
      for (int j = 0; j < c.N; ++j) {
        const Vector2<float> v = tile.heightSpectrumAt(i, j);
        // Each coefficient is scaled by M·N before Cfft's inverse. With that scaling, the real
        // result must match the tile's heights cell by cell in the final loop.
        re[std::size_t(i) * c.N + j] = v.x * float(count);
        im[std::size_t(i) * c.N + j] = v.y * float(count);
      }
    Cfft fft;
    ASSERT_TRUE(fft.create());
    // The arrays are row-major with index i·N + j, the same layout as getHeights, so the indices
    // compare directly.
    ASSERT_TRUE(fft.inverseFft2d(c.M, c.N, re.data(), im.data()));
    // The spectrum was fixed by prepareUpdate. update only turns it into heights and does not
    // alter what heightSpectrumAt returned.
    tile.update();
    for (std::size_t k = 0; k < count; ++k) largestHeight = std::max(largestHeight, double(std::fabs(re[k])));
    // A zero field would make the tolerances below, which are relative to the largest height,
    // meaningless.
    ASSERT_GT(largestHeight, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
      // An imaginary part within 1e-5 of the largest height shows that the mirrored half completes
      // a Hermitian spectrum, even on a 2 by 2 grid where every cell is its own mirror.
      EXPECT_NEAR(im[k], 0.0, 1e-5 * largestHeight) << k;
      EXPECT_NEAR(tile.getHeights().data()[k], re[k], 1e-5 * largestHeight) << k;
    }
  }
}

// Parseval: the mean square height of the tile is the energy of its spectrum.
TEST(FftOceanTile, HeightVarianceEqualsSpectrumEnergy) {
  TileSetup setup;
  setup.M = 64;
  setup.N = 32;
  setup.sizeX = 200.0f;
  setup.sizeZ = 100.0f;
  auto tile = makeTile(setup);
  // The time of 7 and the scale of 0.01 are arbitrary, because the identity holds for any frame.
  tile.prepareUpdate(7.0f, 0.01f);
  double energy = 0;
  for (int i = 0; i < setup.M; ++i)
    for (int j = 0; j < setup.N; ++j) {
      const Vector2<float> v = tile.heightSpectrumAt(i, j);
      energy += double(v.x) * v.x + double(v.y) * v.y;
    }
  tile.update();
  double sum = 0, squares = 0;
  const auto& heights = tile.getHeights();
  for (std::uint32_t k = 0; k < heights.size(); ++k) {
    sum += heights.data()[k];
    squares += double(heights.data()[k]) * heights.data()[k];
  }
  // The squared mean is subtracted, so a nonzero mean level would not count as wave energy.
  const double mean = sum / heights.size(), variance = squares / heights.size() - mean * mean;
  ASSERT_GT(energy, 0.0);
  // The tolerance scales with the rms height √energy.
  EXPECT_NEAR(mean, 0.0, 1e-6 * std::sqrt(energy)) << "the mean level carries no energy";
  // kFloatSum allows for the relative error of float sums over the 64·32 = 2048 cells.
  EXPECT_NEAR(variance, energy, kFloatSum * energy);
}

// One mode must travel at the phase speed c = sqrt(g·tanh(k·h)/k) of the
// finite-depth dispersion relation, in the direction −K (downwind).
TEST(FftOceanTile, SingleModeTravelsAtDispersionPhaseSpeed) {
  struct Case {
    int i, j;
    float depth;
    float t0;
    const char* why;
  } cases[] = {
      {3, 1, 4.0f, 0.0f, "shallow: tanh(k·h) well below 1"},
      {60, 5, 1000.0f, 0.0f, "deep water, mode in a row above M/2"},
      {2, 0, 8.0f, 0.0f, "mode in column 0, completed by the mirror"},
      {3, 1, 4.0f, 3000.0f, "late in the animation: large phases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TileSetup setup;
    setup.depth = c.depth;
    setup.sizeX = setup.sizeZ = 200.0f;
    auto tile = makeTile(setup);
    // The cell indices refer to the default 64 by 64 grid, which is why the amplitude below uses
    // 64·64.
    keepSingleMode(tile, c.i, c.j, 0.25f);
    const Vector2<float> K = tile.getWaveVectors()(c.i, c.j);
    const double k = std::hypot(double(K.x), double(K.y));
    // ω comes from the finite-depth relation. In deep water, tanh tends to 1 and ω tends to
    // √(g·k). For shallow depths it is smaller.
    const double omega = std::sqrt(kGravity * k * std::tanh(k * c.depth));
    const double dt = 0.5 / omega;  // half a radian: no ambiguity of 2π

    // Each frame needs prepareUpdate and then update before disp_ij reads the heights.
    tile.prepareUpdate(c.t0, 1.0f);
    tile.update();
    const auto before = projectOnMode(tile, c.i, c.j);
    tile.prepareUpdate(c.t0 + float(dt), 1.0f);
    tile.update();
    // The expected amplitude on the mode is M·N·s·|h₀| = 64·64·1·0.25 = 1024.
    const auto after = projectOnMode(tile, c.i, c.j);

    // h = 2·s·|h₀|·cos(K·x + ωt): amplitude M·N·s·|h₀| on the mode.
    EXPECT_NEAR(std::abs(before), 64.0 * 64.0 * 0.25, 1e-4 * 64 * 64 * 0.25);
    // The arg of after over before is the phase advance in (−π, π]. Here it is about +0.5 rad,
    // because dt covers half a radian.
    const double phaseAdvance = std::arg(after / before);
    // Phase K·x + ωt constant: crests move along −K at ω/k.
    const double speed = phaseAdvance / (k * dt);
    // At t = 3000, float time loses about 2.4e-4 of resolution, so the phase step carries more
    // rounding and the tolerance is widened.
    const double tolerance = c.t0 > 0 ? 1e-3 : 1e-5;  // float time: ulp(3000 s) ≈ 2.4e-4 s
    EXPECT_NEAR(speed, omega / k, tolerance * omega / k);
  }
}

// With λ = 1 a single mode moves each surface point on a circle whose radius
// is the amplitude (a Gerstner orbit), forward at the crest.
TEST(FftOceanTile, ChoppySingleModeMovesOnGerstnerOrbits) {
  TileSetup setup;
  setup.sizeX = setup.sizeZ = 200.0f;
  auto tile = makeTile(setup);
  keepSingleMode(tile, 4, 3, 0.5f);
  tile.activeChoppyness(true);
  tile.setChoppyFactor(1.0f);
  const Vector2<float> K = tile.getWaveVectors()(4, 3);
  const double k = std::hypot(double(K.x), double(K.y));
  // Unit vector along K in the xz-plane, used to split the horizontal displacement into along-wave
  // and across-wave parts.
  const double ux = K.x / k, uz = K.y / k;
  // The height amplitude is 2·s·|h₀| = 2·1·0.5 = 1. With λ = 1 the horizontal amplitude matches
  // it, so the orbit radius is 1.
  const double radius = 2 * 0.5;
  tile.prepareUpdate(1.0f, 1.0f);
  tile.update();
  // Choppiness is active, so the frame must have produced horizontal displacement grids.
  ASSERT_TRUE(tile.hasDisplacements());
  std::vector<Vector3<float>> before(64 * 64);
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      Vector3<float>& d = before[i * 64 + j];
      tile.disp_ij(i, j, d);
      const double along = d.x * ux + d.z * uz;
      // At every cell, the along-K horizontal and the vertical displacements lie on a circle, so
      // their squares sum to radius².
      EXPECT_NEAR(along * along + double(d.y) * d.y, radius * radius, 1e-5);
      EXPECT_NEAR(d.x * uz - d.z * ux, 0.0, 1e-6) << "no displacement across the wave";
    }
  // A step of 0.05 in time moves each point a short way around its orbit, so the sign of its
  // horizontal motion is clear.
  tile.prepareUpdate(1.05f, 1.0f);
  tile.update();
  int crests = 0;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      const Vector3<float>& d0 = before[i * 64 + j];
      // Only cells within 5% of the top of the orbit count as crests.
      if (d0.y < 0.95 * radius) continue;
      Vector3<float> d1;
      tile.disp_ij(i, j, d1);
      // The wave runs along −K; at a crest the water moves with it.
      EXPECT_LT((d1.x - d0.x) * ux + (d1.z - d0.z) * uz, 0.0);
      ++crests;
    }
  // This guards against the crest loop having checked nothing.
  EXPECT_GT(crests, 0);
}

// The folding measure of one mode is its steepness λ·A·k at the crest (the
// surface folds once it exceeds 1) and 0 where the surface is stretched.
TEST(FftOceanTile, FoldingMeasureOfOneModeIsItsSteepness) {
  TileSetup setup;
  setup.sizeX = setup.sizeZ = 100.0f;
  auto tile = makeTile(setup);
  keepSingleMode(tile, 4, 0, 0.5f);  // along x
  tile.activeChoppyness(true);
  tile.activeChoppynessTexture(true);
  const float lambda = 3.0f;
  tile.setChoppyFactor(lambda);
  // Row 4 on a tile of length 100 gives k = 2π·4/100 ≈ 0.251. The amplitude is 2·0.5·s with s = 2,
  // so it is 2, and λ·A·k = 3·2·0.251 ≈ 1.51.
  const double k = 2 * kPi * 4 / 100, amplitude = 2 * 0.5 * 2.0;  // s = 2
  // No prepareUpdate precedes this call, so the range reflects the scale of 2 passed here. The
  // pair holds the minimum and the maximum.
  const auto range = tile.get_choppy_texture_minmax(2.0f);
  EXPECT_NEAR(range.second, lambda * amplitude * k, 1e-4);
  EXPECT_GT(range.second, 1.0f) << "steep enough to fold";
  // Where the surface is stretched the folding measure bottoms out at 0, not below it.
  EXPECT_NEAR(range.first, 0.0, 1e-5);
}

TEST(FftOceanTile, TextureIsZeroWithoutJacobian) {
  auto tile = makeTile({});
  tile.activeChoppyness(true);
  tile.setChoppyFactor(1.0f);
  tile.activeChoppynessTexture(true);
  tile.prepareUpdate(0.0f, 1.0f);
  tile.update();
  float v = 0;
  tile.texture_ij(5, 5, v);
  // With the Jacobian grids active, a cell of the random sea has a nonzero folding value.
  EXPECT_NE(0.0f, v);
  tile.activeChoppynessTexture(false);
  tile.texture_ij(5, 5, v);
  EXPECT_EQ(0.0f, v) << "grids freed: nothing to read";
  // With the grids freed, the range is (0, 0) as well.
  const auto range = tile.get_choppy_texture_minmax(1.0f);
  EXPECT_EQ(0.0f, range.first);
  EXPECT_EQ(0.0f, range.second);
}

TEST(FftOceanTile, HeightNormalizeFactor) {
  TileSetup flat;
  flat.amplitude = 0.0f;
  auto calm = makeTile(flat);
  // 100000 is the factor returned when no height is large enough to normalize.
  EXPECT_EQ(100000.0f, calm.get_height_normalize_factor());

  auto sea = makeTile({});
  const float factor = sea.get_height_normalize_factor();
  float largest = 0;
  // The heights are read straight after get_height_normalize_factor, without a prior update. The
  // factor must be the reciprocal of their largest magnitude.
  for (std::uint32_t c = 0; c < sea.getHeights().size(); ++c)
    largest = std::max(largest, std::fabs(sea.getHeights().data()[c]));
  // The largest height stays above 0.00001, so its reciprocal stays below the 100000 returned for
  // a calm sea.
  ASSERT_GT(largest, 0.00001f);
  EXPECT_FLOAT_EQ(factor, 1.0f / largest);
}

TEST(FftOceanTile, AccessorsWrapPeriodically) {
  TileSetup setup;
  setup.M = 16;
  setup.N = 8;
  auto tile = makeTile(setup);
  tile.activeChoppyness(true);
  tile.setChoppyFactor(0.8f);
  tile.prepareUpdate(1.0f, 1.0f);
  tile.update();
  // Indices wrap over M = 16 and N = 8. Negative ones reflect, so −5 gives 5, not 3. INT_MIN has
  // no positive int counterpart, but 2³¹ is a multiple of both sizes, so it must land on (0, 0).
  struct Case {
    int i, j, ri, rj;
    const char* why;
  } cases[] = {
      {16, 8, 0, 0, "one period on"},
      {-3, -5, 3, 5, "negative indices reflect"},
      {35, 17, 3, 1, "several periods"},
      {INT_MIN, INT_MIN, 0, 0, "most negative int"},
  };
  for (const Case& c : cases) {
    Vector3<float> wrapped, direct;
    tile.disp_ij(c.i, c.j, wrapped);
    tile.disp_ij(c.ri, c.rj, direct);
    // Both reads address the same cell, so the floats must compare exactly.
    EXPECT_EQ(wrapped, direct) << c.why;
  }
}

TEST(FftOceanTile, DisplacementFollowsChoppyState) {
  auto tile = makeTile({});
  tile.prepareUpdate(1.0f, 1.0f);
  tile.update();
  Vector3<float> d;
  tile.disp_ij(3, 7, d);
  EXPECT_EQ(0.0f, d.x) << "choppy off: vertical only";
  EXPECT_EQ(0.0f, d.z);
  EXPECT_NE(0.0f, d.y);

  tile.activeChoppyness(true);
  tile.setChoppyFactor(0.8f);
  tile.prepareUpdate(1.0f, 1.0f);
  tile.update();
  tile.disp_ij(3, 7, d);
  EXPECT_NE(0.0f, d.x);

  // With choppiness still switched on, a factor of 0 must clear the horizontal displacement for
  // the new frame.
  tile.setChoppyFactor(0.0f);
  tile.prepareUpdate(2.0f, 1.0f);
  tile.update();
  tile.disp_ij(3, 7, d);
  EXPECT_EQ(0.0f, d.x) << "a frame without displacement shows none, not the last one's";
  EXPECT_EQ(0.0f, d.z);
}

TEST(FftOceanTile, IdenticalBytesWhateverTheWorkerCount) {
  TileSetup setup;
  setup.M = 128;
  setup.N = 128;
  auto one = makeTile(setup), two = makeTile(setup);
  for (auto* tile : {&one, &two}) {
    tile->activeChoppyness(true);
    tile->setChoppyFactor(0.8f);
    tile->activeChoppynessTexture(true);
  }
  // Tile two spreads its frame over two workers. Every output must match tile one bit for bit, so
  // the result cannot depend on how the work is shared.
  two.setWorkerCount(2);
  for (auto* tile : {&one, &two}) {
    tile->prepareUpdate(12.5f, 0.006f);
    tile->update();
  }
  const std::size_t bytes = std::size_t(setup.M) * setup.N * sizeof(float);
  EXPECT_EQ(0, std::memcmp(one.getHeights().data(), two.getHeights().data(), bytes));
  EXPECT_EQ(0, std::memcmp(one.getDispX().data(), two.getDispX().data(), bytes));
  EXPECT_EQ(0, std::memcmp(one.getDispZ().data(), two.getDispZ().data(), bytes));
  // The texture is sampled on a sparse stride of 7 by 5 cells.
  for (int i = 0; i < setup.M; i += 7)
    for (int j = 0; j < setup.N; j += 5) {
      float a, b;
      one.texture_ij(i, j, a);
      two.texture_ij(i, j, b);
      EXPECT_EQ(a, b);
    }
}

TEST(FftOceanTile, DegenerateSizes) {
  // A side of 1 << 14 gives 2²⁸ cells, which must be refused. One cell is valid and holds only the
  // mean level.
  struct Case {
    int M, N;
    bool valid;
    const char* why;
  } cases[] = {
      {1, 1, true, "one cell: the mean level only, a flat sea"},
      {0, 8, false, "no rows"},
      {8, -4, false, "negative columns"},
      {1 << 14, 1 << 14, false, "beyond the cell limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TileSetup setup;
    setup.M = c.M;
    setup.N = c.N;
    auto tile = makeTile(setup);
    EXPECT_EQ(c.valid, tile.isValid());
    // Every call still runs on an invalid tile. Afterwards disp_ij and texture_ij must write
    // zeros, and the normalize factor must be 100000.
    tile.activeChoppyness(true);
    tile.setChoppyFactor(1.0f);
    tile.activeChoppynessTexture(true);
    tile.prepareUpdate(1.0f, 1.0f);
    tile.update();
    // The outputs are pre-filled with 9 to show that they are overwritten, not left alone.
    Vector3<float> d{9, 9, 9};
    tile.disp_ij(5, -3, d);
    EXPECT_EQ(Vector3<float>(0, 0, 0), d);
    float v = 9;
    tile.texture_ij(0, 0, v);
    EXPECT_EQ(0.0f, v);
    EXPECT_EQ(100000.0f, tile.get_height_normalize_factor());
  }
}

// The tile takes its sizes unchecked; a tile of no size has no finite wave
// vectors, and building and running it must still stay within bounds.
TEST(FftOceanTile, TileOfNoSizeStaysInBounds) {
  TileSetup setup;
  setup.M = setup.N = 8;
  // A length of zero makes the x spacing of the wave numbers 2π/0.
  setup.sizeX = 0.0f;
  auto tile = makeTile(setup);
  ASSERT_TRUE(tile.isValid());
  tile.prepareUpdate(1.0f, 1.0f);
  tile.update();
  Vector3<float> d;
  tile.disp_ij(3, 3, d);
  // The test passes if it gets here without a crash or a sanitizer report.
  SUCCEED();
}

TEST(FftOceanTile, NonFiniteTimeDoesNotBreakTheTile) {
  auto tile = makeTile({});
  // An infinite time must not break the tile for the frames that follow.
  tile.prepareUpdate(std::numeric_limits<float>::infinity(), 1.0f);
  tile.update();
  tile.prepareUpdate(1e9f, 1.0f);  // beyond the fast phase reduction
  tile.update();
  Vector3<float> d;
  tile.disp_ij(1, 1, d);
  // The 1e9 frame still yields a finite height.
  EXPECT_TRUE(std::isfinite(d.y));
}


// Water of no depth has no dispersion relation: ω = √(g·k·tanh(k·h)) is not a
// number for h < 0 or NaN. The frame must turn that into NaN heights, not
// into integer phase quadrants (undefined behaviour, which the sanitizer
// build reports). Found by fuzzing the ocean's stream record.
TEST(FftOceanTile, DepthThatIsNoDepthGivesNoSea) {
  for (float depth : {-200.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(depth);
    TileSetup setup;
    setup.M = setup.N = 8;
    setup.depth = depth;
    auto tile = makeTile(setup);
    // angularFreq_Omega takes a wave number, here 0.5. It must give NaN for each depth in the
    // list.
    EXPECT_TRUE(std::isnan(tile.angularFreq_Omega(0.5f)));
    for (float t : {0.0f, 0.75f}) {
      tile.prepareUpdate(t, 1.0f);
      tile.update();
      const float* heights = tile.getHeights().data();
      // The heights must contain at least one NaN, at t = 0 as well as at t = 0.75.
      EXPECT_TRUE(std::any_of(heights, heights + tile.getHeights().size(), [](float h) { return std::isnan(h); }));
    }
  }
}

}  // namespace
}  // namespace vantor
