/*
 * Runs CrossCheck over pairs of vertex-index triangles and checks both its result and the edge
 * index it reports for each triangle. Edge k joins corners k and k + 1 mod 3, and a pair without a
 * shared edge reports −1 for both.
 */
#include <gtest/gtest.h>

#include "swcore/host/CrossCheck.h"

// The platform's test of two triangles for a shared edge.

TEST(CrossCheck, SharedEdgeInEitherDirection) {
  struct Case {
    int a[3];
    int b[3];
    bool shared;
    int edgeA;
    int edgeB;
    const char* why;
  };
  const Case cases[] = {
      {{0, 1, 2}, {2, 1, 3}, true, 1, 0, "edge 1–2 run the other way in b"},
      {{0, 1, 2}, {3, 0, 1}, true, 0, 1, "edge 0–1 in the same direction"},
      {{0, 1, 2}, {2, 4, 0}, true, 2, 2, "the closing edge 2–0 of a"},
      {{0, 1, 2}, {2, 3, 4}, false, -1, -1, "one shared corner is not an edge"},
      {{0, 1, 2}, {3, 4, 5}, false, -1, -1, "nothing shared"},
      {{0, 0, 1}, {0, 0, 2}, false, -1, -1, "a collapsed edge joins nothing"},
      {{0, 1, 2}, {0, 1, 2}, true, 0, 0, "identical triangles"},
  };
  for (const Case& c : cases) {
    // Started at 7 so a miss is seen to write −1 rather than leave the value alone.
    int edgeA = 7;
    int edgeB = 7;
    EXPECT_EQ(vantor::CrossCheck(c.a, c.b, edgeA, edgeB), c.shared) << c.why;
    EXPECT_EQ(edgeA, c.edgeA) << c.why;
    EXPECT_EQ(edgeB, c.edgeB) << c.why;
  }
}
