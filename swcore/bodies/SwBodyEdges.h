#pragma once

// The crossing of a body edge with the water, shared by the sunken-face and
// floating-line passes. Internal to the bodies.

#include "swcore/host/DrovicRecords.h"

namespace vantor::bodies {

/// The vertex where the water cuts the edge from submerged `x` to dry `y`: a
/// zeroed record with position and velocity interpolated at
/// t = |dx| / (|dx| + |dy|) (0.5 when both depths are 0). Each end's position
/// is first advanced by `s` times its host motion vector. Single precision.
drovic::Vertex edgeCrossing(const drovic::Vertex& x, const drovic::Vertex& y, float s);

}  // namespace vantor::bodies
