#pragma once

// The sequence wave as the sequence target and the seed writer make it.

#include <cstdint>

#include "FuzzSupport.h"
#include "WaveKindTable.h"
#include "swcore/waves/SwcWave.h"

namespace swfuzz {

inline const WaveKindRow& sequenceKind() {
  static const WaveKindRow row = kindRow<vantor::SwcWave>("sequence");
  return row;
}

inline constexpr std::size_t kSequenceLeadBytes = 2;

/// Byte 0: bit 0 the stream class (endian when set), the rest the surface
/// frame of the step; byte 1: the file version (kVersions, modulo their count).
inline Bytes encodeSequenceInput(int frame, std::size_t versionIndex, bool endian) {
  return {static_cast<std::uint8_t>((frame << 1) | (endian ? 1 : 0)), static_cast<std::uint8_t>(versionIndex)};
}

}  // namespace swfuzz
