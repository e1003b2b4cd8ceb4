// The scene's wave kinds: for each, the table of its scene keys and what the
// tool does with them (checks between keys, creation of the library wave,
// settings taken once it is on the surface, memory). One block and one row
// of `kWaveKinds` per kind; nothing else in the tool names a kind.
//
// Keys are the readable names of the scene file; ranges keep the values
// where the wave's formulas stay finite.

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "tools/Scene.h"
#include "tools/SceneSurface.h"

namespace swtool {

namespace {

constexpr double kInt32Max = 2147483647.0;

float asFloat(const WaveSettings& w, const char* key) { return static_cast<float>(w.param(key)); }
int asInt(const WaveSettings& w, const char* key) { return static_cast<int>(w.param(key)); }

std::string numberText(double v) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), v);
  return std::string(digits, result.ptr);
}

// ---------------------------------------------------------------------------
// spectrum

constexpr ParamInfo kSpectrumParams[] = {
    {"trains", ParamType::Integer, 10, 1, 4096, false, "", "number of sinusoidal wave trains"},
    {"profile", ParamType::Integer, 1, 1, 3, false, "",
     "wave profile: 1 cosine, 2 peaked (exp(q)·q), 3 rectified (-|cos|)"},
    {"minFrequency", ParamType::Number, 0.01, 0, 100, false, "Hz", "lowest frequency of the band"},
    {"maxFrequency", ParamType::Number, 1.0, 0, 100, false, "Hz", "highest frequency of the band"},
    {"heightScale", ParamType::Number, 0.2, 0, 1000, false, "", "amplitude scale of every train"},
    {"angle", ParamType::Number, 0, -360, 360, false, "degrees", "rotation of the spectrum about the vertical"},
};

void checkSpectrum(const WaveSettings& w, const Scene&, const std::string& path, std::vector<SceneError>& errors) {
  if (w.param("minFrequency") > w.param("maxFrequency"))
    errors.push_back({path + ".maxFrequency", "must not be below minFrequency (" +
                                                  numberText(w.param("minFrequency")) + " > " +
                                                  numberText(w.param("maxFrequency")) + ")"});
}

vantor::Wave* createSpectrum(const WaveSettings& w, const WaveCreation&, SceneError& error) {
  auto* wave = new vantor::SpectrumWave();
  Espectro& spectrum = wave->refSpectrum();
  // Each of these setters refills the trains with fresh random draws; the
  // last one decides the phases, so the sequence only has to be the same
  // from run to run, which the seeded source guarantees.
  if (!spectrum.setN(asInt(w, "trains"))) {
    delete wave;
    error = {".trains", "the library refused " + std::to_string(asInt(w, "trains")) + " trains"};
    return nullptr;
  }
  spectrum.setFmi(asFloat(w, "minFrequency"));
  spectrum.setFma(asFloat(w, "maxFrequency"));
  spectrum.setYScale(asFloat(w, "heightScale"));
  spectrum.setTipo(asInt(w, "profile"));
  wave->setAngle(asFloat(w, "angle"));
  return wave;
}

// ---------------------------------------------------------------------------
// gerstner

constexpr ParamInfo kGerstnerParams[] = {
    {"direction", ParamType::Number, 30, -360, 360, false, "degrees",
     "direction of travel, from +x towards +z"},
    {"amplitude", ParamType::Number, 0.1, 0, 1000, false, "m", "orbit radius (half the crest-to-trough height)"},
    {"wavelength", ParamType::Number, 2.0, 0, 1e6, true, "m", "distance between crests"},
    {"speed", ParamType::Number, 1.0, -1000, 1000, false, "m/s", "phase speed of the crests"},
};

vantor::Wave* createGerstner(const WaveSettings& w, const WaveCreation&, SceneError&) {
  auto* wave = new vantor::GerstnerWave();
  wave->setDirection(asFloat(w, "direction"));
  wave->setAmplitude(asFloat(w, "amplitude"));
  wave->setWavelength(asFloat(w, "wavelength"));
  wave->setSpeed(asFloat(w, "speed"));
  return wave;
}

// ---------------------------------------------------------------------------
// fractal

constexpr ParamInfo kFractalParams[] = {
    {"amplitude", ParamType::Number, 0.5, -1000, 1000, false, "m", "factor of the two coarsest octaves"},
    {"angle", ParamType::Number, 0, -360, 360, false, "degrees", "rotation of the pattern about the vertical"},
    {"roughness", ParamType::Number, 1.5, 0, 10, false, "", "spectral exponent H of the octave weights"},
    {"lacunarity", ParamType::Number, 2.0, 1, 16, false, "", "frequency factor from one octave to the next"},
    {"octaves", ParamType::Integer, 4, 1, 16, false, "", "number of noise octaves"},
    {"detail", ParamType::Number, 1.0, -1000, 1000, false, "", "factor of the finer octaves (third and up)"},
    {"speed", ParamType::Number, 1.0, -1000, 1000, false, "1/s", "drift speed of the pattern"},
    {"scaleX", ParamType::Number, 1.0, 0, 1000, true, "", "frequency scale along the pattern's x"},
    {"scaleZ", ParamType::Number, 1.0, 0, 1000, true, "", "frequency scale along the pattern's z"},
    {"seed", ParamType::Integer, 665, 0, kInt32Max, false, "",
     "seed of the noise table (shared by every fractal wave of a run)", "from the scene's seed"},
};

vantor::Wave* createFractal(const WaveSettings& w, const WaveCreation& creation, SceneError& error) {
  auto* wave = new vantor::FractalWave();
  wave->setAmplitude(w.param("amplitude"));
  wave->setAngle(asFloat(w, "angle"));
  wave->setRoughness(w.param("roughness"));
  wave->setLacunarity(w.param("lacunarity"));
  if (!wave->setOctaves(asInt(w, "octaves"))) {
    delete wave;
    error = {".octaves", "the library refused " + std::to_string(asInt(w, "octaves")) + " octaves"};
    return nullptr;
  }
  wave->setDetail(w.param("detail"));
  wave->setSpeed(w.param("speed"));
  wave->setScaleX(w.param("scaleX"));
  wave->setScaleZ(w.param("scaleZ"));
  wave->setSeed(w.isGiven("seed") ? asInt(w, "seed") : static_cast<int>(creation.derivedSeed));
  // The noise table is shared by every fractal wave of the process.
  wave->UpdateSeed();
  return wave;
}

// ---------------------------------------------------------------------------
// ocean

constexpr ParamInfo kOceanParams[] = {
    {"resolutionPower", ParamType::Integer, 8, 0, 11, false, "", "the FFT tile has 2^n × 2^n cells"},
    {"heightScale", ParamType::Number, 0.006, 0, 1000, false, "", "factor on the tile's heights; default 36 / patchSize"},
    {"patchSize", ParamType::Number, 500, 0, 1e6, true, "m", "physical size of the tile in x and z; default the surface's longer side"},
    {"depth", ParamType::Number, 200, 0, 1e5, true, "m", "water depth"},
    {"windSpeed", ParamType::Number, 30, 0, 200, true, "m/s", "wind speed"},
    {"windDirection", ParamType::Number, 45, -360, 360, false, "degrees", "wind direction"},
    {"choppyFactor", ParamType::Number, 0.8, 0, 100, false, "", "strength of the horizontal displacement"},
    {"seed", ParamType::Integer, 4217, 0, kInt32Max, false, "", "seed of the tile's random table",
     "from the scene's seed"},
    {"spectrumAmplitude", ParamType::Number, 0.00001, 0, 1e6, false, "", "amplitude A of the Phillips spectrum"},
    {"oppositeFactor", ParamType::Number, 0.5, 0, 1, false, "", "factor for waves running against the wind"},
    {"directionalExponent", ParamType::Number, 2.0, 0, 64, false, "", "exponent of the wind alignment term"},
    {"smallWaveLength", ParamType::Number, 0.1, 0, 1e6, false, "m", "length below which small waves are damped"},
    {"choppy", ParamType::Boolean, 1, 0, 1, false, "", "horizontal displacement on"},
};

// An FFT ocean tile keeps about a dozen float fields of M x N cells
// (spectrum, heights, displacements, FFT work arrays).
constexpr std::uint64_t kOceanBytesPerCell = 12 * 4 * 2;

vantor::Wave* createOcean(const WaveSettings& w, const WaveCreation& creation, SceneError& error) {
  // No tile larger than the scene format allows (2^11 cells a side, about
  // 300 MB): the library's own ceiling is higher.
  vantor::DVStatisticalOceanWave::setResolutionCeiling(static_cast<std::int32_t>(kOceanParams[0].max));
  auto* wave = new vantor::DVStatisticalOceanWave();
  if (!wave->setResolutionPower(asInt(w, "resolutionPower"))) {
    delete wave;
    error = {".resolutionPower",
             "the library refused a tile of 2^" + std::to_string(asInt(w, "resolutionPower")) + " cells a side"};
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
  wave->setSeed(w.isGiven("seed") ? asInt(w, "seed") : static_cast<std::int32_t>(creation.derivedSeed));
  // The constructor built a tile from the defaults; the fields above reach
  // the tile only when it is rebuilt.
  wave->init();
  return wave;
}

std::uint64_t oceanMemory(const WaveSettings& w, std::uint64_t) {
  const std::uint64_t side = std::uint64_t{1} << asInt(w, "resolutionPower");
  return side * side * kOceanBytesPerCell;
}

// ---------------------------------------------------------------------------
// The rows. A kind with text or list parameters (a folder of frames, a
// formula, its named constants, a list of points) gives them in its table as
// ParamType::Text or ParamType::List rows and reads them with
// `WaveSettings::text` and `WaveSettings::list`.

constexpr WaveKindInfo kWaveKinds[] = {
    {"spectrum", "Spectrum", "sum of sinusoidal trains with random phases and directions", kSpectrumParams,
     checkSpectrum, createSpectrum, nullptr, nullptr},
    {"gerstner", "Gerstner", "one trochoidal wave train", kGerstnerParams, nullptr, createGerstner, nullptr, nullptr},
    {"fractal", "Fractal", "drifting octaves of gradient noise", kFractalParams, nullptr, createFractal, nullptr,
     nullptr},
    {"ocean", "OceanStatisticalSpectrum", "statistical FFT ocean tile over the whole surface", kOceanParams, nullptr,
     createOcean, nullptr, oceanMemory},
};

}  // namespace

std::span<const WaveKindInfo> waveKinds() { return kWaveKinds; }

}  // namespace swtool
