/*
 * Maps a wave's mode to a family, using the wave's type as kind only for modes other than W_WAKE
 * and W_DAE; the type name fills names 0 and 2.
 */
#include "swcore/host/DVTypeMngr.h"

#include "swcore/waves/Wave.h"

namespace vantor {

DVTypeId DVTypeMngr::getTypeId(const Wave& w) const {
  switch (w.getMode()) {
    case Wave::W_WAKE: return {2, 0};
    case Wave::W_DAE: return {3, 0};
    default: return {1, w.getType()};
  }
}

DVTypeIdName DVTypeMngr::getTypeIdName(const Wave& w) const {
  DVTypeIdName out;
  out.id = getTypeId(w);
  out.names[0] = w.getTypeName();
  out.names[1] = VT_String(w.getClassName());
  out.names[2] = w.getTypeName();
  return out;
}

}  // namespace vantor
