#pragma once

#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"

namespace vantor {

class Wave;

/// The host's type id of a wave: a family and a kind within it.
/// Families: 1 waves made in `W_WAVE` mode (kind = the wave's `type`),
/// 2 springs waves in `W_WAKE` mode, 3 springs waves in `W_DAE` mode.
struct SWCORE_API DVTypeId {
  int family = 0;
  unsigned int kind = 0;
  bool operator==(const DVTypeId&) const = default;
};

/// A type id with its three names: the display name, the class name, and the
/// stem of default wave names (third).
struct SWCORE_API DVTypeIdName {
  DVTypeId id;
  VT_String names[3];
};

/// The type manager: type ids and type names of waves. A host may install its
/// own (derived) manager under "DVTypeMngr".
class SWCORE_API DVTypeMngr {
 public:
  DVTypeMngr() = default;
  virtual ~DVTypeMngr() = default;
  DVTypeMngr(const DVTypeMngr&) = delete;
  DVTypeMngr& operator=(const DVTypeMngr&) = delete;

  /// Family by creation mode, kind = `type` (0 for families 2 and 3).
  virtual DVTypeId getTypeId(const Wave& w) const;
  /// `getTypeId` with the names `getTypeName()`, the class name and `getTypeName()`.
  virtual DVTypeIdName getTypeIdName(const Wave& w) const;
};

}  // namespace vantor
