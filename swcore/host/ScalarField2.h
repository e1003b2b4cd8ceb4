#pragma once

#include "swcore/host/Field2.h"

namespace vantor {

/// A 2-D grid of scalars (float or double), plain storage; see `Field2`.
template <typename T>
class ScalarField2 : public Field2<T> {};

}  // namespace vantor
