#include "swcore/waves/GerstnerWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/BoundFieldRecords.h"
#include "swcore/waves/WaveKernels.h"

namespace vantor {
namespace {

// File versions that changed the Gerstner record.
constexpr std::int32_t kVersionGerstnerVector = 2012;     // direction stored as a vector
constexpr std::int32_t kVersionGerstnerDegrees = 2013;    // direction stored in degrees
constexpr std::int32_t kVersionGerstnerSpeed = 2019;      // speed stored
constexpr std::int32_t kVersionGerstnerAnimation = 2022;  // animation records follow

}  // namespace

const VT_MetaClass& GerstnerWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1007ull, "GerstnerWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new GerstnerWave(); }};
  return meta;
}

GerstnerWave::GerstnerWave() : Wave(W_WAVE) {
  setMetaClass(staticMetaClass());
  type = TYPE_GERSTNER;
  typeFlag.set(___WaveTypeFlags::GERSTNER);
}

GerstnerWave::~GerstnerWave() {
  AniVarPool& pool = lookupAniVarPool();
  for (const float* field : {&direction, &amplitude, &wavelength, &speed}) {
    if (ANIFloatBase* var = pool.findVariable(field)) pool.unregisterVariable(var);
  }
}

const VT_String& GerstnerWave::getTypeName() const {
  static const VT_String name("Gerstner");
  return name;
}

void GerstnerWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  if (surface == nullptr) return;
  Integra(surface->time, 0, surface->mesh.numVrtx);
}

void GerstnerWave::Integra(double time, int first, int last) {
  if (surface == nullptr) return;
  const SWMalla& mesh = surface->mesh;
  const auto vertexCount = static_cast<int>(std::min<std::uint32_t>(
      {curDeform.size(), mesh.vertices.size(), static_cast<std::uint32_t>(std::max(mesh.numVrtx, 0))}));
  first = std::max(first, 0);
  last = std::min(last, vertexCount);
  if (first >= last) return;

  const GerstnerTrain train = makeGerstnerTrain(direction, amplitude, wavelength, speed, time);
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  if (train.flat) {
    for (int i = first; i < last; ++i) records[i].displacement = Vector3<double>();
    return;
  }
  // Blocks: gather phases, evaluate, scatter (see WaveKernels.h).
  double sinP[kVertexBlock];
  double cosP[kVertexBlock];
  for (int block = first; block < last; block += kVertexBlock) {
    const int count = std::min(kVertexBlock, last - block);
    for (int j = 0; j < count; ++j) sinP[j] = gerstnerPhase(train, vertices[block + j].initPos);
    for (int j = 0; j < count; ++j) {
      const double p = sinP[j];
      sinP[j] = std::sin(p);
      cosP[j] = std::cos(p);
    }
    for (int j = 0; j < count; ++j) records[block + j].displacement = gerstnerDisplacementAt(train, sinP[j], cosP[j]);
  }
}

void GerstnerWave::setUsrParamBlock(ParamBlock* block) {
  Wave::setUsrParamBlock(block);
  AniVarPool& pool = lookupAniVarPool();
  pool.registerVariable(this, block, kParamDirection, &direction, 0);
  pool.registerVariable(this, block, kParamAmplitude, &amplitude, 0);
  pool.registerVariable(this, block, kParamWavelength, &wavelength, 0);
  pool.registerVariable(this, block, kParamSpeed, &speed, 0);
}

// --- Stream ----------------------------------------------------------------------------

template <typename Stream>
bool GerstnerWave::writeToT(Stream& stream) const {
  bool ok = Wave::writeToT(stream);
  for (const float value : {direction, amplitude, wavelength, speed}) ok = stream.writeValue(value) && ok;
  const void* const fields[] = {&direction, &amplitude, &wavelength, &speed};
  return writeBoundFieldRecords(stream, fields) && ok;
}

template <typename Stream>
bool GerstnerWave::readFromT(Stream& stream) {
  const auto refuse = [&stream] {
    stream.setFailed();
    return false;
  };
  const std::int32_t version = lookupWorkspace().fileVersion;
  WaveEnvelope envelope;
  if (!readEnvelopeT(stream, envelope)) return refuse();

  float newDirection = direction, newAmplitude = amplitude, newWavelength = wavelength, newSpeed = speed;
  if (version == kVersionGerstnerVector) {
    float u = 0.0f, w = 0.0f;
    if (!stream.readValue(u) || !stream.readValue(w) || !stream.readValue(newAmplitude) ||
        !stream.readValue(newWavelength))
      return refuse();
    // The direction vector's angle from +x, in [0, 2π), then in degrees.
    auto radians = static_cast<float>(std::atan2(static_cast<double>(w), static_cast<double>(u)));
    if (radians < 0.0f) radians += 6.2831855f;
    newDirection = radians * 57.295776f;
    newSpeed = 1.0f;
  } else if (version >= kVersionGerstnerDegrees) {
    if (!stream.readValue(newDirection) || !stream.readValue(newAmplitude) || !stream.readValue(newWavelength))
      return refuse();
    if (version >= kVersionGerstnerSpeed) {
      if (!stream.readValue(newSpeed)) return refuse();
    } else {
      newSpeed = 1.0f;
    }
  }

  const void* const fields[] = {&direction, &amplitude, &wavelength, &speed};
  StagedFieldRecords<4> animations;
  if (version >= kVersionGerstnerAnimation && !animations.read(stream, fields)) return refuse();

  applyEnvelope(std::move(envelope));
  direction = newDirection;
  amplitude = newAmplitude;
  wavelength = newWavelength;
  speed = newSpeed;
  animations.apply();
  init();
  return true;
}

bool GerstnerWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool GerstnerWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool GerstnerWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool GerstnerWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool GerstnerWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool GerstnerWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
