#pragma once

#include <cstdint>

#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"
#include "swcore/host/VT_MetaClass.h"

namespace vantor {

class FileStreamRaw;
class FileStreamEndian;

/// A named user property of a wave (host class). It knows its name, its
/// value type, how to take the value of another property of the same type,
/// how to clone itself and how to stream itself.
///
/// Stream record (after the set's metaclass id and schema): the name as a
/// uint32 byte count (at most `kMaxNameBytes`) and its bytes, then the value
/// (bool 1 byte, int32, double, or a string as count and bytes, at most
/// `kMaxStringBytes`). Reading refuses impossible counts and short records,
/// leaving the property as it was.
class SWCORE_API VT_Property : public VT_Class {
 public:
  enum class ValueType : std::int32_t { Bool = 1, Int = 2, Double = 3, String = 4 };

  static constexpr std::uint32_t kMaxNameBytes = 4096;
  static constexpr std::uint32_t kMaxStringBytes = 1u << 24;

  const VT_String& getName() const { return name; }
  void setName(const VT_String& n) { name = n; }

  virtual ValueType getValueType() const = 0;
  /// Takes the value of `other`; false, changing nothing, when its type differs.
  virtual bool copyValueFrom(const VT_Property& other) = 0;
  virtual VT_Property* clone() const = 0;

  virtual bool readFrom(FileStreamRaw& stream) = 0;
  virtual bool writeTo(FileStreamRaw& stream) const = 0;
  virtual bool readFrom(FileStreamEndian& stream) = 0;
  virtual bool writeTo(FileStreamEndian& stream) const = 0;

  static const VT_MetaClass& staticMetaClass();

 protected:
  VT_Property();
  VT_Property(const VT_Property&) = default;
  VT_Property& operator=(const VT_Property&) = default;

  VT_String name;
};

/// One property class per value type.
template <typename T>
class SWCORE_API VT_ValueProperty : public VT_Property {
 public:
  VT_ValueProperty();
  VT_ValueProperty(const VT_String& n, const T& v);

  const T& getValue() const { return value; }
  void setValue(const T& v) { value = v; }

  ValueType getValueType() const override;
  bool copyValueFrom(const VT_Property& other) override;
  VT_Property* clone() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;
  bool readFrom(FileStreamEndian& stream) override;
  bool writeTo(FileStreamEndian& stream) const override;

  static const VT_MetaClass& staticMetaClass();

 private:
  template <typename Stream>
  bool readT(Stream& stream);
  template <typename Stream>
  bool writeT(Stream& stream) const;

  T value{};
};

using VT_BoolProperty = VT_ValueProperty<bool>;
using VT_IntProperty = VT_ValueProperty<std::int32_t>;
using VT_DoubleProperty = VT_ValueProperty<double>;
using VT_StringProperty = VT_ValueProperty<VT_String>;

extern template class VT_ValueProperty<bool>;
extern template class VT_ValueProperty<std::int32_t>;
extern template class VT_ValueProperty<double>;
extern template class VT_ValueProperty<VT_String>;

/// Metaclass ids of the property classes (64-bit, as streams carry them).
inline constexpr std::uint64_t kBoolPropertyClassId = 0x5357'5052'4F50'0001ull;
inline constexpr std::uint64_t kIntPropertyClassId = 0x5357'5052'4F50'0002ull;
inline constexpr std::uint64_t kDoublePropertyClassId = 0x5357'5052'4F50'0003ull;
inline constexpr std::uint64_t kStringPropertyClassId = 0x5357'5052'4F50'0004ull;

}  // namespace vantor
