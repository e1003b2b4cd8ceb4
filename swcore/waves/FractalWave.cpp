#include "swcore/waves/FractalWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GradientNoise.h"
#include "swcore/waves/WaveKernels.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

static_assert(FractalWave::kMaxOctaves == kMaxFractalOctaves);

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

FractalWave::FractalWave() : Wave(W_WAVE), rotation(angle, deriveFractalRotation) {
  setMetaClass(staticMetaClass());
  typeFlag.set(___WaveTypeFlags::FRACTAL);
  UpdateOctaves();
  type = TYPE_FRACTAL;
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
  rotation.sync(angle);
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
  rotation.sync(angle);
  offset = driftedOffset(time);
}

void FractalWave::Integra(double, int first, int last) { integrateRange(first, last); }

void FractalWave::IntegraFractalWave(int first, int last) {
  if (surface == nullptr) return;
  rotation.sync(angle);
  offset = driftedOffset(surface->time);
  if (first == 0 && last == 0) last = static_cast<int>(curDeform.size());
  integrateRange(first, last);
}

void FractalWave::makeSampler(double t, FractalSampler& sampler) const {
  rotation.current(angle, sampler.cosAngle, sampler.sinAngle);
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
  if (!clipToMesh(first, last)) return;
  const double t = surface->time;
  const double dt = surface->dt;
  FractalSampler sampler;
  makeSampler(t, sampler);
  const GradientNoiseTable& table = gradientNoiseTable();
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = surface->mesh.vertices.data();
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

BoundFields FractalWave::boundFields() const {
  return {{kParamAmplitude, &amplitude}, {kParamAngle, &angle}, {kParamDetail, &detail},
          {kParamSpeed, &speed},         {kParamScaleX, &scaleX}, {kParamScaleZ, &scaleZ}};
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope: amplitude (double); angle, cosAngle, sinAngle (floats);
// roughness, lacunarity (doubles); octaves (int32); offset (3 doubles);
// detail, speed, scaleX, scaleZ (doubles); a byte, 1 when weights follow,
// then `octaves` weights (doubles). From file version 2022 on, the animation
// records of the bound fields follow. `seed` is not stored.

FractalWave::StreamFields FractalWave::currentFields() const {
  // Only weights that exist are written, however many octaves are asked for.
  StreamFields f;
  f.amplitude = amplitude;
  f.angle = angle;
  f.cosAngle = rotation.getCos();
  f.sinAngle = rotation.getSin();
  f.roughness = roughness;
  f.lacunarity = lacunarity;
  f.octaves = static_cast<std::int32_t>(std::min(octaves, static_cast<int>(weights.size())));
  f.offset = offset;
  f.detail = detail;
  f.speed = speed;
  f.scaleX = scaleX;
  f.scaleZ = scaleZ;
  f.hasWeights = weights.empty() ? 0 : 1;
  f.weights = weights;
  return f;
}

template <typename Io>
bool FractalWave::streamFields(Io& io, StreamFields& f) const {
  if (!io(f.amplitude, f.angle, f.cosAngle, f.sinAngle, f.roughness, f.lacunarity, f.octaves)) return false;
  // The count is checked before it sizes anything.
  if (io.reading() && (f.octaves < 0 || f.octaves > kMaxOctaves)) return io.refuse();
  if (!io(f.offset, f.detail, f.speed, f.scaleX, f.scaleZ, f.hasWeights)) return false;
  if (f.hasWeights == 0) return true;
  if (io.reading()) {
    // octaves + 1 entries of which the stored `octaves` are read; the last
    // is never evaluated.
    f.weights = Array<double>();
    f.weights.resize(static_cast<std::uint32_t>(f.octaves) + 1);
  }
  for (std::int32_t k = 0; k < f.octaves; ++k)
    if (!io(f.weights[static_cast<std::uint32_t>(k)])) return false;
  return true;
}

void FractalWave::commitFields(StreamFields&& f) {
  amplitude = f.amplitude;
  angle = f.angle;
  rotation.adopt(f.angle, f.cosAngle, f.sinAngle);  // the stored pair stands for the stored angle
  roughness = f.roughness;
  lacunarity = f.lacunarity;
  octaves = f.octaves;
  offset = f.offset;
  detail = f.detail;
  speed = f.speed;
  scaleX = f.scaleX;
  scaleZ = f.scaleZ;
  if (f.hasWeights != 0) {
    weights = std::move(f.weights);
  } else {
    // No stored weights: the previous ones may have another length, so
    // derive them from the stored law instead of keeping them.
    UpdateOctaves();
  }
}

template <typename Stream>
bool FractalWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool FractalWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool FractalWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool FractalWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool FractalWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool FractalWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool FractalWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool FractalWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
