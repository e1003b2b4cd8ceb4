#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "swcore/waves/GradientNoise.h"

using vantor::gradientNoise;
using vantor::gradientNoiseTable;
using vantor::GradientNoiseTable;
using vantor::seedGradientNoise;

namespace {

// Lipschitz bound of the noise with unit gradients. Per axis, ∂n/∂x is a
// convex blend of gradient components (≤ 1) plus s'(f) ≤ 1.5 times a
// difference of two corner values, each at most |f − corner| ≤ √3:
// |∂n/∂x| ≤ 1 + 1.5·2√3 < 6.2, so |∇n| ≤ √3·6.2 < 11.
constexpr double kNoiseLipschitz = 11.0;
// Corner values are unit gradients dotted with offsets of length ≤ √3, and
// the noise is a convex blend of them.
constexpr double kNoiseBound = 1.7320508075688772;

bool sameTable(const GradientNoiseTable& a, const GradientNoiseTable& b) {
  return std::memcmp(&a, &b, sizeof(GradientNoiseTable)) == 0;
}

}  // namespace

TEST(GradientNoise, VanishesAtLatticePoints) {
  const double points[][3] = {{0, 0, 0}, {1, 2, 3}, {-1, -7, 4}, {255, 256, 257}, {-1000, 12, 99999}};
  for (const auto& p : points) EXPECT_EQ(gradientNoise(p[0], p[1], p[2]), 0.0) << p[0] << " " << p[1] << " " << p[2];
}

TEST(GradientNoise, GradientsAreUnitVectors) {
  const GradientNoiseTable& table = gradientNoiseTable();
  for (const auto& g : table.gradient) {
    // z and the azimuth are drawn in float, so the length is 1 to float precision.
    EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0, 1e-6);
  }
}

TEST(GradientNoise, ContinuousAndBounded) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> coordinate(-300.0, 300.0);
  std::uniform_real_distribution<double> step(-1e-3, 1e-3);
  for (int i = 0; i < 20000; ++i) {
    const double x = coordinate(engine), y = coordinate(engine), z = coordinate(engine);
    const double dx = step(engine), dy = step(engine), dz = step(engine);
    const double n = gradientNoise(x, y, z);
    ASSERT_LE(std::fabs(n), kNoiseBound);
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    ASSERT_LE(std::fabs(gradientNoise(x + dx, y + dy, z + dz) - n), kNoiseLipschitz * distance + 1e-15);
  }
  // Across cell faces, where the hash changes, the two sides agree.
  constexpr double kEpsilon = 1e-9;
  for (int cell = -3; cell <= 3; ++cell) {
    const double face = cell;
    EXPECT_NEAR(gradientNoise(face - kEpsilon, 0.3, 0.6), gradientNoise(face + kEpsilon, 0.3, 0.6),
                2.0 * kNoiseLipschitz * kEpsilon);
    EXPECT_NEAR(gradientNoise(0.4, face - kEpsilon, 0.6), gradientNoise(0.4, face + kEpsilon, 0.6),
                2.0 * kNoiseLipschitz * kEpsilon);
    EXPECT_NEAR(gradientNoise(0.4, 0.3, face - kEpsilon), gradientNoise(0.4, 0.3, face + kEpsilon),
                2.0 * kNoiseLipschitz * kEpsilon);
  }
}

TEST(GradientNoise, NonFiniteOrHugeCoordinatesGiveZero) {
  EXPECT_EQ(gradientNoise(NAN, 0.5, 0.5), 0.0);
  EXPECT_EQ(gradientNoise(0.5, INFINITY, 0.5), 0.0);
  EXPECT_EQ(gradientNoise(0.5, 0.5, 1e30), 0.0);
}

TEST(GradientNoise, SeedRebuildsTheSharedTableFromRand) {
  const GradientNoiseTable defaultTable = gradientNoiseTable();  // first use: seed 665

  // The first gradient from srand(665) and two 15-bit rand draws.
  std::srand(665);
  const float z = 1.0f - static_cast<float>(std::rand() & 0x7FFF) / 32767.0f * 2.0f;
  const float azimuth = static_cast<float>(std::rand() & 0x7FFF) / 32767.0f;
  EXPECT_EQ(defaultTable.gradient[0][2], z);
  EXPECT_NEAR(defaultTable.gradient[0][0], std::cos(azimuth * 6.283185307179586) * std::sqrt(1.0f - z * z), 1e-7);

  const double before = gradientNoise(10.3, 4.7, -2.2);
  seedGradientNoise(1);
  EXPECT_FALSE(sameTable(gradientNoiseTable(), defaultTable));
  EXPECT_NE(gradientNoise(10.3, 4.7, -2.2), before);
  seedGradientNoise(vantor::kGradientNoiseDefaultSeed);
  EXPECT_TRUE(sameTable(gradientNoiseTable(), defaultTable));
}

TEST(GradientNoiseDeathTest, FirstUseFromManyThreadsBuildsOneTable) {
  // In a fresh process the table is not built yet; four threads reach it at
  // once. Under ThreadSanitizer a race in the build fails the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<double> values(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back([&values, i] { values[i] = gradientNoise(3.3, 1.7, 0.9); });
        for (std::thread& t : threads) t.join();
        const GradientNoiseTable built = gradientNoiseTable();
        seedGradientNoise(vantor::kGradientNoiseDefaultSeed);
        const bool oneTable = sameTable(built, gradientNoiseTable());
        const bool agree = values[0] == values[1] && values[1] == values[2] && values[2] == values[3];
        std::exit(oneTable && agree && values[0] == gradientNoise(3.3, 1.7, 0.9) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
