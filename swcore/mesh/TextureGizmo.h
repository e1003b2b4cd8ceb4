#pragma once

#include "swcore/common/Export.h"

/// Placement rectangle of the surface's texture. (Its texture-coordinate
/// operations arrive with texturing; until then it only holds its zeroed state.)
struct SWCORE_API TextureGizmo {
  double values[8] = {};
};
