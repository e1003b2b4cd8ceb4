#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"
#include "swcore/host/UserProperties.h"

namespace vantor {

class FileStreamRaw;
class FileStreamEndian;

/// The user properties of one wave: owned property objects by name, in
/// name (byte) order.
///
/// Stream block: property count (uint32, at most `kMaxProperties`), then per
/// property in name order its class's 64-bit metaclass id, its class's
/// schema number (uint32, not checked) and its own record. Reading creates
/// each property from the metaclass table and merges it into the set: absent
/// names are added, present names of the same value type take the value,
/// present names of another type are left as they are.
///
/// Cost: a lookup is O(log n); adding or removing one property O(n) (the
/// name list shifts); merging a block of m read properties O(m log(n + m) + n),
/// so the largest block a stream may hold (`kMaxProperties`) merges in well
/// under a second.
class SWCORE_API PptysSet {
 public:
  static constexpr std::uint32_t kMaxProperties = 1u << 16;

  PptysSet() = default;
  PptysSet(const PptysSet& other);
  PptysSet& operator=(const PptysSet& other);
  virtual ~PptysSet();

  /// Stores a clone of `p`; false, changing nothing, when the name is present.
  bool addProperty(const VT_Property& p);
  /// Copies `p`'s value into the stored property of that name; false when
  /// there is none or its value type differs.
  bool setProperty(const VT_Property& p);
  /// Adds `p` when absent, else takes its value when the type matches.
  void mergeProperty(const VT_Property& p);
  /// `mergeProperty` of each of `read` in turn, taking the objects of the
  /// added ones instead of cloning them; the name list is rebuilt once.
  void mergeProperties(std::vector<std::unique_ptr<VT_Property>>&& read);
  bool removeProperty(const VT_String& name);
  VT_Property* getProperty(const VT_String& name) const;
  bool hasProperty(const VT_String& name) const { return getProperty(name) != nullptr; }
  /// Deletes every property.
  void clear();
  std::uint32_t size() const { return static_cast<std::uint32_t>(properties.size()); }
  /// The names, in name order.
  const Array<VT_String>& getNames() const { return names; }

  bool writeTo(FileStreamRaw& stream) const;
  bool writeTo(FileStreamEndian& stream) const;
  /// Reads a block and merges it. A refused block (unknown class id, an
  /// impossible count, a short record) leaves the set as it was.
  bool readFrom(FileStreamRaw& stream);
  bool readFrom(FileStreamEndian& stream);

  /// Reads a block into `out` without touching any set (for readers that
  /// commit only after the whole record has been read).
  static bool readBlock(FileStreamRaw& stream, std::vector<std::unique_ptr<VT_Property>>& out);
  static bool readBlock(FileStreamEndian& stream, std::vector<std::unique_ptr<VT_Property>>& out);

 private:
  template <typename Stream>
  bool writeT(Stream& stream) const;
  template <typename Stream>
  static bool readBlockT(Stream& stream, std::vector<std::unique_ptr<VT_Property>>& out);
  void rebuildNames();
  // Position of `name` in `names` (or where it would go).
  std::uint32_t namePosition(const VT_String& name) const;

  std::map<VT_String, VT_Property*> properties;
  Array<VT_String> names;
};

}  // namespace vantor
