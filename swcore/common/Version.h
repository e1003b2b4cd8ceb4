#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// The library's version as "major.minor.patch".
SWCORE_API const char* swcoreVersion();

}  // namespace vantor
