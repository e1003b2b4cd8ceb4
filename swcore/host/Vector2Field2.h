#pragma once

#include "swcore/common/Vector.h"
#include "swcore/host/Field2.h"

namespace vantor {

/// A 2-D grid of two-component vectors, plain storage; see `Field2`. Also
/// holds complex values as (real, imaginary) pairs.
template <typename T>
class Vector2Field2 : public Field2<Vector2<T>> {};

}  // namespace vantor
