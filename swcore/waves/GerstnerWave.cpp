#include "swcore/waves/GerstnerWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKernels.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

// File versions that changed the Gerstner record.
constexpr std::int32_t kVersionGerstnerVector = 2012;     // direction stored as a vector
constexpr std::int32_t kVersionGerstnerDegrees = 2013;    // direction stored in degrees
constexpr std::int32_t kVersionGerstnerSpeed = 2019;      // speed stored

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
  if (!clipToMesh(first, last)) return;
  const GerstnerTrain train = makeGerstnerTrain(direction, amplitude, wavelength, speed, time);
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = surface->mesh.vertices.data();
  if (train.flat) {
    for (int i = first; i < last; ++i) records[i].displacement = Vector3<double>();
    return;
  }
  // Blocks: gather phases, evaluate, scatter (see WaveKernels.h).
  double phase[kVertexBlock];
  double sinP[kVertexBlock];
  double cosP[kVertexBlock];
  for (int block = first; block < last; block += kVertexBlock) {
    const int count = std::min(kVertexBlock, last - block);
    for (int j = 0; j < count; ++j) {
      // The rest position (both ends: it may straddle two lines) and the
      // record of a vertex further on.
      const int ahead = std::min(block + j + kPrefetchAhead, last - 1);
      prefetchLine(&vertices[ahead].initPos.x);
      prefetchLine(&vertices[ahead].initPos.z);
      prefetchLine<true>(&records[ahead].displacement);
      phase[j] = gerstnerPhase(train, vertices[block + j].initPos);
    }
    sinCosBlock(phase, count, sinP, cosP);
    for (int j = 0; j < count; ++j) records[block + j].displacement = gerstnerDisplacementAt(train, sinP[j], cosP[j]);
  }
}

BoundFields GerstnerWave::boundFields() const {
  return {{kParamDirection, &direction}, {kParamAmplitude, &amplitude}, {kParamWavelength, &wavelength},
          {kParamSpeed, &speed}};
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope, by file version: nothing before 2012; in 2012 the
// direction as a vector (x, z), the amplitude and the wavelength; from 2013
// on the direction in degrees, the amplitude and the wavelength, and from
// 2019 on the speed. The animation records of the bound fields follow from
// 2022 on.

template <typename Io>
bool GerstnerWave::streamFields(Io& io, StreamFields& f) const {
  if (io.version() == kVersionGerstnerVector) {
    float u = 0.0f, w = 0.0f;
    if (!io(u, w, f.amplitude, f.wavelength)) return false;
    // The direction vector's angle from +x, in [0, 2π), then in degrees.
    auto radians = static_cast<float>(std::atan2(static_cast<double>(w), static_cast<double>(u)));
    if (radians < 0.0f) radians += 6.2831855f;
    f.direction = radians * 57.295776f;
    f.speed = 1.0f;
    return true;
  }
  if (io.version() < kVersionGerstnerDegrees) return true;
  if (!io(f.direction, f.amplitude, f.wavelength)) return false;
  if (io.version() < kVersionGerstnerSpeed) {
    f.speed = 1.0f;
    return true;
  }
  return io(f.speed);
}

void GerstnerWave::commitFields(StreamFields&& f) {
  direction = f.direction;
  amplitude = f.amplitude;
  wavelength = f.wavelength;
  speed = f.speed;
  init();
}

template <typename Stream>
bool GerstnerWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool GerstnerWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool GerstnerWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool GerstnerWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool GerstnerWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool GerstnerWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool GerstnerWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool GerstnerWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
