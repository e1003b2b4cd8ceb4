/*
 * Registers the abstract scripted kind, whose metaclass has no factory, and stamps kind number 4
 * and the scripted bit in the constructor.
 */
#include "swcore/waves/ScriptedWave.h"

namespace vantor {

const VT_MetaClass& ScriptedWave::staticMetaClass() {
  // Abstract: the metaclass table cannot create one.
  static const VT_MetaClass meta{0x5357'5741'5645'1004ull, "ScriptedWave", 1, &Wave::staticMetaClass(), nullptr};
  return meta;
}

ScriptedWave::ScriptedWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  type = TYPE_SCRIPTED;
  typeFlag.set(___WaveTypeFlags::SCRIPTED);
}

// Only the pointer value is copied, so both waves point at the same host data.
ScriptedWave::ScriptedWave(const ScriptedWave& other) : Wave(other), scriptData(other.scriptData) {}

void ScriptedWave::reset(bool keepInitial, double time) { Wave::reset(keepInitial, time); }

const VT_String& ScriptedWave::getTypeName() const {
  static const VT_String name("Scripted");
  return name;
}

}  // namespace vantor
