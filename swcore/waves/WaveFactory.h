#pragma once

#include "swcore/common/Export.h"
#include "swcore/host/DVTypeMngr.h"

namespace vantor {

class Wave;

/// Creates wave kinds from their type numbers. Nothing it creates is
/// registered with a surface. A host may derive from it and override
/// `createAny(family, kind)`, which `create` and `createAny(DVTypeId)` go through.
class SWCORE_API WaveFactory {
 public:
  WaveFactory() = default;
  virtual ~WaveFactory() = default;

  /// `createAny(1, kind)`.
  virtual Wave* create(const unsigned int& kind);
  /// Family 1: `createWave_W_WAVE(kind)`; family 3: a springs wave in
  /// `W_DAE` mode; any other family: null. A `W_WAVE` result is named after
  /// its type name.
  virtual Wave* createAny(const int& family, const unsigned int& kind);
  /// `createAny(t.family, t.kind)`.
  virtual Wave* createAny(const DVTypeId& t);

  /// A default-constructed wave of kind `kind` in `W_WAVE` mode, unnamed;
  /// null for a kind that does not exist (4, 6, 9, 0, above 10, and kinds
  /// not built into this library).
  Wave* createWave_W_WAVE(unsigned int kind);
  /// A springs wave in `W_WAKE` mode (the wake of a body); null while the
  /// library has no springs wave.
  Wave* createWave_W_WAKE();
  /// A springs wave in `W_DAE` mode; null while the library has no springs wave.
  Wave* createWave_W_DAE();
  /// Names a `W_WAVE` wave after its type name.
  static void postCreation(Wave* w);
};

}  // namespace vantor
