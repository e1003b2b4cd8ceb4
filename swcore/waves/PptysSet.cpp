/*
 * Keeps owned properties in a map from name to pointer, plus a sorted name array that mirrors the
 * map's keys. Every mutating method keeps the two in step, either by inserting or erasing at the
 * `lower_bound` position or by rebuilding the array from the map. Reading has two phases:
 * `readBlockT` builds a complete vector of new properties, and only on success does
 * `mergeProperties` commit them, so a failed read leaves the set untouched. The raw and endian
 * stream types share templated bodies.
 */
#include "swcore/waves/PptysSet.h"

#include <algorithm>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"

namespace vantor {

// Each property is cloned, so the copy owns separate objects. The map's key order is the name
// order, so rebuilding from it yields the sorted list.
PptysSet::PptysSet(const PptysSet& other) {
  for (const auto& [name, p] : other.properties) properties.emplace(name, p->clone());
  rebuildNames();
}

PptysSet& PptysSet::operator=(const PptysSet& other) {
  // Without this guard, `clear()` would delete the source's properties before they are cloned.
  if (this == &other) return *this;
  clear();
  for (const auto& [name, p] : other.properties) properties.emplace(name, p->clone());
  rebuildNames();
  return *this;
}

PptysSet::~PptysSet() { clear(); }

bool PptysSet::addProperty(const VT_Property& p) {
  if (properties.count(p.getName()) != 0) return false;
  // The clone is held by `unique_ptr` until the map takes it, so it is freed if inserting the name
  // throws.
  std::unique_ptr<VT_Property> copy(p.clone());
  names.insert(namePosition(p.getName()), p.getName());
  properties.emplace(p.getName(), copy.release());
  return true;
}

bool PptysSet::setProperty(const VT_Property& p) {
  VT_Property* stored = getProperty(p.getName());
  // When no property has the name, this returns false without copying.
  return stored != nullptr && stored->copyValueFrom(p);
}

void PptysSet::mergeProperty(const VT_Property& p) {
  if (!addProperty(p)) setProperty(p);
}

void PptysSet::mergeProperties(std::vector<std::unique_ptr<VT_Property>>&& read) {
  // One property at a time through addProperty would shift the name list
  // once per new name: quadratic in the block. The map takes them one by
  // one and the list is rebuilt at the end instead.
  bool added = false;
  for (std::unique_ptr<VT_Property>& p : read) {
    if (!p) continue;
    // The map gets the raw pointer only when the name is absent. `release` then hands ownership to
    // the map; otherwise the `unique_ptr` keeps the object.
    const auto [it, fresh] = properties.try_emplace(p->getName(), p.get());
    if (fresh) {
      p.release();
      added = true;
    } else {
      // The result is not checked: a property of another value type is left as it was. If a block
      // holds one name twice, the second copy's value goes into the first.
      it->second->copyValueFrom(*p);
    }
  }
  // This destroys every object not released above, namely those that only supplied a value.
  read.clear();
  // A merge that only changed values leaves the name list valid, so the rebuild is skipped.
  if (added) rebuildNames();
}

bool PptysSet::removeProperty(const VT_String& name) {
  const auto it = properties.find(name);
  if (it == properties.end()) return false;
  // The map holds a raw owning pointer, so the object is deleted before its entry goes.
  delete it->second;
  properties.erase(it);
  names.erase(namePosition(name));
  return true;
}

VT_Property* PptysSet::getProperty(const VT_String& name) const {
  const auto it = properties.find(name);
  return it == properties.end() ? nullptr : it->second;
}

void PptysSet::clear() {
  for (auto& [name, p] : properties) delete p;
  properties.clear();
  names.clear();
}

void PptysSet::rebuildNames() {
  names.clear();
  names.reserve(static_cast<std::uint32_t>(properties.size()));
  for (const auto& [name, p] : properties) names.append(name);
}

std::uint32_t PptysSet::namePosition(const VT_String& name) const {
  // `lower_bound` relies on `names` being sorted. It gives the name's index, or the index where it
  // would be inserted.
  return static_cast<std::uint32_t>(std::lower_bound(names.begin(), names.end(), name) - names.begin());
}

template <typename Stream>
bool PptysSet::writeT(Stream& stream) const {
  const std::uint32_t count = size();
  if (!stream.writeValue(count)) return false;
  // The map iterates in name order, so the block is written in name order.
  for (const auto& [name, p] : properties) {
    const std::uint64_t classId = p->getMetaClassId();
    const std::uint32_t schema = p->getSchema();
    if (!stream.writeValue(classId) || !stream.writeValue(schema) || !p->writeTo(stream)) return false;
  }
  return true;
}

template <typename Stream>
bool PptysSet::readBlockT(Stream& stream, std::vector<std::unique_ptr<VT_Property>>& out) {
  std::uint32_t count = 0;
  if (!stream.readValue(count)) return false;
  // The count is checked before anything is allocated or created; for example, 65537 marks the
  // stream failed.
  if (count > kMaxProperties) {
    stream.setFailed();
    return false;
  }
  // A local vector, so on any failure the properties read so far are freed and `out` is untouched.
  std::vector<std::unique_ptr<VT_Property>> read;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t classId = 0;
    std::uint32_t schema = 0;
    if (!stream.readValue(classId) || !stream.readValue(schema)) return false;
    // Only property classes may be created here: an id of another class (or
    // of none) is a stream we cannot read on.
    const VT_MetaClass* meta = VT_MetaClassTable::instance().getMetaClass(classId);
    // The kind check is what makes the `static_cast` below valid.
    if (meta == nullptr || meta->create == nullptr || !meta->isKindOf(VT_Property::staticMetaClass().id)) {
      stream.setFailed();
      return false;
    }
    std::unique_ptr<VT_Property> p(static_cast<VT_Property*>(meta->create()));
    if (!p || !p->readFrom(stream)) {
      stream.setFailed();
      return false;
    }
    read.push_back(std::move(p));
  }
  // `out` is assigned only once all `count` properties have been read.
  out = std::move(read);
  return true;
}

bool PptysSet::writeTo(FileStreamRaw& stream) const { return writeT(stream); }
bool PptysSet::writeTo(FileStreamEndian& stream) const { return writeT(stream); }

bool PptysSet::readBlock(FileStreamRaw& stream, std::vector<std::unique_ptr<VT_Property>>& out) {
  return readBlockT(stream, out);
}
bool PptysSet::readBlock(FileStreamEndian& stream, std::vector<std::unique_ptr<VT_Property>>& out) {
  return readBlockT(stream, out);
}

bool PptysSet::readFrom(FileStreamRaw& stream) {
  std::vector<std::unique_ptr<VT_Property>> read;
  if (!readBlock(stream, read)) return false;
  mergeProperties(std::move(read));
  return true;
}

bool PptysSet::readFrom(FileStreamEndian& stream) {
  std::vector<std::unique_ptr<VT_Property>> read;
  if (!readBlock(stream, read)) return false;
  mergeProperties(std::move(read));
  return true;
}

}  // namespace vantor
