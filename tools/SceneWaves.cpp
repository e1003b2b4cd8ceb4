// The scene's wave objects mapped onto the library's wave kinds: one
// function per kind, each setting every parameter the scene exposes.

#include <cstdint>
#include <string>

#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "tools/SceneSurface.h"

namespace swtool {

namespace {

float asFloat(const WaveSettings& w, const char* key) { return static_cast<float>(w.param(key)); }
int asInt(const WaveSettings& w, const char* key) { return static_cast<int>(w.param(key)); }

vantor::Wave* createSpectrum(const WaveSettings& w, std::string& error) {
  auto* wave = new vantor::SpectrumWave();
  Espectro& spectrum = wave->refSpectrum();
  // Each of these setters refills the trains with fresh random draws; the
  // last one decides the phases, so the sequence only has to be the same
  // from run to run, which the seeded source guarantees.
  if (!spectrum.setN(asInt(w, "trains"))) {
    delete wave;
    error = "the library refused " + std::to_string(asInt(w, "trains")) + " trains";
    return nullptr;
  }
  spectrum.setFmi(asFloat(w, "minFrequency"));
  spectrum.setFma(asFloat(w, "maxFrequency"));
  spectrum.setYScale(asFloat(w, "heightScale"));
  spectrum.setTipo(asInt(w, "profile"));
  wave->setAngle(asFloat(w, "angle"));
  return wave;
}

vantor::Wave* createGerstner(const WaveSettings& w) {
  auto* wave = new vantor::GerstnerWave();
  wave->setDirection(asFloat(w, "direction"));
  wave->setAmplitude(asFloat(w, "amplitude"));
  wave->setWavelength(asFloat(w, "wavelength"));
  wave->setSpeed(asFloat(w, "speed"));
  return wave;
}

vantor::Wave* createFractal(const WaveSettings& w, std::uint32_t derivedSeed, std::string& error) {
  auto* wave = new vantor::FractalWave();
  wave->setAmplitude(w.param("amplitude"));
  wave->setAngle(asFloat(w, "angle"));
  wave->setRoughness(w.param("roughness"));
  wave->setLacunarity(w.param("lacunarity"));
  if (!wave->setOctaves(asInt(w, "octaves"))) {
    delete wave;
    error = "the library refused " + std::to_string(asInt(w, "octaves")) + " octaves";
    return nullptr;
  }
  wave->setDetail(w.param("detail"));
  wave->setSpeed(w.param("speed"));
  wave->setScaleX(w.param("scaleX"));
  wave->setScaleZ(w.param("scaleZ"));
  wave->setSeed(w.isGiven("seed") ? asInt(w, "seed") : static_cast<int>(derivedSeed));
  // The noise table is shared by every fractal wave of the process.
  wave->UpdateSeed();
  return wave;
}

vantor::Wave* createOcean(const WaveSettings& w, std::uint32_t derivedSeed, std::string& error) {
  auto* wave = new vantor::DVStatisticalOceanWave();
  if (!wave->setResolutionPower(asInt(w, "resolutionPower"))) {
    delete wave;
    error = "the library refused a tile of 2^" + std::to_string(asInt(w, "resolutionPower")) + " cells a side";
    return nullptr;
  }
  wave->setHeightScale(asFloat(w, "heightScale"));
  wave->setPatchSize(asFloat(w, "patchSize"));
  wave->setDepth(asFloat(w, "depth"));
  wave->setWindSpeed(asFloat(w, "windSpeed"));
  wave->setWindDirection(asFloat(w, "windDirection"));
  wave->setChoppyFactor(asFloat(w, "choppyFactor"));
  wave->setChoppy(w.param("choppy") != 0.0);
  wave->setSpectrumAmplitude(asFloat(w, "spectrumAmplitude"));
  wave->setOppositeFactor(asFloat(w, "oppositeFactor"));
  wave->setDirectionalExponent(asFloat(w, "directionalExponent"));
  wave->setSmallWaveLength(asFloat(w, "smallWaveLength"));
  wave->setSeed(w.isGiven("seed") ? asInt(w, "seed") : static_cast<std::int32_t>(derivedSeed));
  // The constructor built a tile from the defaults; the fields above reach
  // the tile only when it is rebuilt.
  wave->init();
  return wave;
}

}  // namespace

vantor::Wave* createSceneWave(const WaveSettings& settings, std::uint32_t derivedSeed, std::string& error) {
  error.clear();
  if (settings.kind == "spectrum") return createSpectrum(settings, error);
  if (settings.kind == "gerstner") return createGerstner(settings);
  if (settings.kind == "fractal") return createFractal(settings, derivedSeed, error);
  if (settings.kind == "ocean") return createOcean(settings, derivedSeed, error);
  error = "the wave kind '" + settings.kind + "' is not built into this library yet";
  return nullptr;
}

}  // namespace swtool
