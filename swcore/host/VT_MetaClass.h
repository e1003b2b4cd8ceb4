#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <mutex>

#include "swcore/common/Export.h"

namespace vantor {

class VT_Class;

/// What the base library knows of a class: its 64-bit id, name, schema
/// number, parent, and (for classes that streams create) a factory.
struct SWCORE_API VT_MetaClass {
  std::uint64_t id = 0;
  const char* name = "";
  std::uint32_t schema = 0;
  const VT_MetaClass* parent = nullptr;
  /// Creates a default object of the class; null for abstract classes.
  VT_Class* (*create)() = nullptr;

  /// True when this class is `classId` or derives from it.
  bool isKindOf(std::uint64_t classId) const;
  bool isKindOf(const char* className) const;
  void print(std::ostream& os) const;
};

/// The process-wide table of metaclasses by id, through which readers create
/// objects whose class they learn from a stream. Classes register once.
class SWCORE_API VT_MetaClassTable {
 public:
  static VT_MetaClassTable& instance();

  /// The metaclass registered under `id`, or null.
  const VT_MetaClass* getMetaClass(std::uint64_t id) const;
  /// False when another metaclass already holds the id.
  bool registerMetaClass(const VT_MetaClass& meta);
  /// A new object of the class `id`; null for an unknown id or an abstract class.
  VT_Class* create(std::uint64_t id) const;

 private:
  VT_MetaClassTable();

  mutable std::mutex mutex;
  std::map<std::uint64_t, const VT_MetaClass*> classes;
};

/// The maker's object root. The first six operations answer from the
/// object's metaclass, which each constructor sets for its own class.
class SWCORE_API VT_Class {
 public:
  virtual std::uint64_t getMetaClassId() const;
  virtual const char* getClassName() const;
  virtual std::uint32_t getSchema() const;
  virtual bool isKindOf(std::uint64_t classId) const;
  virtual bool isKindOf(const char* className) const;
  virtual void printMetaClass(std::ostream& os) const;
  virtual ~VT_Class() = default;

  const VT_MetaClass& getMetaClass() const { return *metaClass; }
  /// The metaclass of the root itself.
  static const VT_MetaClass& staticMetaClass();

 protected:
  VT_Class();
  VT_Class(const VT_Class&) = default;
  VT_Class& operator=(const VT_Class&) = default;
  /// Sets the class identity; each constructor of a class with a metaclass calls it.
  void setMetaClass(const VT_MetaClass& meta) { metaClass = &meta; }

 private:
  const VT_MetaClass* metaClass;
};

}  // namespace vantor
