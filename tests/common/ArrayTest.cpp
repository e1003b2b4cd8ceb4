/*
 * Exercises Array's growth rule, deep copying of nested arrays, appending an element of the same
 * array while it grows, insertion and erasure at both ends, and large arrays whose blocks are
 * advised onto large pages.
 */
#include <gtest/gtest.h>

#include "swcore/common/Array.h"

using vantor::Array;

// Each growth sets capacity to old + old / 8 + 4: for example 8 + 1 + 4 = 13 and 38 + 4 + 4 = 46.
TEST(Array, GrowsByAnEighthPlusFour) {
  Array<int> a;
  std::vector<std::uint32_t> capacities;
  for (int i = 0; i < 40; ++i) {
    // Records the capacity just before an append that has to grow.
    if (a.size() == a.capacity()) capacities.push_back(a.capacity());
    a.append(i);
  }
  // 0 → 4 → 8 → 13 → 18 → 24 → 31 → 38 → 46
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{0, 4, 8, 13, 18, 24, 31, 38}));
  EXPECT_EQ(a.capacity(), 46u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(a[i], i);
}

TEST(Array, CopiesAreDeep) {
  Array<Array<double>> outer(2);
  outer[0].append(1.5);
  Array<Array<double>> copy = outer;
  copy[0][0] = 7.0;
  EXPECT_EQ(outer[0][0], 1.5);
  EXPECT_EQ(copy.size(), 2u);
}

TEST(Array, AppendOfOwnElementSurvivesGrowth) {
  Array<std::string> a;
  a.append("first");
  // a[0] refers into the block that this append may reallocate, so the value has to be taken
  // before the old block goes.
  for (int i = 0; i < 10; ++i) a.append(a[0]);
  EXPECT_EQ(a[10], "first");
}

TEST(Array, InsertAndEraseKeepOrder) {
  Array<int> a;
  for (int v : {1, 2, 4}) a.append(v);
  a.insert(2, 3);
  a.insert(0, 0);
  a.insert(5, 5);
  ASSERT_EQ(a.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], i);
  a.erase(0);
  a.erase(4);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[3], 4);
}

// Arrays large enough to be advised onto large pages hold their values like
// any other: value-initialised, kept through growth, at any start alignment
// of the advised block.
TEST(Array, LargeArraysHoldTheirValues) {
  // 8 MiB and 9 MiB of doubles, the second with 3 extra elements so the block size is not a round
  // multiple.
  for (std::uint32_t count : {(std::uint32_t{8} << 20) / 8, (std::uint32_t{9} << 20) / 8 + 3}) {
    Array<double> a;
    a.resize(count);
    double sum = 0.0;
    for (std::uint32_t i = 0; i < count; i += 4099) sum += a[i];
    EXPECT_EQ(sum, 0.0);
    for (std::uint32_t i = 0; i < count; ++i) a[i] = static_cast<double>(i);
    // Growing past the current block moves every value into a new one; the loop below checks that
    // none changed.
    a.reserve(count + count / 2);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < count; ++i) wrong += a[i] != static_cast<double>(i);
    EXPECT_EQ(wrong, 0u) << count;
  }
  // The advice itself accepts any block, however small or placed.
  std::vector<unsigned char> small(100, 7);
  vantor::adviseLargePages(small.data() + 1, small.size() - 1);
  // A null block with a large size must be accepted without effect.
  vantor::adviseLargePages(nullptr, std::size_t{64} << 20);
  EXPECT_EQ(small[50], 7);
}
