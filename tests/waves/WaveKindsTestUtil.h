#pragma once

// Helpers for the closed-form wave kinds' tests: envelopes of older file
// versions and raw record bytes.

#include <cstdint>
#include <vector>

#include "StreamTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/waves/Wave.h"

namespace swtest {

/// The envelope bytes a scene file of `version` holds for `wave` (bound to
/// no surface, no user properties, nothing bound in the pool). The writer
/// produces the newest layout; older layouts lack the numeric id (before
/// 2020), the weight and active flag (before 2001) and the property count
/// (before 2010).
inline std::vector<unsigned char> envelopeBytes(const vantor::Wave& wave, std::int32_t version) {
  ScratchFile file;
  vantor::FileStreamRaw stream(file.get());
  wave.vantor::Wave::writeToT(stream);
  std::vector<unsigned char> bytes = file.bytes();
  constexpr std::size_t kPropertyCountAt = 4 + 2 + 256 + 4;
  if (version < vantor::Wave::kVersionIdIdx) bytes.resize(bytes.size() - 4);
  if (version < vantor::Wave::kVersionWeightActive) bytes.resize(bytes.size() - 5);
  if (version < vantor::Wave::kVersionProperties)
    bytes.erase(bytes.begin() + kPropertyCountAt, bytes.begin() + kPropertyCountAt + 4);
  return bytes;
}

/// Everything `wave.writeTo` produces.
inline std::vector<unsigned char> recordBytes(const vantor::Wave& wave) {
  ScratchFile file;
  vantor::FileStreamRaw stream(file.get());
  wave.writeTo(stream);
  return file.bytes();
}

inline void appendRaw(std::vector<unsigned char>& out, const std::vector<unsigned char>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace swtest
