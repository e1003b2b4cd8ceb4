/*
 * Builds waves from a family number and a kind number. All three entry points go through the
 * virtual createAny(family, kind), so a derived factory can override that one method to intercept
 * every creation. Family 1 picks a class by kind, family 3 gives a springs wave in W_DAE mode, and
 * any other family gives null. A non-null result then goes to postCreation.
 */
#include "swcore/waves/WaveFactory.h"

#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/SwcWave.h"
#include "swcore/waves/Wave.h"

namespace vantor {

// The kind is always read as family 1.
Wave* WaveFactory::create(const unsigned int& kind) { return createAny(1, kind); }

Wave* WaveFactory::createAny(const DVTypeId& t) { return createAny(t.family, t.kind); }

Wave* WaveFactory::createAny(const int& family, const unsigned int& kind) {
  Wave* w = nullptr;
  if (family == 1) {
    w = createWave_W_WAVE(kind);
  } else if (family == 3) {
    // Any kind of family 3 is a springs wave made for a body.
    w = createWave_W_DAE();
  }
  if (w != nullptr) postCreation(w);
  return w;
}

Wave* WaveFactory::createWave_W_WAVE(unsigned int kind) {
  // One row per kind built into the library; kinds 4 (scripted: abstract,
  // the host makes it), 6 and 9 have none.
  switch (kind) {
    case Wave::TYPE_CONTROL_POINTS: return new CntrlPntsWave();
    case Wave::TYPE_SPECTRUM: return new SpectrumWave();
    case Wave::TYPE_FRACTAL: return new FractalWave();
    case Wave::TYPE_SWC: return new SwcWave();
    case Wave::TYPE_GERSTNER: return new GerstnerWave();
    case Wave::TYPE_OCEAN: return new DVStatisticalOceanWave();
    case Wave::TYPE_PERTURBATION: return new PerturbationWave();
    // Kinds with no case here, such as 4, 6 or 9, give null, so createAny skips postCreation.
    default: return nullptr;
  }
}

Wave* WaveFactory::createWave_W_WAKE() { return new SpringsWave(Wave::W_WAKE); }

Wave* WaveFactory::createWave_W_DAE() { return new SpringsWave(Wave::W_DAE); }

void WaveFactory::postCreation(Wave* w) {
  // Only W_WAVE waves are named. A W_DAE wave from family 3 keeps no name id.
  if (w != nullptr && w->getMode() == Wave::W_WAVE) w->setNameId(w->getTypeName());
}

}  // namespace vantor
