#pragma once

#include "swcore/common/Export.h"
#include "swcore/host/DVTypeMngr.h"

namespace vantor {

/// The library's own type manager (the default "DVTypeMngr"), which reads
/// the ids and names from the wave itself.
class SWCORE_API WaveTypeMngr : public DVTypeMngr {
 public:
  WaveTypeMngr() = default;

  /// Family by creation mode: 1 for `W_WAVE` with kind = `type`, 2 for
  /// `W_WAKE` and 3 for `W_DAE`, both with kind 0.
  DVTypeId getTypeId(const Wave& w) const override;
  /// `getTypeId` with the names `getTypeName()`, the class name and `getTypeName()`.
  DVTypeIdName getTypeIdName(const Wave& w) const override;
};

}  // namespace vantor
