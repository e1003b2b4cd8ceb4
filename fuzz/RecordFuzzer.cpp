// The small records: vertex deformation, animation keys, user properties,
// the spectrum and the mesh's texture gizmo.
//
// Input: a leading byte, then the record. Bit 0 of the byte picks the stream
// class (raw or endian); the rest, r = byte >> 1, picks the record
// (r mod kRecordCount) and, for the deformation record, the file version
// (kVersions[r / kRecordCount]).
//
// Checks, besides crashes and sanitizer reports: a refused read leaves the
// object's written bytes as they were; an accepted read writes back, and
// that record reads (newest version) into a fresh object that writes the
// same bytes.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "RecordTable.h"

using namespace swfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const RecordInput input = decodeRecordInput(data[0]);
  if (input.endian)
    checkRecord<vantor::FileStreamEndian>(input, data + 1, size - 1);
  else
    checkRecord<vantor::FileStreamRaw>(input, data + 1, size - 1);
  return 0;
}
