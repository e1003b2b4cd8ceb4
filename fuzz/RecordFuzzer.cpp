// The small records: vertex deformation, animation keys, user properties,
// the spectrum, the mesh's texture gizmo, a floating body and the mesh.
//
// Input: two leading bytes, then the record. Bit 0 of the first picks the
// stream class (raw or endian), the rest of it the record (modulo
// kRecordCount); the second picks the file version (kVersions, modulo their
// count) for the records that have layouts by version.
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
  if (size < kRecordLeadBytes) return 0;
  const RecordInput input = decodeRecordInput(data);
  const std::uint8_t* record = data + kRecordLeadBytes;
  const std::size_t length = size - kRecordLeadBytes;
  if (input.endian)
    checkRecord<vantor::FileStreamEndian>(input, record, length);
  else
    checkRecord<vantor::FileStreamRaw>(input, record, length);
  return 0;
}
