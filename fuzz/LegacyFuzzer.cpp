// Legacy wave records (LegacyWave, with its spectrum, control points and
// per-vertex items) and their conversion into the current wave kinds.
//
// Input: two leading bytes, then the record. The first picks the file
// version (kVersions, modulo their count); the second the kind the record
// is converted into (kLegacyTargets in LegacyRecord.h, modulo their count)
// with its low seven bits; with bit 7 set the record is read against a mesh
// of another vertex count than the fuzz surface's (so that every conversion
// of it must be refused), else against the fuzz surface's own.
//
// Checks, besides crashes and sanitizer reports:
//  - a refused read leaves every field of the object as it was (it held a
//    good record first) and marks the stream failed;
//  - an accepted read is consistent: the per-vertex arrays have the mesh's
//    count, the points their stored count and vertices of the mesh, the
//    weights the octave count, the spectrum six arrays of N floats; laid out
//    again at the same version it reads to the same fields;
//  - a refused conversion leaves the wave's written bytes as they were; an
//    accepted one writes a stream that reads (newest version) into a fresh
//    wave writing the same bytes, and the wave steps over its surface.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "LegacyRecord.h"
#include "WaveKindTable.h"

using namespace swfuzz;

namespace {

template <typename T>
void put(Bytes& out, const T& value) {
  const auto* b = reinterpret_cast<const unsigned char*>(&value);
  out.insert(out.end(), b, b + sizeof value);
}

// Every field of the object, for comparison (what `legacyBytes` leaves out too).
Bytes fields(const vantor::LegacyWave& r) {
  Bytes out;
  put(out, r.version);
  put(out, r.hasWeights);
  put(out, r.hasSpectrum);
  put(out, r.weightsIn.size());
  put(out, r.stateNow.size());
  put(out, r.stateInit.size());
  put(out, r.points.size());
  put(out, r.spectrumIn.arrays.size());
  out.insert(out.end(), r.spectrumIn.name, r.spectrumIn.name + sizeof r.spectrumIn.name);
  put(out, r.spectrumIn.N);
  put(out, r.spectrumIn.Fmi);
  put(out, r.spectrumIn.Fma);
  for (float f : r.spectrumIn.arrays) put(out, f);
  put(out, r.spectrumIn.YScale);
  put(out, r.spectrumIn.Tipo);
  for (const vantor::Legacy_punto_malla& p : r.stateInit) {
    put(out, p.y);
    put(out, p.vy);
  }
  put(out, r.weight);
  put(out, r.active);
  // The rest, in stored order, as laid out at the object's version (version
  // 2000 or later carries the weight and flag above only from 2001).
  const Bytes record = legacyBytes(r);
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

bool readLegacy(vantor::LegacyWave& r, const std::uint8_t* data, std::size_t size, std::int32_t version,
                SWMalla& mesh, bool* failed = nullptr) {
  FileVersion guard(version);
  InputFile in(data, size);
  vantor::FileStreamRaw stream(in.get());
  const bool accepted = r.readFrom(stream, mesh);
  if (failed != nullptr) *failed = stream.failed();
  return accepted;
}

void checkConsistent(const vantor::LegacyWave& r, std::int32_t version, const SWMalla& mesh) {
  const auto n = static_cast<std::size_t>(mesh.numVrtx);
  SWFUZZ_CHECK(r.version == version, "the record does not keep the version it was read at");
  SWFUZZ_CHECK(r.stateNow.size() == n, "the current items do not number the mesh's vertices");
  SWFUZZ_CHECK(r.stateInit.size() == (version >= vantor::LegacyWave::kVersionInitialState ? n : 0),
               "the initial items do not number the mesh's vertices");
  SWFUZZ_CHECK(r.numPoints >= 0 && static_cast<std::size_t>(r.numPoints) == r.points.size(),
               "the points do not number their stored count");
  for (const vantor::LegacyCP& p : r.points)
    SWFUZZ_CHECK(p.vertex >= 0 && static_cast<std::size_t>(p.vertex) < n, "a point names no vertex of the mesh");
  if (r.hasWeights)
    SWFUZZ_CHECK(r.frOctaves >= 0 && r.frOctaves <= vantor::FractalWave::kMaxOctaves &&
                     r.weightsIn.size() == static_cast<std::size_t>(r.frOctaves),
                 "the weights do not number the octaves");
  else
    SWFUZZ_CHECK(r.weightsIn.empty(), "weights without the flag");
  if (r.hasSpectrum)
    SWFUZZ_CHECK(r.spectrumIn.N >= 0 && r.spectrumIn.N <= Espectro::kMaxTrains &&
                     r.spectrumIn.arrays.size() == 6 * static_cast<std::size_t>(r.spectrumIn.N),
                 "the spectrum's arrays do not hold six times N floats");
  SWFUZZ_CHECK(std::memchr(r.name, 0, sizeof r.name) != nullptr, "the name is not ended");
  SWFUZZ_CHECK(std::memchr(r.spectrumIn.name, 0, sizeof r.spectrumIn.name) != nullptr,
               "the spectrum's name is not ended");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareWaveKinds();
  legacyOtherMesh();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLegacyLeadBytes) return 0;
  const std::int32_t version = kVersions[data[0] % kVersionCount];
  const WaveKindRow& kind = legacyTargetRow(data[1] & 0x7F);
  SWMalla& mesh = (data[1] & 0x80) != 0 ? legacyOtherMesh() : fuzzSurface().mesh;
  const std::uint8_t* record = data + kLegacyLeadBytes;
  const std::size_t length = size - kLegacyLeadBytes;

  // The object first holds a good record, read at the newest version.
  vantor::LegacyWave legacy;
  {
    static const Bytes good = legacyBytes(goodLegacy(kNewestVersion, 2));
    SWFUZZ_CHECK(readLegacy(legacy, good.data(), good.size(), kNewestVersion, fuzzSurface().mesh), "a good record is refused");
  }
  const Bytes before = fields(legacy);
  bool failed = false;
  if (!readLegacy(legacy, record, length, version, mesh, &failed)) {
    SWFUZZ_CHECK(failed, "a refused record leaves the stream unmarked");
    SWFUZZ_CHECK(fields(legacy) == before, "a refused read changed the object");
    return 0;
  }
  checkConsistent(legacy, version, mesh);

  // Laid out again at its version, the record reads to the same fields.
  const Bytes again = legacyBytes(legacy);
  vantor::LegacyWave reread;
  SWFUZZ_CHECK(readLegacy(reread, again.data(), again.size(), version, mesh), "the record laid out again is refused");
  SWFUZZ_CHECK(fields(reread) == fields(legacy), "lay out, read gives other fields");

  // Converted into a wave of the picked kind.
  std::unique_ptr<vantor::Wave> wave = kind.make();
  const Bytes waveBefore = kind.write(*wave, false);
  const bool converted = legacy.set_Wave_FromLegacy(*wave);
  SWFUZZ_CHECK(!converted || &mesh == &fuzzSurface().mesh, "a record of another vertex count is converted");
  if (!converted) {
    SWFUZZ_CHECK(kind.write(*wave, false) == waveBefore, "a refused conversion changed the wave");
    return 0;
  }
  checkRewrites(kind, *wave, false);
  stepWave(*wave);
  return 0;
}
