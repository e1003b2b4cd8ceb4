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
  if (!readChecked(kind, *wave, data + kSequenceLeadBytes, size - kSequenceLeadBytes, version, endian)) return 0;
  checkRewrites(kind, *wave, endian);

  vantor::WaveSurface& surface = fuzzSurface();
  surface.frame = frame;
  stepWave(*wave);
  surface.frame = 0;
  return 0;
}
