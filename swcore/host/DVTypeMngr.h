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

/// The type manager, a host service: type ids and type names of waves. The
/// library's own, which answers "DVTypeMngr" until a host installs another
/// and from which a host may derive, is `WaveTypeMngr` (swcore/waves/).
class SWCORE_API DVTypeMngr {
 public:
  virtual ~DVTypeMngr() = default;
  DVTypeMngr(const DVTypeMngr&) = delete;
  DVTypeMngr& operator=(const DVTypeMngr&) = delete;

  /// The wave's family and kind.
  virtual DVTypeId getTypeId(const Wave& w) const = 0;
  /// `getTypeId` with the wave's three type names; the third is the stem of
  /// its default names.
  virtual DVTypeIdName getTypeIdName(const Wave& w) const = 0;

 protected:
  DVTypeMngr() = default;
};

}  // namespace vantor
