#include "swcore/waves/SpectrumWave.h"

#include <algorithm>
#include <cmath>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKernels.h"
#include "swcore/waves/WaveKindStream.h"

namespace vantor {
namespace {

// Files before this version keep four unused 8-byte values before the spectrum.
constexpr std::int32_t kVersionSpectrumNoUnusedValues = 2022;

// Trains are folded with the rotation and the time in chunks of this many on
// the stack (2.5 KiB), so a vertex loop allocates nothing however long the
// spectrum is; the default 10 trains fit one chunk.
constexpr int kTrainChunk = kSpectrumTrainChunk;

void deriveSpectrumRotation(float degrees, float& c, float& s) {
  const float radians = degrees * 0.017453292f;
  c = std::cos(radians);
  s = std::sin(radians);
}

template <int Tipo, bool CustomMesh>
void spectrumHeights(const Espectro& spectrum, float c, float s, double t, const sw::VertexSw* vertices,
                     sw::VertexDeformation* records, int first, int last) {
  const int trains = spectrum.trainCount();
  SpectrumTerm terms[kTrainChunk];
  // Blocks of vertices: gather positions (and the partial sums of earlier
  // chunks of trains), evaluate train by train, scatter (see WaveKernels.h).
  // Short blocks: the requests for the records ahead are spread over the
  // evaluation instead of arriving in bursts that fill the core's queue of
  // outstanding reads (measured: 8 vertices take a quarter less time than 64).
  constexpr int kBlock = 8;
  double x[kBlock], y[kBlock], z[kBlock], height[kBlock];
  for (int chunkStart = 0; chunkStart < trains; chunkStart += kTrainChunk) {
    const int count = std::min(kTrainChunk, trains - chunkStart);
    makeSpectrumTerms(spectrum, c, s, CustomMesh, t, chunkStart, count, terms);
    const bool firstChunk = chunkStart == 0;
    for (int block = first; block < last; block += kBlock) {
      const int n = std::min(kBlock, last - block);
      for (int j = 0; j < n; ++j) {
        // The position (both ends: it may straddle two lines) and record of a vertex further on.
        const int ahead = std::min(block + j + kPrefetchAhead, last - 1);
        prefetchLine(&vertices[ahead].position.x);
        prefetchLine(&vertices[ahead].position.z);
        prefetchLine<true>(&records[ahead].displacement.y);
        const Vector3<double>& p = vertices[block + j].position;
        x[j] = p.x;
        y[j] = p.y;
        z[j] = p.z;
        height[j] = firstChunk ? 0.0 : records[block + j].displacement.y;
      }
      accumulateSpectrumBlock<Tipo, CustomMesh>(terms, count, x, y, z, height, n);
      for (int j = 0; j < n; ++j) records[block + j].displacement.y = height[j];
    }
  }
}

template <int Tipo>
void spectrumHeights(bool customMesh, const Espectro& spectrum, float c, float s, double t,
                     const sw::VertexSw* vertices, sw::VertexDeformation* records, int first, int last) {
  if (customMesh) {
    spectrumHeights<Tipo, true>(spectrum, c, s, t, vertices, records, first, last);
  } else {
    spectrumHeights<Tipo, false>(spectrum, c, s, t, vertices, records, first, last);
  }
}

}  // namespace

const VT_MetaClass& SpectrumWave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'1002ull, "SpectrumWave", 1, &Wave::staticMetaClass(),
                                 []() -> VT_Class* { return new SpectrumWave(); }};
  return meta;
}

SpectrumWave::SpectrumWave() : Wave(W_WAVE), angle(0.0f), rotation(angle, deriveSpectrumRotation) {
  setMetaClass(staticMetaClass());
  type = TYPE_SPECTRUM;
  typeFlag.set(___WaveTypeFlags::SPECTRUM);
  spectrum = std::make_unique<Espectro>(10, 0.01f, 1.0f);
}

const VT_String& SpectrumWave::getTypeName() const {
  static const VT_String name("Spectrum");
  return name;
}

void SpectrumWave::setAngle(const float& degrees) {
  angle = degrees;
  rotation.sync(angle);
}

void SpectrumWave::InitSpectrum() { spectrum->reinitialise(10, 0.01f, 1.0f); }

void SpectrumWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  rotation.sync(angle);
  integrateRange(t, 0, static_cast<int>(curDeform.size()));
}

void SpectrumWave::preIntegra(const double&) { rotation.sync(angle); }

void SpectrumWave::Integra(double, int first, int last) {
  if (surface == nullptr) return;
  integrateRange(surface->time, first, last);
}

void SpectrumWave::integrateRange(double t, int first, int last) {
  if (!clipToMesh(first, last)) return;
  const SWMalla& mesh = surface->mesh;
  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  const bool customMesh = mesh.meshType == SWMalla::MESH_CUSTOM;
  float c;
  float s;
  rotation.current(angle, c, s);
  switch (spectrum->getTipo()) {
    case 1: spectrumHeights<1>(customMesh, *spectrum, c, s, t, vertices, records, first, last); break;
    case 2: spectrumHeights<2>(customMesh, *spectrum, c, s, t, vertices, records, first, last); break;
    case 3: spectrumHeights<3>(customMesh, *spectrum, c, s, t, vertices, records, first, last); break;
    default: break;
  }
  // No trains (or a profile that has no height): the surface is flat.
  if (spectrum->trainCount() == 0 || spectrum->getTipo() < 1 || spectrum->getTipo() > 3) {
    for (int i = first; i < last; ++i) records[i].displacement.y = 0.0;
  }
}

BoundFields SpectrumWave::boundFields() const {
  return {{kParamFmi, &spectrum->Fmi}, {kParamFma, &spectrum->Fma}, {kParamYScale, &spectrum->YScale},
          {kParamAngle, &angle}};
}

// --- Stream ----------------------------------------------------------------------------
//
// After the envelope: before file version 2022 four 8-byte values that
// nothing reads; a byte, 1 when the spectrum record follows; the `Espectro`
// record. From 2022 on, the animation records of the bound fields follow.

template <typename Io>
bool SpectrumWave::streamFields(Io& io, StreamFields& f) const {
  if (io.version() < kVersionSpectrumNoUnusedValues) {
    unsigned char skipped[32];
    if (!io.stream().read(skipped, sizeof(skipped))) return false;
  }
  if (!io(f.hasSpectrum)) return false;
  if (f.hasSpectrum == 0) return true;
  if (!io.reading()) return spectrum->writeRecordT(io.stream());
  // A record of an unknown version is skipped after its version and the
  // wave keeps its spectrum; a damaged one refuses the whole wave.
  const Espectro::RecordStatus status = Espectro::readRecordT(io.stream(), f.record);
  if (status == Espectro::RecordStatus::Refused) return false;
  f.haveRecord = status == Espectro::RecordStatus::Read;
  return true;
}

void SpectrumWave::commitFields(StreamFields&& f) {
  if (f.haveRecord) spectrum->adopt(std::move(f.record));
}

template <typename Stream>
bool SpectrumWave::writeToT(Stream& stream) const {
  return writeKind(*this, stream);
}

template <typename Stream>
bool SpectrumWave::readFromT(Stream& stream) {
  return readKind(*this, stream);
}

bool SpectrumWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool SpectrumWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool SpectrumWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool SpectrumWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool SpectrumWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool SpectrumWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
