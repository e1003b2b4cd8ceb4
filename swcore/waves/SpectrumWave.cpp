#include "swcore/waves/SpectrumWave.h"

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

constexpr std::int32_t kVersionSpectrumAnimation = 2022;

// Trains are folded with the rotation and the time in chunks of this many on
// the stack (2.5 KiB), so a vertex loop allocates nothing however long the
// spectrum is; the default 10 trains fit one chunk.
constexpr int kTrainChunk = 64;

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
  // chunks of trains), evaluate, scatter (see WaveKernels.h).
  double x[kVertexBlock], y[kVertexBlock], z[kVertexBlock], height[kVertexBlock];
  for (int chunkStart = 0; chunkStart < trains; chunkStart += kTrainChunk) {
    const int count = std::min(kTrainChunk, trains - chunkStart);
    makeSpectrumTerms(spectrum, c, s, CustomMesh, t, chunkStart, count, terms);
    const bool firstChunk = chunkStart == 0;
    for (int block = first; block < last; block += kVertexBlock) {
      const int n = std::min(kVertexBlock, last - block);
      for (int j = 0; j < n; ++j) {
        const Vector3<double>& p = vertices[block + j].position;
        x[j] = p.x;
        y[j] = p.y;
        z[j] = p.z;
        height[j] = firstChunk ? 0.0 : records[block + j].displacement.y;
      }
      for (int j = 0; j < n; ++j)
        height[j] = accumulateSpectrum<Tipo, CustomMesh>(terms, count, x[j], y[j], z[j], height[j]);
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

SpectrumWave::SpectrumWave() : Wave(W_WAVE), angle(0.0f) {
  setMetaClass(staticMetaClass());
  type = TYPE_SPECTRUM;
  typeFlag.set(___WaveTypeFlags::SPECTRUM);
  deriveSpectrumRotation(angle, cosAngle, sinAngle);
  pairAngle = angle;
  spectrum = std::make_unique<Espectro>(10, 0.01f, 1.0f);
}

SpectrumWave::~SpectrumWave() {
  AniVarPool& pool = lookupAniVarPool();
  for (const void* field : {static_cast<const void*>(&spectrum->Fmi), static_cast<const void*>(&spectrum->Fma),
                            static_cast<const void*>(&spectrum->YScale), static_cast<const void*>(&angle)}) {
    if (ANIFloatBase* var = pool.findVariable(field)) pool.unregisterVariable(var);
  }
}

const VT_String& SpectrumWave::getTypeName() const {
  static const VT_String name("Spectrum");
  return name;
}

void SpectrumWave::setAngle(const float& degrees) {
  angle = degrees;
  syncRotation();
}

void SpectrumWave::currentRotation(float& c, float& s) const {
  if (angle == pairAngle) {
    c = cosAngle;
    s = sinAngle;
  } else {
    deriveSpectrumRotation(angle, c, s);
  }
}

void SpectrumWave::syncRotation() {
  if (angle == pairAngle) return;
  deriveSpectrumRotation(angle, cosAngle, sinAngle);
  pairAngle = angle;
}

void SpectrumWave::InitSpectrum() { spectrum->reinitialise(10, 0.01f, 1.0f); }

void SpectrumWave::reset(bool keepInitial, double t) {
  Wave::reset(keepInitial, t);
  syncRotation();
  integrateRange(t, 0, static_cast<int>(curDeform.size()));
}

void SpectrumWave::preIntegra(const double&) { syncRotation(); }

void SpectrumWave::Integra(double, int first, int last) {
  if (surface == nullptr) return;
  integrateRange(surface->time, first, last);
}

void SpectrumWave::integrateRange(double t, int first, int last) {
  if (surface == nullptr) return;
  const SWMalla& mesh = surface->mesh;
  // Clip to what both the mesh and the records hold; a range the step hands
  // out is always inside, but a host call may not be.
  const auto vertexCount = static_cast<int>(std::min<std::uint32_t>(
      {curDeform.size(), mesh.vertices.size(), static_cast<std::uint32_t>(std::max(mesh.numVrtx, 0))}));
  first = std::max(first, 0);
  last = std::min(last, vertexCount);
  if (first >= last) return;

  sw::VertexDeformation* records = curDeform.data();
  const sw::VertexSw* vertices = mesh.vertices.data();
  const bool customMesh = mesh.meshType == SWMalla::MESH_CUSTOM;
  float c;
  float s;
  currentRotation(c, s);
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

void SpectrumWave::setUsrParamBlock(ParamBlock* block) {
  Wave::setUsrParamBlock(block);
  AniVarPool& pool = lookupAniVarPool();
  pool.registerVariable(this, block, kParamFmi, &spectrum->Fmi, 0);
  pool.registerVariable(this, block, kParamFma, &spectrum->Fma, 0);
  pool.registerVariable(this, block, kParamYScale, &spectrum->YScale, 0);
  pool.registerVariable(this, block, kParamAngle, &angle, 0);
}

// --- Stream ----------------------------------------------------------------------------

template <typename Stream>
bool SpectrumWave::writeToT(Stream& stream) const {
  bool ok = Wave::writeToT(stream);
  const unsigned char hasSpectrum = 1;
  ok = stream.writeValue(hasSpectrum) && ok;
  ok = spectrum->writeRecordT(stream) && ok;
  const void* const fields[] = {&spectrum->Fmi, &spectrum->Fma, &spectrum->YScale, &angle};
  return writeBoundFieldRecords(stream, fields) && ok;
}

template <typename Stream>
bool SpectrumWave::readFromT(Stream& stream) {
  const auto refuse = [&stream] {
    stream.setFailed();
    return false;
  };
  const std::int32_t version = lookupWorkspace().fileVersion;
  WaveEnvelope envelope;
  if (!readEnvelopeT(stream, envelope)) return refuse();

  if (version < kVersionSpectrumAnimation) {
    // Older files keep four 8-byte values here that nothing reads.
    unsigned char skipped[32];
    if (!stream.read(skipped, sizeof(skipped))) return refuse();
  }
  unsigned char hasSpectrum = 0;
  if (!stream.readValue(hasSpectrum)) return refuse();
  Espectro::Record record;
  bool haveRecord = false;
  if (hasSpectrum != 0) {
    // A record of an unknown version is skipped after its version and the
    // wave keeps its spectrum; a damaged one refuses the whole wave.
    const Espectro::RecordStatus status = Espectro::readRecordT(stream, record);
    if (status == Espectro::RecordStatus::Refused) return refuse();
    haveRecord = status == Espectro::RecordStatus::Read;
  }

  const void* const fields[] = {&spectrum->Fmi, &spectrum->Fma, &spectrum->YScale, &angle};
  StagedFieldRecords<4> animations;
  if (version >= kVersionSpectrumAnimation && !animations.read(stream, fields)) return refuse();

  // Everything is read: commit.
  applyEnvelope(std::move(envelope));
  if (haveRecord) spectrum->adopt(std::move(record));
  animations.apply();
  return true;
}

bool SpectrumWave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool SpectrumWave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

template bool SpectrumWave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool SpectrumWave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool SpectrumWave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool SpectrumWave::readFromT<FileStreamEndian>(FileStreamEndian&);

}  // namespace vantor
