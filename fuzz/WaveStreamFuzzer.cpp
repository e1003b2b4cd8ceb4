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
  const Bytes before = kind.write(*wave, input.endian);
  bool accepted;
  {
    FileVersion version(input.version);
    InputFile in(data + kWaveLeadBytes, size - kWaveLeadBytes);
    accepted = kind.read(*wave, in.get(), input.endian);
  }
  const Bytes after = kind.write(*wave, input.endian);
  if (!accepted) {
    SWFUZZ_CHECK(after == before, "a refused read changed the wave");
    return 0;
  }

  std::unique_ptr<vantor::Wave> again = kind.make();
  bool reread;
  {
    FileVersion version(kNewestVersion);
    InputFile in(after.data(), after.size());
    reread = kind.read(*again, in.get(), input.endian);
  }
  SWFUZZ_CHECK(reread, "the stream a wave wrote after a read is refused");
  SWFUZZ_CHECK(kind.write(*again, input.endian) == after, "write, read, write gives other bytes");

  stepWave(*wave);
  return 0;
}
