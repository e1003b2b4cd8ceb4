/*
 * Implements the four typed user-property classes as one template, VT_ValueProperty<T>, whose
 * per-type constants come from PropertyTraits<T>. Each property streams as a length-prefixed name
 * followed by its value. The FileStreamRaw and FileStreamEndian overloads share the same readT and
 * writeT templates, so both stream kinds carry the same record layout. Each class has a static
 * metaclass; the abstract base's metaclass has a null factory.
 */
#include "swcore/host/UserProperties.h"

#include <string>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"

namespace vantor {
namespace {

// A string travels as its byte count and its bytes, read in bounded chunks so
// that a corrupt count costs no more memory than the bytes actually present.
template <typename Stream>
bool readBytes(Stream& stream, std::uint32_t maxBytes, VT_String& out) {
  // The count is checked against maxBytes before any byte is stored; a larger count also marks the
  // stream failed, not just returns false.
  std::uint32_t count = 0;
  if (!stream.readValue(count)) return false;
  if (count > maxBytes) {
    stream.setFailed();
    return false;
  }
  std::string text;
  char chunk[4096];
  // Reads at most 4096 bytes per pass. For example, a count of 10000 takes chunks of 4096, 4096
  // and 1808. A stream that ends early returns false after the first short chunk.
  while (count > 0) {
    const std::uint32_t n = count < sizeof(chunk) ? count : static_cast<std::uint32_t>(sizeof(chunk));
    if (!stream.read(chunk, n)) return false;
    text.append(chunk, n);
    count -= n;
  }
  out = VT_String(std::move(text));
  return true;
}

template <typename Stream>
bool writeBytes(Stream& stream, const VT_String& text) {
  // Writes the count-then-bytes layout that readBytes expects back.
  const std::uint32_t count = text.length();
  return stream.writeValue(count) && stream.write(text.c_str(), count);
}

// Maps each value type to its ValueType tag, stream class id and class name. Only these four
// specializations exist, matching the explicit instantiations below.
template <typename T>
struct PropertyTraits;
template <>
struct PropertyTraits<bool> {
  static constexpr VT_Property::ValueType kType = VT_Property::ValueType::Bool;
  static constexpr std::uint64_t kId = kBoolPropertyClassId;
  static constexpr const char* kName = "VT_BoolProperty";
};
template <>
struct PropertyTraits<std::int32_t> {
  static constexpr VT_Property::ValueType kType = VT_Property::ValueType::Int;
  static constexpr std::uint64_t kId = kIntPropertyClassId;
  static constexpr const char* kName = "VT_IntProperty";
};
template <>
struct PropertyTraits<double> {
  static constexpr VT_Property::ValueType kType = VT_Property::ValueType::Double;
  static constexpr std::uint64_t kId = kDoublePropertyClassId;
  static constexpr const char* kName = "VT_DoubleProperty";
};
template <>
struct PropertyTraits<VT_String> {
  static constexpr VT_Property::ValueType kType = VT_Property::ValueType::String;
  static constexpr std::uint64_t kId = kStringPropertyClassId;
  static constexpr const char* kName = "VT_StringProperty";
};

template <typename Stream, typename T>
bool readPlain(Stream& stream, T& value) {
  if constexpr (std::is_same_v<T, VT_String>) {
    return readBytes(stream, VT_Property::kMaxStringBytes, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    // A byte other than 0 and 1 is no bool of ours; read it as a byte.
    unsigned char b = 0;
    if (!stream.readValue(b)) return false;
    // Any non-zero byte, for example 2, reads as true instead of failing the read.
    value = b != 0;
    return true;
  } else {
    return stream.readValue(value);
  }
}

template <typename Stream, typename T>
bool writePlain(Stream& stream, const T& value) {
  if constexpr (std::is_same_v<T, VT_String>) {
    return writeBytes(stream, value);
  } else {
    return stream.writeValue(value);
  }
}

}  // namespace

const VT_MetaClass& VT_Property::staticMetaClass() {
  // VT_Property is abstract, so its metaclass carries a null factory; its parent is VT_Class's
  // metaclass.
  static const VT_MetaClass meta{0x5357'5052'4F50'0000ull, "VT_Property", 1, &VT_Class::staticMetaClass(), nullptr};
  return meta;
}

VT_Property::VT_Property() { setMetaClass(staticMetaClass()); }

template <typename T>
const VT_MetaClass& VT_ValueProperty<T>::staticMetaClass() {
  // One function-local static per instantiation; the lambda makes a default-constructed property
  // of this type.
  static const VT_MetaClass meta{PropertyTraits<T>::kId, PropertyTraits<T>::kName, 1, &VT_Property::staticMetaClass(),
                                 []() -> VT_Class* { return new VT_ValueProperty<T>(); }};
  return meta;
}

template <typename T>
VT_ValueProperty<T>::VT_ValueProperty() {
  setMetaClass(staticMetaClass());
}

template <typename T>
VT_ValueProperty<T>::VT_ValueProperty(const VT_String& n, const T& v) : value(v) {
  setMetaClass(staticMetaClass());
  name = n;
}

template <typename T>
VT_Property::ValueType VT_ValueProperty<T>::getValueType() const {
  return PropertyTraits<T>::kType;
}

template <typename T>
bool VT_ValueProperty<T>::copyValueFrom(const VT_Property& other) {
  // A matching ValueType is taken as proof that other is a VT_ValueProperty<T>, which the cast
  // below relies on. A mismatch returns false with value untouched.
  if (other.getValueType() != getValueType()) return false;
  value = static_cast<const VT_ValueProperty<T>&>(other).value;
  return true;
}

template <typename T>
VT_Property* VT_ValueProperty<T>::clone() const {
  // Copies name and value through the implicit copy constructor; the caller owns the new object.
  return new VT_ValueProperty<T>(*this);
}

template <typename T>
template <typename Stream>
bool VT_ValueProperty<T>::readT(Stream& stream) {
  // Name and value are read into temporaries and assigned only after both succeed, so a refused or
  // short record leaves the property as it was.
  VT_String freshName;
  T freshValue{};
  // The name is capped at kMaxNameBytes (4096) here; a string value is capped at kMaxStringBytes
  // inside readPlain.
  if (!readBytes(stream, kMaxNameBytes, freshName) || !readPlain(stream, freshValue)) return false;
  name = std::move(freshName);
  value = std::move(freshValue);
  return true;
}

template <typename T>
template <typename Stream>
bool VT_ValueProperty<T>::writeT(Stream& stream) const {
  return writeBytes(stream, name) && writePlain(stream, value);
}

template <typename T>
bool VT_ValueProperty<T>::readFrom(FileStreamRaw& stream) {
  return readT(stream);
}
template <typename T>
bool VT_ValueProperty<T>::writeTo(FileStreamRaw& stream) const {
  return writeT(stream);
}
template <typename T>
bool VT_ValueProperty<T>::readFrom(FileStreamEndian& stream) {
  return readT(stream);
}
template <typename T>
bool VT_ValueProperty<T>::writeTo(FileStreamEndian& stream) const {
  return writeT(stream);
}

// These explicit instantiations match the header's extern template declarations; a value type not
// listed here has no member definitions to link against.
template class VT_ValueProperty<bool>;
template class VT_ValueProperty<std::int32_t>;
template class VT_ValueProperty<double>;
template class VT_ValueProperty<VT_String>;

}  // namespace vantor
