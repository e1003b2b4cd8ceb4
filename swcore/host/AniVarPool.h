#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// The animated-variable pool: binds wave parameters to host animation
/// curves and streams the bindings. (Filled in with the waves.)
class SWCORE_API AniVarPool {
 public:
  AniVarPool() = default;
  AniVarPool(const AniVarPool&) = delete;
  AniVarPool& operator=(const AniVarPool&) = delete;
};

}  // namespace vantor
