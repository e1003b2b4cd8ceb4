#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// The type manager: type ids and type names of waves. (Filled in with the waves.)
class SWCORE_API DVTypeMngr {
 public:
  DVTypeMngr() = default;
  DVTypeMngr(const DVTypeMngr&) = delete;
  DVTypeMngr& operator=(const DVTypeMngr&) = delete;
};

}  // namespace vantor
