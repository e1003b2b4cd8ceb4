/*
 * Turns a wave into the family, kind and names that the host's type manager reports. It also
 * provides the one shared default manager.
 */
#include "swcore/waves/WaveTypeMngr.h"

#include "swcore/host/HostServices.h"
#include "swcore/waves/Wave.h"

namespace vantor {

DVTypeId WaveTypeMngr::getTypeId(const Wave& w) const {
  switch (w.getMode()) {
    case Wave::W_WAKE: return {2, 0};
    case Wave::W_DAE: return {3, 0};
    // For example, a W_WAVE Gerstner wave gives {1, Wave::TYPE_GERSTNER}.
    default: return {1, w.getType()};
  }
}

DVTypeIdName WaveTypeMngr::getTypeIdName(const Wave& w) const {
  DVTypeIdName out;
  out.id = getTypeId(w);
  out.names[0] = w.getTypeName();
  out.names[1] = VT_String(w.getClassName());
  out.names[2] = w.getTypeName();
  return out;
}

DVTypeMngr& defaultTypeMngr() {
  // A function-local static, built on the first call and shared by every caller.
  static WaveTypeMngr manager;
  return manager;
}

}  // namespace vantor
