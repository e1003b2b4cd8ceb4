/*
 * Gives each object a pointer to a static description of its class, and keeps a process-wide,
 * mutex-guarded map from class id to such descriptions, through which objects are made by id. Type
 * tests walk the parent chain from the object's own metaclass, so a class matches itself and every
 * ancestor. The map stores raw pointers, so a registered metaclass has to outlive the table; the
 * ones registered here are function-local statics.
 */
#include "swcore/host/VT_MetaClass.h"

#include <cstring>
#include <ostream>

#include "swcore/host/UserProperties.h"

namespace vantor {

bool VT_MetaClass::isKindOf(std::uint64_t classId) const {
  for (const VT_MetaClass* m = this; m != nullptr; m = m->parent)
    if (m->id == classId) return true;
  return false;
}

bool VT_MetaClass::isKindOf(const char* className) const {
  if (className == nullptr) return false;
  for (const VT_MetaClass* m = this; m != nullptr; m = m->parent)
    if (std::strcmp(m->name, className) == 0) return true;
  return false;
}

void VT_MetaClass::print(std::ostream& os) const {
  // std::dec restores the stream's base so that numbers the caller writes afterwards are not
  // printed in hex.
  os << name << " (id 0x" << std::hex << id << std::dec << ", schema " << schema << ")";
  if (parent != nullptr) os << " : " << parent->name;
  os << '\n';
}

VT_MetaClassTable::VT_MetaClassTable() {
  // The base library's own classes; hosts add theirs with registerMetaClass.
  registerMetaClass(VT_Class::staticMetaClass());
  registerMetaClass(VT_Property::staticMetaClass());
  registerMetaClass(VT_BoolProperty::staticMetaClass());
  registerMetaClass(VT_IntProperty::staticMetaClass());
  registerMetaClass(VT_DoubleProperty::staticMetaClass());
  registerMetaClass(VT_StringProperty::staticMetaClass());
}

VT_MetaClassTable& VT_MetaClassTable::instance() {
  static VT_MetaClassTable table;
  return table;
}

const VT_MetaClass* VT_MetaClassTable::getMetaClass(std::uint64_t id) const {
  std::lock_guard lock(mutex);
  const auto it = classes.find(id);
  return it == classes.end() ? nullptr : it->second;
}

bool VT_MetaClassTable::registerMetaClass(const VT_MetaClass& meta) {
  std::lock_guard lock(mutex);
  const auto [it, inserted] = classes.emplace(meta.id, &meta);
  // Registering the same object twice counts as success; a different metaclass under a taken id is
  // refused, and the first one stays.
  return inserted || it->second == &meta;
}

VT_Class* VT_MetaClassTable::create(std::uint64_t id) const {
  const VT_MetaClass* meta = getMetaClass(id);
  // The factory runs after getMetaClass has released the lock, so a constructor may itself query
  // the table without deadlocking.
  return meta != nullptr && meta->create != nullptr ? meta->create() : nullptr;
}

const VT_MetaClass& VT_Class::staticMetaClass() {
  // No parent and no factory, so create on this id returns null.
  static const VT_MetaClass meta{0x5654'434C'4153'5300ull, "VT_Class", 1, nullptr, nullptr};
  return meta;
}

VT_Class::VT_Class() : metaClass(&staticMetaClass()) {}

std::uint64_t VT_Class::getMetaClassId() const { return metaClass->id; }
const char* VT_Class::getClassName() const { return metaClass->name; }
std::uint32_t VT_Class::getSchema() const { return metaClass->schema; }
bool VT_Class::isKindOf(std::uint64_t classId) const { return metaClass->isKindOf(classId); }
bool VT_Class::isKindOf(const char* className) const { return metaClass->isKindOf(className); }
void VT_Class::printMetaClass(std::ostream& os) const { metaClass->print(os); }

}  // namespace vantor
