// The scene's wave kinds: for each, the table of its scene keys and what the
// tool does with them (checks between keys, creation of the library wave,
// settings taken once it is on the surface, memory). One block and one row
// of `kWaveKinds` per kind; nothing else in the tool names a kind.
//
// Keys are the readable names of the scene file; ranges keep the values
// where the wave's formulas stay finite.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "swcore/mesh/SWMalla.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/PhillipsSpectrum.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/SwcWave.h"
#include "tools/ExpressionWave.h"
#include "tools/Scene.h"
#include "tools/SceneSequence.h"
#include "tools/SceneSurface.h"

namespace swtool {

namespace {

constexpr double kInt32Max = 2147483647.0;
constexpr double kPi = 3.141592653589793;
// Gravity of the spectrum's dispersion (ω² = g·k), as the library uses it.
constexpr double kSpectrumGravity = 9.812865;

float asFloat(const WaveSettings& w, const char* key) { return static_cast<float>(w.param(key)); }
int asInt(const WaveSettings& w, const char* key) { return static_cast<int>(w.param(key)); }

std::string numberText(double v) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), v);
  return std::string(digits, result.ptr);
}

// A computed limit for a message: six significant digits.
std::string limitText(double v) {
  char digits[32];
  std::snprintf(digits, sizeof(digits), "%.6g", v);
  return digits;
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

// The train that carries the most energy: its amplitudes follow
// sqrt(75·e^(−5/w²)/w⁵) over w = 2π·((i+1)/N)², whatever the band, and its
// frequencies are spread evenly over the band; deep-water waves.
void spectrumDominant(const WaveSettings& w, double& wavelength, double& period) {
  const int trains = asInt(w, "trains");
  const double low = w.param("minFrequency"), high = w.param("maxFrequency");
  int best = 0;
  double bestEnergy = -1.0;
  for (int i = 0; i < trains; ++i) {
    const double ratio = double(i + 1) / trains;
    const double v = 2.0 * kPi * ratio * ratio;
    const double energy = std::exp(-5.0 / (v * v)) / std::pow(v, 5.0);
    if (energy > bestEnergy) {
      bestEnergy = energy;
      best = i;
    }
  }
  const double f = trains > 1 ? low + (high - low) * best / (trains - 1) : low;
  if (f <= 0.0) return;
  period = 1.0 / f;
  wavelength = kSpectrumGravity * period * period / (2.0 * kPi);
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

void gerstnerDominant(const WaveSettings& w, double& wavelength, double& period) {
  wavelength = w.param("wavelength");
  const double speed = std::fabs(w.param("speed"));
  if (speed > 0.0) period = wavelength / speed;
}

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

// The tile is laid once over the surface, so a tile of another size than the
// surface scales every wavelength but not the periods. Left out, the tile is
// the surface's longer side, and the heights follow it: with the default
// wind, Hs is about a fortieth of the tile (0.25 m on a 10 m surface).
void fitOceanToSurface(const SurfaceSettings& surface, WaveSettings& wave) {
  if (!wave.isGiven("patchSize")) wave.params["patchSize"] = std::max(surface.sizeX, surface.sizeZ);
  if (!wave.isGiven("heightScale")) wave.params["heightScale"] = 36.0 / wave.param("patchSize");
}

// The tile's mode with the most energy, P(k) + P(−k) over the tile's wave
// vectors 2π·(i, j)/patchSize, and its period by the dispersion at the
// ocean's depth, ω² = g·k·tanh(k·depth).
void oceanDominant(const WaveSettings& w, double& wavelength, double& period) {
  const int n = 1 << asInt(w, "resolutionPower");
  const double patch = w.param("patchSize");
  const vantor::PhillipsSpectrum spectrum(
      float(w.param("windSpeed")), float(w.param("windDirection") * kPi / 180.0), float(w.param("spectrumAmplitude")),
      float(w.param("oppositeFactor")), float(w.param("directionalExponent")), float(w.param("smallWaveLength")));
  double bestEnergy = 0.0, bestK = 0.0;
  for (int i = -n / 2; i < n / 2; ++i)
    for (int j = -n / 2; j < n / 2; ++j) {
      const vantor::Vector2<float> k{float(2.0 * kPi * i / patch), float(2.0 * kPi * j / patch)};
      const double energy = spectrum.spatialValue(k) + spectrum.spatialValue({-k.x, -k.y});
      if (energy > bestEnergy) {
        bestEnergy = energy;
        bestK = std::sqrt(double(k.x) * k.x + double(k.y) * k.y);
      }
    }
  if (bestK <= 0.0) return;
  const double g = vantor::PhillipsSpectrum::GRAVITY_FORCE;
  wavelength = 2.0 * kPi / bestK;
  period = 2.0 * kPi / std::sqrt(g * bestK * std::tanh(bestK * w.param("depth")));
}

// A finer tile only adds short waves of little energy (the spectrum falls as
// 1/k⁴) and the tile keeps each mode's draw whatever its size, so 2^8 cells a
// side give the height of the largest tiles too.
void coarsenOcean(WaveSettings& wave) {
  wave.params["resolutionPower"] = std::min(wave.param("resolutionPower"), 8.0);
}

std::uint64_t oceanMemory(const WaveSettings& w, std::uint64_t) {
  const std::uint64_t side = std::uint64_t{1} << asInt(w, "resolutionPower");
  return side * side * kOceanBytesPerCell;
}

// ---------------------------------------------------------------------------
// springs, controlPoints, perturbation: ripples integrated in time. Every
// vertex is pulled towards its six neighbours' heights; on the regular grid
// (neighbours at the polygon side s) long ripples run at c = s·√(3κ/2) with
// κ = (v/s)² and v the library's velocity, so c = √(3/2)·v. The scene gives
// c itself.

const double kRingSpeedPerVelocity = std::sqrt(1.5);
// The integration (velocity, then height, once per frame) stays bounded
// while c·dt/s ≤ √(3/2)·2/3 ≈ 0.816 (the grid's stiffest pattern, the
// neighbours alternating, has ω = 3·v/s; the step needs ω·dt ≤ 2). A
// little margin below it.
constexpr double kMaxRingCourant = 0.8;
// Damping counts once per neighbour (six on the grid): 6·damping·dt above 1
// would reverse a velocity within one step.
constexpr double kNeighbours = 6.0;

constexpr ParamInfo kSpeedParam = {"speed", ParamType::Number, 0, 0, 1e5, true, "m/s",
                                   "speed at which long ripples spread; at most 0.8 polygon sides per frame",
                                   "0.61 polygon sides per frame"};
constexpr ParamInfo kDampingParam = {
    "damping", ParamType::Number, 0.1, 0, 1e4, false, "1/s",
    "velocity damping per neighbour (six on the grid): the ripples fade about as exp(-6·damping·t)"};

constexpr ParamInfo kSpringsParams[] = {kSpeedParam, kDampingParam};

constexpr ParamInfo kPerturbationParams[] = {
    kSpeedParam,
    kDampingParam,
    {"maxAmplitude", ParamType::Number, 0, 0, 1e4, true, "m",
     "largest height a floating body's wake may write into the wave", "the polygon side"},
};

constexpr ParamInfo kPointFields[] = {
    {"x", ParamType::Number, 0, -1e9, 1e9, false, "m", "position along x in the scene (the point drives the nearest vertex)",
     {}, {}, {}, {}, true},
    {"z", ParamType::Number, 0, -1e9, 1e9, false, "m", "position along z in the scene", {}, {}, {}, {}, true},
};

constexpr ParamInfo kControlPointsParams[] = {
    kSpeedParam,
    kDampingParam,
    {"points", ParamType::List, 0, 1, 100000, false, "", "the points that oscillate: objects {\"x\", \"z\"}", {},
     kPointFields, {}, {}, true},
    {"startTime", ParamType::Number, 0, 0, 1e9, false, "s", "time at which the points start to oscillate"},
    {"cycles", ParamType::Integer, 5, 1, 1e6, false, "", "number of oscillations before the points fall still"},
    {"frequency", ParamType::Number, 1, 0, 1e4, true, "Hz", "oscillations per second; below half the frame rate"},
    {"amplitude", ParamType::Number, 0, 0, 1e4, false, "m", "height of the points' oscillation",
     "the polygon side"},
};

void checkSprings(const WaveSettings& w, const Scene& scene, const std::string& path,
                  std::vector<SceneError>& errors) {
  const double rate = scene.surface.frameRate;
  const double side = scene.surface.polygonSize;
  if (w.isGiven("speed") && w.param("speed") > kMaxRingCourant * side * rate)
    errors.push_back({path + ".speed", "must be at most " + limitText(kMaxRingCourant * side * rate) +
                                           " m/s (0.8 polygon sides per frame) at this polygon size and frame "
                                           "rate, or the ripples grow without bound (got " +
                                           numberText(w.param("speed")) + ")"});
  if (kNeighbours * w.param("damping") / rate > 1.0)
    errors.push_back({path + ".damping", "must be at most " + limitText(rate / kNeighbours) +
                                             " 1/s (frameRate/6) or a step reverses the velocities (got " +
                                             numberText(w.param("damping")) + ")"});
}

void checkControlPoints(const WaveSettings& w, const Scene& scene, const std::string& path,
                        std::vector<SceneError>& errors) {
  checkSprings(w, scene, path, errors);
  if (w.param("frequency") >= 0.5 * scene.surface.frameRate)
    errors.push_back({path + ".frequency", "must be below half the frame rate (" +
                                               limitText(0.5 * scene.surface.frameRate) +
                                               " Hz), or a frame cannot follow the oscillation (got " +
                                               numberText(w.param("frequency")) + ")"});
}

vantor::Wave* createSprings(const WaveSettings&, const WaveCreation&, SceneError&) {
  return new vantor::SpringsWave();
}
vantor::Wave* createPerturbation(const WaveSettings&, const WaveCreation&, SceneError&) {
  return new vantor::PerturbationWave();
}
vantor::Wave* createControlPoints(const WaveSettings&, const WaveCreation&, SceneError&) {
  return new vantor::CntrlPntsWave();
}

// The library chooses the springs' defaults from the surface at the first
// attachment, so the scene's values are set after it.
void setSprings(vantor::SpringsWave& wave, const WaveSettings& w) {
  if (w.isGiven("speed")) wave.setPertVelocity(w.param("speed") / kRingSpeedPerVelocity);
  wave.setMdl_Spring_K_Damping(w.param("damping"));
}

bool attachSprings(vantor::Wave& wave, const WaveSettings& w, const SWMalla&, SceneError&) {
  setSprings(static_cast<vantor::SpringsWave&>(wave), w);
  return true;
}

bool attachPerturbation(vantor::Wave& wave, const WaveSettings& w, const SWMalla&, SceneError&) {
  auto& perturbation = static_cast<vantor::PerturbationWave&>(wave);
  setSprings(perturbation, w);
  if (w.isGiven("maxAmplitude")) perturbation.setMdl_Spring_MaxAmp(w.param("maxAmplitude"));
  return true;
}

bool attachControlPoints(vantor::Wave& wave, const WaveSettings& w, const SWMalla& mesh, SceneError& error) {
  auto& points = static_cast<vantor::CntrlPntsWave&>(wave);
  setSprings(points, w);
  // After the attachment, which set amplitude = polygon side and 1 Hz.
  points.setFrequency(w.param("frequency"));
  if (w.isGiven("amplitude")) points.setAmplitude(w.param("amplitude"));
  points.setStartTime(w.param("startTime"));
  points.setCycles(asInt(w, "cycles"));
  // Points are given on the surface's plane: at the height of its origin.
  const double y = mesh.getXform().transformPoint(vantor::Vector3<double>(0.0, 0.0, 0.0)).y;
  const std::vector<ParamValues>& list = w.list("points");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const vantor::Vector3<double> at(list[i].param("x"), y, list[i].param("z"));
    if (mesh.GetNearestPoint(at) < 0) {
      std::string message = "(";
      message += numberText(at.x);
      message += ", ";
      message += numberText(at.z);
      message += ") m is not over the surface";
      error = {".points[" + std::to_string(i) + "]", std::move(message)};
      return false;
    }
    auto* point = new CP();
    point->pos = vantor::Vector3<float>(at);
    points.AddCP(point);
  }
  // Each point stands on its nearest vertex from here on.
  points.UpdateCP();
  return true;
}

// The impact flags and list of a perturbation wave, and a control point each.
std::uint64_t perturbationMemory(const WaveSettings&, std::uint64_t vertices) {
  return vertices * (1 + sizeof(vantor::PerturbationWave::ImpactItem));
}
std::uint64_t controlPointsMemory(const WaveSettings& w, std::uint64_t) {
  return w.list("points").size() * sizeof(CP);
}

// ---------------------------------------------------------------------------
// expression

constexpr ParamInfo kConstantFields[] = {
    {"name", ParamType::Text, 0, 1, 64, false, "", "the name the formulas use", {}, {}, {}, {}, true},
    {"value", ParamType::Number, 0, -1e300, 1e300, false, "", "its value", {}, {}, {}, {}, true},
};

constexpr ParamInfo kExpressionParams[] = {
    {"height", ParamType::Text, 0, 1, 4096, false, "m", "vertical displacement as a formula of x, z (m), t (s) and the constants",
     {}, {}, {}, {}, true},
    {"dx", ParamType::Text, 0, 0, 4096, false, "m", "displacement along x, as a formula; empty: none"},
    {"dz", ParamType::Text, 0, 0, 4096, false, "m", "displacement along z, as a formula; empty: none"},
    {"constants", ParamType::List, 0, 0, 64, false, "", "named numbers the formulas use", {}, kConstantFields},
};

ExpressionFormulas formulasOf(const WaveSettings& w) {
  ExpressionFormulas formulas{w.text("height"), w.text("dx"), w.text("dz"), {}};
  for (const ParamValues& constant : w.list("constants"))
    formulas.constants.emplace_back(constant.text("name"), constant.param("value"));
  return formulas;
}

// "height", "dx", "dz" or "constants.NAME" → the JSON path below the wave's.
std::string expressionPath(const WaveSettings& w, const std::string& where) {
  constexpr std::string_view kConstant = "constants.";
  if (where.compare(0, kConstant.size(), kConstant) != 0) return "." + where;
  const std::string name = where.substr(kConstant.size());
  const std::vector<ParamValues>& constants = w.list("constants");
  for (std::size_t i = 0; i < constants.size(); ++i)
    if (constants[i].text("name") == name) return ".constants[" + std::to_string(i) + "].name";
  return ".constants";
}

void checkExpression(const WaveSettings& w, const Scene&, const std::string& path, std::vector<SceneError>& errors) {
  ExpressionProblem problem;
  if (!checkExpressionFormulas(formulasOf(w), problem))
    errors.push_back({path + expressionPath(w, problem.where), problem.message});
}

vantor::Wave* createExpression(const WaveSettings& w, const WaveCreation&, SceneError& error) {
  ExpressionProblem problem;
  std::unique_ptr<ExpressionWave> wave = ExpressionWave::create(formulasOf(w), problem);
  if (wave == nullptr) {
    error = {expressionPath(w, problem.where), problem.message};
    return nullptr;
  }
  return wave.release();
}

// ---------------------------------------------------------------------------
// sequence

constexpr std::string_view kPlayModes[] = {"once", "loop", "pingpong"};

constexpr ParamInfo kSequenceParams[] = {
    {"path", ParamType::Text, 0, 1, 4096, false, "",
     "a folder holding one SWC sequence (NAME.00001.swc, ...), or one file of it; relative to the scene file",
     {}, {}, {}, {}, true},
    {"playMode", ParamType::Text, 0, 1, 16, false, "",
     "once (the last file stays), loop, or pingpong (forwards and back, each end twice)", {}, {}, kPlayModes, "once"},
    {"reverse", ParamType::Boolean, 0, 0, 1, false, "", "play from the last file to the first"},
    {"startFrame", ParamType::Integer, 1, 0, kMaxFrame, false, "", "the scene frame that shows the first file"},
};

vantor::Wave* createSequence(const WaveSettings& w, const WaveCreation& creation, SceneError& error) {
  std::filesystem::path given(w.text("path"));
  if (given.is_relative() && creation.scene != nullptr && !creation.scene->folder.empty())
    given = std::filesystem::path(creation.scene->folder) / given;
  std::string problem;
  const std::string file = sequenceFileOf(given.string(), problem);
  if (file.empty()) {
    error = {".path", problem};
    return nullptr;
  }
  auto* wave = new vantor::SwcWave();
  if (!wave->setPath(vantor::VT_String(file.c_str()))) {
    delete wave;
    error = {".path", "'" + file + "' is not a file of a numbered SWC sequence (NAME.00001.swc)"};
    return nullptr;
  }
  wave->setPlayMode(sequencePlayMode(w.text("playMode")));
  wave->setReverse(w.param("reverse") != 0.0);
  wave->setStartFrame(asInt(w, "startFrame"));
  return wave;
}

bool attachedSequence(vantor::Wave& wave, const WaveSettings&, const SWMalla& mesh, SceneError& error) {
  std::string problem;
  if (checkSequenceFits(static_cast<const vantor::SwcWave&>(wave), mesh, problem)) return true;
  error = {".path", problem};
  return false;
}

// ---------------------------------------------------------------------------
// The rows. A kind with text or list parameters (a folder of frames, a
// formula, its named constants, a list of points) gives them in its table as
// ParamType::Text or ParamType::List rows and reads them with
// `WaveSettings::text` and `WaveSettings::list`.

constexpr WaveKindInfo kWaveKinds[] = {
    {.kind = "spectrum",
     .libraryName = "Spectrum",
     .help = "sum of sinusoidal trains with random phases and directions",
     .params = kSpectrumParams,
     .check = checkSpectrum,
     .create = createSpectrum,
     .dependsOnTimeOnly = true,
     .dominant = spectrumDominant},
    {.kind = "gerstner",
     .libraryName = "Gerstner",
     .help = "one trochoidal wave train",
     .params = kGerstnerParams,
     .create = createGerstner,
     .dependsOnTimeOnly = true,
     .dominant = gerstnerDominant},
    {.kind = "fractal",
     .libraryName = "Fractal",
     .help = "drifting octaves of gradient noise",
     .params = kFractalParams,
     .create = createFractal,
     .dependsOnTimeOnly = true},
    {.kind = "ocean",
     .libraryName = "OceanStatisticalSpectrum",
     .help = "statistical FFT ocean tile over the whole surface",
     .params = kOceanParams,
     .create = createOcean,
     .memoryBytes = oceanMemory,
     .fitToSurface = fitOceanToSurface,
     .dependsOnTimeOnly = true,
     .dominant = oceanDominant,
     .coarsen = coarsenOcean},
    {.kind = "springs",
     .libraryName = "Springs",
     .help = "ripples integrated in time: each vertex tied to its neighbours by vertical springs",
     .params = kSpringsParams,
     .check = checkSprings,
     .create = createSprings,
     .attached = attachSprings},
    {.kind = "controlPoints",
     .libraryName = "ControlPoints",
     .help = "springs ripples driven by points that oscillate for a few cycles",
     .params = kControlPointsParams,
     .check = checkControlPoints,
     .create = createControlPoints,
     .attached = attachControlPoints,
     .memoryBytes = controlPointsMemory},
    {.kind = "perturbation",
     .libraryName = "Object interaction",
     .help = "springs ripples that floating bodies write their wakes into",
     .params = kPerturbationParams,
     .check = checkSprings,
     .create = createPerturbation,
     .attached = attachPerturbation,
     .memoryBytes = perturbationMemory},
    {.kind = "expression",
     .libraryName = "Scripted",
     .help = "displacement given by formulas of x, z, t and named constants (muParser)",
     .params = kExpressionParams,
     .check = checkExpression,
     .create = createExpression,
     .dependsOnTimeOnly = true},
    {.kind = "sequence",
     .libraryName = "SWCSequence",
     .help = "plays back a baked SWC sequence (--format swc) on a surface of the same grid",
     .params = kSequenceParams,
     .create = createSequence,
     .attached = attachedSequence},
};

}  // namespace

std::span<const WaveKindInfo> waveKinds() { return kWaveKinds; }

}  // namespace swtool
