#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// The platform's adjacency test of two triangles given by their corner
/// vertex indices: true when they share an edge, that is, some edge
/// (a[i], a[(i+1)%3]) of `a` with two different ends has the same two ends,
/// in either direction, as an edge (b[j], b[(j+1)%3]) of `b`.
///
/// On true, `edgeA` and `edgeB` receive the slots i and j of the first such
/// edge (edges of `a` in slot order, then of `b`); on false both are -1.
/// Two identical triangles share all three edges and answer true.
SWCORE_API bool CrossCheck(const int a[3], const int b[3], int& edgeA, int& edgeB);

}  // namespace vantor
