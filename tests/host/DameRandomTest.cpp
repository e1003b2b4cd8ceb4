#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "swcore/host/DameRandom.h"

using vantor::DameRandom;
using vantor::SeedDameRandom;

namespace {

std::vector<float> draw(int count) {
  std::vector<float> values(count);
  for (float& v : values) v = DameRandom();
  return values;
}

}  // namespace

TEST(DameRandom, SameSeedSameSequence) {
  SeedDameRandom(12345);
  const std::vector<float> first = draw(1000);
  SeedDameRandom(12345);
  EXPECT_EQ(draw(1000), first);
  SeedDameRandom(12346);
  EXPECT_NE(draw(1000), first);
}

TEST(DameRandom, ASavedStateContinuesTheSameSequence) {
  SeedDameRandom(99);
  draw(17);
  const std::uint64_t saved = vantor::DameRandomState();
  const std::vector<float> next = draw(500);
  SeedDameRandom(5);  // something else in between, as another run would
  draw(3);
  vantor::SetDameRandomState(saved);
  EXPECT_EQ(draw(500), next);
  EXPECT_NE(vantor::DameRandomState(), saved);
}

TEST(DameRandom, SequenceIsPinnedAcrossPlatforms) {
  // A scene saved with a seed must redraw the same spectrum on every machine.
  // PCG32 stream 0 seeded with 42 gives these top-24-bit outputs; the reference
  // implementation with stream 54 gives 0xa15c02b7, 0x7b47f409, … (checked
  // when the generator was written).
  SeedDameRandom(42);
  const std::array<std::uint32_t, 6> expected{2209622, 12672759, 9783465, 3529538, 15730454, 10634112};
  for (std::uint32_t bits : expected) EXPECT_EQ(DameRandom(), static_cast<float>(bits) * 0x1.0p-24f);
}

TEST(DameRandom, UniformOnTheUnitInterval) {
  SeedDameRandom(2024);
  constexpr int kDraws = 200000;
  constexpr int kBins = 20;
  std::array<int, kBins> bins{};
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const float v = DameRandom();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    sum += v;
    sumSquares += double{v} * v;
    ++bins[static_cast<int>(v * kBins)];
  }
  // Mean 1/2 (σ = 1/√12) and E[u²] = 1/3 (σ = √(4/45)), each within five
  // standard errors of n = 200 000 draws.
  const double mean = sum / kDraws;
  const double meanSquare = sumSquares / kDraws;
  constexpr double kStandardErrorScale = 5.0 / 447.21;  // 5/√n
  EXPECT_NEAR(mean, 0.5, 0.288675 * kStandardErrorScale);
  EXPECT_NEAR(meanSquare, 1.0 / 3.0, 0.298142 * kStandardErrorScale);
  // Pearson's χ² over 20 equal bins: 19 degrees of freedom, 99.9 % quantile 43.82.
  const double expected = double{kDraws} / kBins;
  double chiSquare = 0.0;
  for (int count : bins) chiSquare += (count - expected) * (count - expected) / expected;
  EXPECT_LT(chiSquare, 43.82);
}

TEST(DameRandom, ThreadsShareOneSequenceWithoutLosingDraws) {
  constexpr int kPerThread = 20000;
  SeedDameRandom(99);
  std::vector<float> sequential = draw(2 * kPerThread);

  SeedDameRandom(99);
  std::vector<float> a(kPerThread), b(kPerThread);
  std::thread ta([&] { for (float& v : a) v = DameRandom(); });
  std::thread tb([&] { for (float& v : b) v = DameRandom(); });
  ta.join();
  tb.join();
  std::vector<float> together = a;
  together.insert(together.end(), b.begin(), b.end());
  std::sort(sequential.begin(), sequential.end());
  std::sort(together.begin(), together.end());
  EXPECT_EQ(together, sequential);
}
