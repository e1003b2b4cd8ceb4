#pragma once

/// Spatial box grid over the mesh vertices, used by point queries. (Filled
/// in with point location; until then it is an empty grid.)
template <typename T>
struct SWMeshBox3BoxesInfo {
  int cellCount = 0;
};
