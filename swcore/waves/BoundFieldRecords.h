#pragma once

// The animation records that follow a wave kind's own fields in a stream:
// one per field that the animated-variable pool has bound, in the kind's
// fixed field order. Readers stage them and apply them only once the whole
// wave record has been read, so a refused record leaves every binding as it was.

#include <cstddef>

#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"

namespace vantor {

/// Writes the pool's record of each bound field of `fields`, in order.
template <typename Stream, std::size_t N>
bool writeBoundFieldRecords(Stream& stream, const void* const (&fields)[N]) {
  const AniVarPool& pool = lookupAniVarPool();
  bool ok = true;
  for (const void* field : fields) {
    if (const ANIFloatBase* var = pool.findVariable(field)) ok = pool.afterWrite(var, stream) && ok;
  }
  return ok;
}

/// Records read for the bound fields of one wave, not yet applied.
template <std::size_t N>
struct StagedFieldRecords {
  ANIFloatBase* vars[N] = {};
  AniRecord records[N];

  /// Reads one record per bound field of `fields`, in order. False (stream
  /// marked failed) on a short or damaged record, or one that belongs to
  /// another host parameter than the field's binding.
  template <typename Stream>
  bool read(Stream& stream, const void* const (&fields)[N]) {
    const AniVarPool& pool = lookupAniVarPool();
    for (std::size_t f = 0; f < N; ++f) {
      vars[f] = pool.findVariable(fields[f]);
      if (vars[f] == nullptr) continue;
      if (!AniVarPool::readRecord(stream, records[f]) || records[f].paramId != vars[f]->getParamId()) {
        stream.setFailed();
        return false;
      }
    }
    return true;
  }

  void apply() {
    AniVarPool& pool = lookupAniVarPool();
    for (std::size_t f = 0; f < N; ++f)
      if (vars[f] != nullptr) pool.applyRecord(vars[f], static_cast<AniRecord&&>(records[f]));
  }
};

}  // namespace vantor
