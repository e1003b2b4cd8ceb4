// Wave streams of every kind, file version and stream class.
//
// Input: two leading bytes, then the stream. Bit 0 of the first picks the
// stream class (raw or endian), the rest of it the kind (modulo the kind
// count, the rows of WaveKindTable.h); the second picks the file version
// (kVersions, modulo their count).
//
// Checks, besides crashes and sanitizer reports:
//  - a refused read leaves the wave's written bytes as they were;
//  - an accepted read writes back, and that stream reads (newest version)
//    into a fresh wave that writes the same bytes;
//  - a wave that accepted a stream steps (preIntegra, CalculateAccels,
//    Integra) over its surface.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "WaveKindTable.h"

using namespace swfuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareWaveKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kWaveLeadBytes) return 0;
  const WaveInput input = decodeWaveInput(data);
  const WaveKindRow& kind = waveKinds()[input.kind];

  std::unique_ptr<vantor::Wave> wave = kind.make();
  if (!readChecked(kind, *wave, data + kWaveLeadBytes, size - kWaveLeadBytes, input.version, input.endian)) return 0;
  checkRewrites(kind, *wave, input.endian);
  stepWave(*wave);
  return 0;
}
