#pragma once

#include "swcore/common/Export.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// The hook for waves whose motion is computed outside the library: the
/// host (or a tool) derives from it and writes the per-vertex records
/// (`refCurDeform()`) in `updateWave`, which the step calls on the host's
/// thread before the worker passes. The class computes nothing itself:
/// `Integra`, `CalculateAccels` and `preIntegra` are empty, so whatever the
/// derived class wrote stays until it writes again or `reset` clears or
/// restores the records. It takes part in registration, weighting,
/// superposition and streaming like any wave; its record is the wave
/// envelope alone (`scriptData` is not stored).
class SWCORE_API ScriptedWave : public Wave {
 public:
  /// Kind 4, the scripted kind bit, `scriptData` null.
  ScriptedWave();
  ScriptedWave& operator=(const ScriptedWave&) = delete;

  /// Supplied by the derived class: writes the records for the new step.
  void updateWave() override = 0;
  void init() override {}
  /// `Wave::reset(keepInitial)` only.
  void reset(bool keepInitial, double time) override;
  void preIntegra(const double&) override {}
  void Integra(double, int, int) override {}
  void CalculateAccels(int, int) override {}
  /// "Scripted".
  const VT_String& getTypeName() const override;
  /// The derived class's own operation; the library never calls it.
  virtual void executeScript() = 0;

  /// For the derived class; the library neither reads nor stores it.
  void* getScriptData() const { return scriptData; }
  void setScriptData(void* data) { scriptData = data; }

  static const VT_MetaClass& staticMetaClass();

 protected:
  /// Copies the wave and `scriptData`.
  ScriptedWave(const ScriptedWave& other);

 private:
  void* scriptData = nullptr;
};

}  // namespace vantor
