/*
 * A brute-force search over the nine edge pairs that stops at the first match.
 */
#include "swcore/host/CrossCheck.h"

namespace vantor {

bool CrossCheck(const int a[3], const int b[3], int& edgeA, int& edgeB) {
  for (int i = 0; i < 3; ++i) {
    const int a0 = a[i];
    const int a1 = a[(i + 1) % 3];
    if (a0 == a1) continue;  // a collapsed edge joins nothing
    for (int j = 0; j < 3; ++j) {
      const int b0 = b[j];
      const int b1 = b[(j + 1) % 3];
      // For a = {1,2,3} and b = {3,2,7}, edge (2,3) of a matches b's (3,2) reversed, giving edgeA
      // 1 and edgeB 0.
      if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0)) {
        edgeA = i;
        edgeB = j;
        return true;
      }
    }
  }
  edgeA = -1;
  edgeB = -1;
  return false;
}

}  // namespace vantor
