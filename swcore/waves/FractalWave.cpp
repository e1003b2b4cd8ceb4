#include "swcore/waves/FractalWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/BoundFieldRecords.h"
#include "swcore/waves/GradientNoise.h"
#include "swcore/waves/WaveKernels.h"

namespace vantor {
namespace {

static_assert(FractalWave::kMaxOctaves == kMaxFractalOctaves);

constexpr std::int32_t kVersionFractalAnimation = 2022;

void deriveFractalRotation(float degrees, float& c, float& s) {
  const double radians = static_cast<double>(degrees) * 3.141592653589793 / 180.0;
  c = static_cast<float>(std::cos(radians));
  s = static_cast<float>(std::sin(radians));
}

}  // namespace

const VT_MetaClass& FractalWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1003ull, "FractalWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new FractalWave(); }};
  return meta;
}

FractalWave::FractalWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  typeFlag.set(___WaveTypeFlags::FRACTAL);
  deriveFractalRotation(angle, cosAngle, sinAngle);
  pairAngle = angle;
  UpdateOctaves();
  type = TYPE_FRACTAL;
}

FractalWave::~FractalWave() {
  AniVarPool& pool = lookupAniVarPool();
  for (const void* field : {static_cast<const void*>(&amplitude), static_cast<const void*>(&angle),
                            static_cast<const void*>(&detail), static_cast<const void*>(&speed),
                            static_cast<const void*>(&scaleX), static_cast<const void*>(&scaleZ)}) {
    if (ANIFloatBase* var = pool.findVariable(field)) pool.unregisterVariable(var);
  }
}

const VT_String& FractalWave::getTypeName() const {
  static const VT_String name("Fractal");
  return name;
}

void FractalWave::UpdateOctaves() {
  const int count = std::clamp(octaves, 0, kMaxOctaves) + 1;
  weights.release();
  weights.resize(static_cast<std::uint32_t>(count));
  // Octave i samples at frequency lacunarity^i; its weight falls as that
  // frequency to the power −H, the spectral law of fractional Brownian motion.
  double frequency = 1.0;
  for (int i = 0; i < count; ++i) {
    weights[static_cast<std::uint32_t>(i)] = std::pow(frequency, -roughness);
    frequency *= lacunarity;
  }
}

void FractalWave::UpdateSeed() { seedGradientNoise(seed); }

void FractalWave::setRoughness(const double& v) {
  roughness = v;
  UpdateOctaves();
}

void FractalWave::setLacunarity(const double& v) {
  lacunarity = v;
  UpdateOctaves();
}

bool FractalWave::setOctaves(const int& n) {
  if (n < 0 || n > kMaxOctaves) return false;
  octaves = n;
  UpdateOctaves();
  return true;
}

void FractalWave::setAngle(const float& degrees) {
  angle = degrees;
  syncRotation();
}

void FractalWave::currentRotation(float& c, float& s) const {
  if (angle == pairAngle) {
    c = cosAngle;
    s = sinAngle;
  } else {
    deriveFractalRotation(angle, c, s);
  }
}

void FractalWave::syncRotation() {
  if (angle == pairAngle) return;
  deriveFractalRotation(angle, cosAngle, sinAngle);
  pairAngle = angle;
}

Vector3<double> FractalWave::driftedOffset(double t) const {
  Vector3<double> drifted{speed * t, speed * t, offset.z};
  if (t == 0.0) {
    drifted.x = 0.0;
    drifted.z = 0.0;
  }
  return drifted;
}

void FractalWave::setWaveSurface(WaveSurface* s) {
  surface = s;
  Wave::resetWaveSurface();
  IntegraFractalWave(0, 0);
}

void FractalWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  IntegraFractalWave(0, 0);
}

void FractalWave::preIntegra(const double& time) {
  syncRotation();
  offset = driftedOffset(time);
}

void FractalWave::Integra(double, int first, int last) { integrateRange(first, last); }

void FractalWave::IntegraFractalWave(int first, int last) {
  if (surface == nullptr) return;
  syncRotation();
  offset = driftedOffset(surface->time);
  if (first == 0 && last == 0) last = static_cast<int>(curDeform.size());
  integrateRange(first, last);
}

void FractalWave::makeSampler(double t, FractalSampler& sampler) const {
  currentRotation(sampler.cosAngle, sampler.sinAngle);
  sampler.scaleX = scaleX;
  sampler.scaleZ = scaleZ;
  sampler.lacunarity = lacunarity;
  sampler.offset = driftedOffset(t);
  // Only octaves that have a weight are evaluated, whatever `octaves` says.
  sampler.octaves = std::min({octaves, static_cast<int>(weights.size()), kMaxOctaves});
  sampler.octaves = std::max(sampler.octaves, 0);
  for (int k = 0; k < sampler.octaves; ++k) {
    sampler.weights[k] = weights[static_cast<std::uint32_t>(k)];
    // The two coarsest octaves shape the swell, the finer ones the detail.
    sampler.factors[k] = k < 2 ? amplitude : (k == 2 ? detail * 0.5 : detail);
  }
  sampler.prepare();
}

void FractalWave::integrateRange(int first, int last) {
  if (surface == nullptr) return;
  const SWMalla& mesh = surface->mesh;
  const auto vertexCount = static_cast<int>(std::min<std::uint32_t>(
      {curDeform.size(), mesh.vertices.size(), static_cast<std::uint32_t>(std::max(mesh.numVrtx, 0))}));
  first = std::max(first, 0);
  last = std::min(last, vertexCount);
  if (first >= last) return;

  const double t = surface->time;
  const double dt = surface->dt;
  FractalSampler sampler;
  makeSampler(t, sampler);
  const GradientNoiseTable& table = gradientNoiseTable();
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  // Velocity only once time runs: at t = 0 the pattern is static.
  const bool withVelocity = t > 0.0 && dt > 0.0;
  const double invDt = withVelocity ? 1.0 / dt : 0.0;
  // Blocks: gather rest positions, evaluate, scatter (see WaveKernels.h).
  double x0[kVertexBlock], z0[kVertexBlock], height[kVertexBlock];
  for (int block = first; block < last; block += kVertexBlock) {
    const int count = std::min(kVertexBlock, last - block);
    for (int j = 0; j < count; ++j) {
      x0[j] = vertices[block + j].initPos.x;
      z0[j] = vertices[block + j].initPos.z;
    }
    for (int j = 0; j < count; ++j) height[j] = fractalHeight(table, sampler, x0[j], z0[j]);
    if (withVelocity) {
      for (int j = 0; j < count; ++j) {
        sw::VertexDeformation& record = records[block + j];
        record.velocity.y = (height[j] - record.displacement.y) * invDt;
        record.displacement.y = height[j];
      }
    } else {
      for (int j = 0; j < count; ++j) records[block + j].displacement.y = height[j];
    }
  }
}

void FractalWave::setUsrParamBlock(ParamBlock* block) {
  Wave::setUsrParamBlock(block);
  AniVarPool& pool = lookupAniVarPool();
  pool.registerVariable(this, block, kParamAmplitude, &amplitude, 0);
  pool.registerVariable(this, block, kParamAngle, &angle, 0);
  pool.registerVariable(this, block, kParamDetail, &detail, 0);
  pool.registerVariable(this, block, kParamSpeed, &speed, 0);
  pool.registerVariable(this, block, kParamScaleX, &scaleX, 0);
  pool.registerVariable(this, block, kParamScaleZ, &scaleZ, 0);
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope: amplitude (double); angle, cosAngle, sinAngle (floats);
// roughness, lacunarity (doubles); octaves (int32); offset (3 doubles);
// detail, speed, scaleX, scaleZ (doubles); a byte, 1 when weights follow,
// then `octaves` weights (doubles). From file version 2022 on, the pool's
// animation records of amplitude, angle, detail, speed, scaleX, scaleZ
// follow where those are bound. `seed` is not stored.

template <typename Stream>
bool FractalWave::writeToT(Stream& stream) const {
  bool ok = Wave::writeToT(stream);
  ok = stream.writeValue(amplitude) && ok;
  ok = stream.writeValue(angle) && ok;
  ok = stream.writeValue(cosAngle) && ok;
  ok = stream.writeValue(sinAngle) && ok;
  ok = stream.writeValue(roughness) && ok;
  ok = stream.writeValue(lacunarity) && ok;
  const auto storedOctaves = static_cast<std::int32_t>(std::min(octaves, static_cast<int>(weights.size())));
  ok = stream.writeValue(storedOctaves) && ok;
  ok = stream.writeValue(offset) && ok;
  for (const double value : {detail, speed, scaleX, scaleZ}) ok = stream.writeValue(value) && ok;
  const unsigned char hasWeights = weights.empty() ? 0 : 1;
  ok = stream.writeValue(hasWeights) && ok;
  if (hasWeights != 0) {
    for (int k = 0; k < storedOctaves; ++k) ok = stream.writeValue(weights[static_cast<std::uint32_t>(k)]) && ok;
  }
  const void* const fields[] = {&amplitude, &angle, &detail, &speed, &scaleX, &scaleZ};
  return writeBoundFieldRecords(stream, fields) && ok;
}

template <typename Stream>
bool FractalWave::readFromT(Stream& stream) {
  const auto refuse = [&stream] {
    stream.setFailed();
    return false;
  };
  const std::int32_t version = lookupWorkspace().fileVersion;
  WaveEnvelope envelope;
  if (!readEnvelopeT(stream, envelope)) return refuse();

  double newAmplitude = 0.0, newRoughness = 0.0, newLacunarity = 0.0;
  float newAngle = 0.0f, newCos = 0.0f, newSin = 0.0f;
  std::int32_t newOctaves = 0;
  Vector3<double> newOffset;
  double newDetail = 0.0, newSpeed = 0.0, newScaleX = 0.0, newScaleZ = 0.0;
  if (!stream.readValue(newAmplitude) || !stream.readValue(newAngle) || !stream.readValue(newCos) ||
      !stream.readValue(newSin) || !stream.readValue(newRoughness) || !stream.readValue(newLacunarity) ||
      !stream.readValue(newOctaves))
    return refuse();
  // The count is checked before it sizes anything.
  if (newOctaves < 0 || newOctaves > kMaxOctaves) return refuse();
  if (!stream.readValue(newOffset) || !stream.readValue(newDetail) || !stream.readValue(newSpeed) ||
      !stream.readValue(newScaleX) || !stream.readValue(newScaleZ))
    return refuse();
  unsigned char hasWeights = 0;
  if (!stream.readValue(hasWeights)) return refuse();
  Array<double> newWeights;
  if (hasWeights != 0) {
    // octaves + 1 entries of which the stored `octaves` are read; the last
    // is never evaluated.
    newWeights.resize(static_cast<std::uint32_t>(newOctaves) + 1);
    for (std::int32_t k = 0; k < newOctaves; ++k)
      if (!stream.readValue(newWeights[static_cast<std::uint32_t>(k)])) return refuse();
  }

  const void* const fields[] = {&amplitude, &angle, &detail, &speed, &scaleX, &scaleZ};
  StagedFieldRecords<6> animations;
  if (version >= kVersionFractalAnimation && !animations.read(stream, fields)) return refuse();

  applyEnvelope(std::move(envelope));
  amplitude = newAmplitude;
  angle = newAngle;
  cosAngle = newCos;
  sinAngle = newSin;
  pairAngle = newAngle;  // the stored pair stands for the stored angle
  roughness = newRoughness;
  lacunarity = newLacunarity;
  octaves = newOctaves;
  offset = newOffset;
  detail = newDetail;
  speed = newSpeed;
  scaleX = newScaleX;
  scaleZ = newScaleZ;
  if (hasWeights != 0) {
    weights = std::move(newWeights);
  } else {
    // No stored weights: the previous ones may have another length, so
    // derive them from the stored law instead of keeping them.
    UpdateOctaves();
  }
  animations.apply();
  return true;
}

bool FractalWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool FractalWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool FractalWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool FractalWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool FractalWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool FractalWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
