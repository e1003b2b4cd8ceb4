#pragma once

// A wave kind's table of the fields a host may animate, and the animation
// records that follow the kind's own fields in a stream: one per field that
// the animated-variable pool has bound, in the table's order. Readers stage
// them and apply them only once the whole wave record has been read, so a
// refused record leaves every binding as it was.

#include <cstddef>
#include <utility>
#include <vector>

#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"

namespace vantor {

/// One row of a kind's table: a host parameter id and the field it drives.
struct BoundField {
  BoundField(int id, const float* field) : paramId(id), address(field), kind(ANIFloatBase::ValueKind::Float) {}
  BoundField(int id, const double* field) : paramId(id), address(field), kind(ANIFloatBase::ValueKind::Double) {}
  BoundField(int id, const bool* field) : paramId(id), address(field), kind(ANIFloatBase::ValueKind::Bool) {}

  int paramId;
  const void* address;
  ANIFloatBase::ValueKind kind;
};

using BoundFields = std::vector<BoundField>;

/// Writes the pool's record of each bound field of `fields`, in order.
template <typename Stream>
bool writeBoundFieldRecords(Stream& stream, const BoundFields& fields) {
  const AniVarPool& pool = lookupAniVarPool();
  bool ok = true;
  for (const BoundField& field : fields) {
    if (const ANIFloatBase* var = pool.findVariable(field.address)) ok = pool.afterWrite(var, stream) && ok;
  }
  return ok;
}

/// Records read for the bound fields of one wave, not yet applied.
struct StagedFieldRecords {
  std::vector<ANIFloatBase*> vars;
  std::vector<AniRecord> records;

  /// Reads one record per bound field of `fields`, in order. False (stream
  /// marked failed) on a short or damaged record, or one that belongs to
  /// another host parameter than the field's binding.
  template <typename Stream>
  bool read(Stream& stream, const BoundFields& fields) {
    const AniVarPool& pool = lookupAniVarPool();
    for (const BoundField& field : fields) {
      ANIFloatBase* var = pool.findVariable(field.address);
      if (var == nullptr) continue;
      AniRecord record;
      if (!AniVarPool::readRecord(stream, record) || record.paramId != var->getParamId()) {
        stream.setFailed();
        return false;
      }
      vars.push_back(var);
      records.push_back(std::move(record));
    }
    return true;
  }

  void apply() {
    AniVarPool& pool = lookupAniVarPool();
    for (std::size_t f = 0; f < vars.size(); ++f) pool.applyRecord(vars[f], std::move(records[f]));
  }
};

}  // namespace vantor
