/*
 * Keeps animation curves for parameter fields, keyed by each field's address, and writes their
 * interpolated values into those fields. bind creates or reuses the curve for an address under the
 * pool's mutex. applyAt evaluates each selected curve at a time and stores the result through its
 * typed pointer. A curve is saved as a record of tag, parameter id, key count and time/value
 * pairs. It is read back into an AniRecord, which afterRead hands to a curve only when the
 * parameter ids match. AniVarSet keeps a separate lookup from name to curve.
 */
#include "swcore/host/AniVarPool.h"

#include <cmath>

#include <algorithm>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"

namespace vantor {
namespace {

template <typename Stream>
bool writeRecordT(const ANIFloatBase& var, Stream& stream) {
  // The field order must match readRecordT: tag, id, count, then each key's time and value. The
  // first failed write ends the record.
  const std::int32_t paramId = var.getParamId();
  const std::uint32_t count = var.getKeys().size();
  if (!stream.writeValue(AniVarPool::kRecordTag) || !stream.writeValue(paramId) || !stream.writeValue(count))
    return false;
  for (const AniKey& key : var.getKeys())
    if (!stream.writeValue(key.time) || !stream.writeValue(key.value)) return false;
  return true;
}

template <typename Stream>
bool readRecordT(Stream& stream, AniRecord& out) {
  std::uint32_t tag = 0;
  std::int32_t paramId = 0;
  std::uint32_t count = 0;
  // A read that fails just returns false; only the checks below call setFailed.
  if (!stream.readValue(tag) || !stream.readValue(paramId) || !stream.readValue(count)) return false;
  // The tag catches a read from the wrong offset, and kMaxKeys bounds the loop below.
  if (tag != AniVarPool::kRecordTag || count > AniVarPool::kMaxKeys) {
    stream.setFailed();
    return false;
  }
  // Keys are appended as they arrive, so a corrupt count costs no more
  // memory than the keys actually present.
  Array<AniKey> keys;
  for (std::uint32_t i = 0; i < count; ++i) {
    AniKey key;
    if (!stream.readValue(key.time) || !stream.readValue(key.value)) return false;
    // A curve is keys at finite, strictly increasing times (as addKey keeps
    // them) with finite values: the values reach the waves' formulas.
    if (!std::isfinite(key.time) || !std::isfinite(key.value) || (!keys.empty() && !(key.time > keys.back().time))) {
      stream.setFailed();
      return false;
    }
    keys.append(key);
  }
  // out changes only after every key has passed, so a failed read leaves it as it was.
  out.paramId = paramId;
  out.keys = std::move(keys);
  return true;
}

}  // namespace

// --- ANIFloatBase -------------------------------------------------------------

void ANIFloatBase::addKey(double time, double value) {
  // The linear scan stops at the first key not earlier than time, which keeps keys sorted with no
  // duplicate times. With keys at 0 and 2, a key at 1 is inserted at index 1, and a second key at
  // 2 replaces that key's value.
  std::uint32_t i = 0;
  while (i < keys.size() && keys[i].time < time) ++i;
  if (i < keys.size() && keys[i].time == time) {
    keys[i].value = value;
    return;
  }
  keys.insert(i, AniKey{time, value});
}

// A curve with no keys reports the bound field's own value, so apply then writes back what the
// field already holds.
double ANIFloatBase::fieldValue() const {
  switch (kind) {
    case ValueKind::Bool: return *static_cast<const bool*>(address) ? 1.0 : 0.0;
    case ValueKind::Float: return static_cast<double>(*static_cast<const float*>(address));
    case ValueKind::Double: return *static_cast<const double*>(address);
  }
  return 0.0;
}

// Outside the keyed range the end value holds. Inside it, the scan stops at the first key not
// earlier than time, which exists because time is below the last key. With keys (0, 10) and (2,
// 20), time 0.5 gives s = 0.25 and a value of 12.5.
double ANIFloatBase::valueAt(double time) const {
  if (keys.empty()) return fieldValue();
  if (time <= keys[0].time) return keys[0].value;
  if (time >= keys.back().time) return keys.back().value;
  std::uint32_t i = 1;
  while (keys[i].time < time) ++i;
  const AniKey& a = keys[i - 1];
  const AniKey& b = keys[i];
  const double s = (time - a.time) / (b.time - a.time);
  return a.value + (b.value - a.value) * s;
}

void ANIFloatBase::apply(double time) {
  const double v = valueAt(time);
  switch (kind) {
    // Any non-zero result sets the bool, so between keys of 0 and 1 it turns true just after the
    // first key.
    case ValueKind::Bool: *static_cast<bool*>(address) = v != 0.0; break;
    case ValueKind::Float: *static_cast<float*>(address) = static_cast<float>(v); break;
    case ValueKind::Double: *static_cast<double*>(address) = v; break;
  }
}

// --- AniVarSet ------------------------------------------------------------------

void AniVarSet::notify(unsigned int code, void*) {
  // Only the last code and a running count are kept; the pointer argument is ignored.
  lastNotifyCode = code;
  ++notifyCount;
}

void AniVarSet::addANIFloatToAccelMaps(ANIFloatBase* var) {
  // A second curve with the same name replaces the first in the lookup.
  if (var != nullptr) byName[var->getName()] = var;
}

void AniVarSet::removeANIFloatFromAccelMaps(ANIFloatBase* var) {
  if (var == nullptr) return;
  const auto it = byName.find(var->getName());
  // The entry is erased only if it points to this curve, so another curve that has since taken the
  // name stays.
  if (it != byName.end() && it->second == var) byName.erase(it);
}

void AniVarSet::renameANIFloatInAccelMaps(ANIFloatBase* var, const std::string& oldName, const std::string& newName) {
  if (var == nullptr) return;
  const auto it = byName.find(oldName);
  if (it != byName.end() && it->second == var) byName.erase(it);
  // The curve's name changes even when the old entry was missing or held another curve.
  var->setName(newName);
  byName[newName] = var;
}

ANIFloatBase* AniVarSet::getANIFloat(const char* name) {
  if (name == nullptr) return nullptr;
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

// --- AniVarPool -------------------------------------------------------------------

AniVarPool::~AniVarPool() {
  // The pool deletes every curve still held in byAddress, which includes every curve bind created.
  for (auto& [address, var] : byAddress) delete var;
}

// The pool keeps no pointer to the new set.
AniVarSet* AniVarPool::newVarSet() { return new AniVarSet(); }

ANIFloatBase* AniVarPool::bind(Wave* owner, ParamBlock* block, int paramId, void* address,
                               ANIFloatBase::ValueKind kind, int flag) {
  if (address == nullptr) return nullptr;
  std::lock_guard lock(mutex);
  // operator[] inserts a null slot for a new address, filled below. An existing curve is rebound
  // with its keys kept.
  ANIFloatBase*& slot = byAddress[address];
  if (slot == nullptr) slot = new ANIFloatBase();
  slot->owner = owner;
  slot->block = block;
  slot->paramId = paramId;
  slot->address = address;
  slot->kind = kind;
  slot->flag = flag;
  return slot;
}

ANIFloatBase* AniVarPool::registerVariable(Wave* owner, ParamBlock* block, int paramId, float* address, int flag) {
  return bind(owner, block, paramId, address, ANIFloatBase::ValueKind::Float, flag);
}
ANIFloatBase* AniVarPool::registerVariable(Wave* owner, ParamBlock* block, int paramId, double* address, int flag) {
  return bind(owner, block, paramId, address, ANIFloatBase::ValueKind::Double, flag);
}
ANIFloatBase* AniVarPool::registerVariable(Wave* owner, ParamBlock* block, int paramId, bool* address, int flag) {
  return bind(owner, block, paramId, address, ANIFloatBase::ValueKind::Bool, flag);
}

ANIFloatBase* AniVarPool::findVariable(const void* address) const {
  std::lock_guard lock(mutex);
  const auto it = byAddress.find(address);
  return it == byAddress.end() ? nullptr : it->second;
}

void AniVarPool::unregisterVariable(ANIFloatBase* var) {
  if (var == nullptr) return;
  std::lock_guard lock(mutex);
  const auto it = byAddress.find(var->address);
  // A curve not registered at its own address is neither erased nor deleted.
  if (it == byAddress.end() || it->second != var) return;
  byAddress.erase(it);
  delete var;
}

void AniVarPool::unregisterOwner(const Wave* owner) {
  std::lock_guard lock(mutex);
  for (auto it = byAddress.begin(); it != byAddress.end();) {
    if (it->second->owner == owner) {
      delete it->second;
      // erase returns the next iterator, so removing entries during the loop skips none.
      it = byAddress.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t AniVarPool::size() const {
  std::lock_guard lock(mutex);
  return byAddress.size();
}

void AniVarPool::applyAt(double time, const Wave* owner) {
  std::lock_guard lock(mutex);
  // A null owner applies every curve.
  for (auto& [address, var] : byAddress)
    if (owner == nullptr || var->owner == owner) var->apply(time);
}

bool AniVarPool::afterWrite(const ANIFloatBase* var, FileStreamRaw& stream) const {
  return var != nullptr && writeRecordT(*var, stream);
}
bool AniVarPool::afterWrite(const ANIFloatBase* var, FileStreamEndian& stream) const {
  return var != nullptr && writeRecordT(*var, stream);
}

bool AniVarPool::readRecord(FileStreamRaw& stream, AniRecord& out) { return readRecordT(stream, out); }
bool AniVarPool::readRecord(FileStreamEndian& stream, AniRecord& out) { return readRecordT(stream, out); }

bool AniVarPool::applyRecord(ANIFloatBase* var, AniRecord&& record) {
  // A record for another parameter is refused, and the curve's keys stay as they were.
  if (var == nullptr || record.paramId != var->paramId) return false;
  var->keys = std::move(record.keys);
  return true;
}

bool AniVarPool::afterRead(ANIFloatBase* var, FileStreamRaw& stream) {
  AniRecord record;
  if (var == nullptr || !readRecord(stream, record)) return false;
  // A record for the wrong parameter also marks the stream failed, as a corrupt record does.
  if (!applyRecord(var, std::move(record))) {
    stream.setFailed();
    return false;
  }
  return true;
}

bool AniVarPool::afterRead(ANIFloatBase* var, FileStreamEndian& stream) {
  AniRecord record;
  if (var == nullptr || !readRecord(stream, record)) return false;
  if (!applyRecord(var, std::move(record))) {
    stream.setFailed();
    return false;
  }
  return true;
}

}  // namespace vantor
