#pragma once

#include <cstdint>

#include "swcore/common/FileStreamBase.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// Moves each value through the base library's typed file function for its
/// type (one element per call, a vector's three in one), so the bytes have
/// the typed functions' fixed order whatever the machine. Field order and
/// widths match `FileStreamRaw`.
///
/// `readValue` leaves the value as it was on a short read.
class SWCORE_API FileStreamEndian : public FileStreamBase {
 public:
  explicit FileStreamEndian(std::FILE* file = nullptr, bool borrowed = true) : FileStreamBase(file, borrowed) {}

  /// Plain bytes (name buffers); no reordering.
  bool read(void* buffer, unsigned int size) override;
  bool write(const void* buffer, unsigned int size) override;

  bool readValue(bool& value);
  bool readValue(char& value);
  bool readValue(signed char& value);
  bool readValue(unsigned char& value);
  bool readValue(std::int16_t& value);
  bool readValue(std::int32_t& value);
  bool readValue(std::uint32_t& value);
  bool readValue(std::uint64_t& value);
  bool readValue(float& value);
  bool readValue(double& value);
  /// Three values; on a short read none of them changes.
  bool readValue(Vector3<double>& value);
  bool readValue(Vector3<float>& value);

  bool writeValue(const bool& value);
  bool writeValue(const char& value);
  bool writeValue(const signed char& value);
  bool writeValue(const unsigned char& value);
  bool writeValue(const std::int16_t& value);
  bool writeValue(const std::int32_t& value);
  bool writeValue(const std::uint32_t& value);
  bool writeValue(const std::uint64_t& value);
  bool writeValue(const float& value);
  bool writeValue(const double& value);
  bool writeValue(const Vector3<double>& value);
  bool writeValue(const Vector3<float>& value);
};

}  // namespace vantor
