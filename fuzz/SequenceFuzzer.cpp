// The sequence wave's stream (SwcWave): a record that names a numbered
// sequence of SWC files, which the reader finds on disk and a step loads.
//
// The target runs in a sandbox folder it makes under the temporary directory
// (Sandbox.h): the frame-name service is confined to it, so every path a
// stream names is taken inside it, and one that would leave it (absolute, or
// with a parent step) lists and opens nothing.
//
// Input: two leading bytes, then the stream. Bit 0 of the first picks the
// stream class (raw or endian), the rest of it the surface frame the wave
// then steps at; the second picks the file version (kVersions, modulo their count).
//
// Checks, besides crashes and sanitizer reports:
//  - a refused read leaves the wave's written bytes as they were;
//  - an accepted read writes back, and that stream reads (newest version)
//    into a fresh wave that writes the same bytes;
//  - a wave that accepted a stream steps at the picked frame, loading the
//    file it names there.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "Sandbox.h"
#include "SequenceKind.h"

using namespace swfuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareWaveKinds();
  sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSequenceLeadBytes) return 0;
  const bool endian = (data[0] & 1) != 0;
  const int frame = data[0] >> 1;
  const std::int32_t version = kVersions[data[1] % kVersionCount];
  const WaveKindRow& kind = sequenceKind();

  std::unique_ptr<vantor::Wave> wave = kind.make();
  const Bytes before = kind.write(*wave, endian);
  bool accepted;
  {
    FileVersion guard(version);
    InputFile in(data + kSequenceLeadBytes, size - kSequenceLeadBytes);
    accepted = kind.read(*wave, in.get(), endian);
  }
  const Bytes after = kind.write(*wave, endian);
  if (!accepted) {
    SWFUZZ_CHECK(after == before, "a refused read changed the wave");
    return 0;
  }

  std::unique_ptr<vantor::Wave> again = kind.make();
  bool reread;
  {
    FileVersion guard(kNewestVersion);
    InputFile in(after.data(), after.size());
    reread = kind.read(*again, in.get(), endian);
  }
  SWFUZZ_CHECK(reread, "the stream a wave wrote after a read is refused");
  SWFUZZ_CHECK(kind.write(*again, endian) == after, "write, read, write gives other bytes");

  vantor::WaveSurface& surface = fuzzSurface();
  surface.frame = frame;
  stepWave(*wave);
  surface.frame = 0;
  return 0;
}
