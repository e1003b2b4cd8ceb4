#pragma once

// Fresh lookups of the four host services by name; nothing keeps a pointer.

#include "swcore/common/Export.h"

namespace vantor {

class SwWorkspace;
class AniVarPool;
class DVTypeMngr;
class CCallbackCenterBase;

SWCORE_API SwWorkspace& lookupWorkspace();
SWCORE_API AniVarPool& lookupAniVarPool();
SWCORE_API DVTypeMngr& lookupTypeMngr();
SWCORE_API CCallbackCenterBase& lookupErrorService();

/// The library's own type manager (`WaveTypeMngr`, defined with the waves it
/// describes): what the configuration manager answers for "DVTypeMngr"
/// until a host installs its own.
SWCORE_API DVTypeMngr& defaultTypeMngr();

}  // namespace vantor
