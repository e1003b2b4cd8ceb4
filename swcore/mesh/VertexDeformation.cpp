#include "swcore/mesh/VertexDeformation.h"

#include <cstring>
#include <type_traits>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

namespace vantor::sw {
namespace {

// File versions at which the stored form changed.
constexpr std::int32_t kVersionFlagMeansZero = 2024;     // from here on: flag 1 = all zero
constexpr std::int32_t kVersionReversedFlag = 2016;      // 2016 … 2023: flag 1 = values follow
constexpr std::int32_t kVersionSixDoubles = 2009;        // 2009 … 2015: x, z, y order
constexpr std::int32_t kVersionNoTrailingByte = 2016;    // up to 2015 a spare byte follows

template <typename Stream>
bool writeT(const VertexDeformation& d, Stream& stream) {
  const bool zero = d.isZero();
  if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
    // The raw bytes of the flag and the six doubles, in one write.
    if (zero) return stream.writeValue(zero);
    unsigned char record[1 + 6 * sizeof(double)];
    record[0] = 0;
    const double values[6] = {d.displacement.x, d.displacement.y, d.displacement.z,
                              d.velocity.x,     d.velocity.y,     d.velocity.z};
    std::memcpy(record + 1, values, sizeof(values));
    return stream.write(record, sizeof(record));
  } else {
    if (!stream.writeValue(zero)) return false;
    if (zero) return true;
    return stream.writeValue(d.displacement) && stream.writeValue(d.velocity);
  }
}

template <typename Stream>
bool readT(VertexDeformation& d, Stream& stream, std::int32_t version) {
  unsigned char flagByte = 0;
  if (!stream.readValue(flagByte)) return false;
  const bool flag = flagByte != 0;

  // Everything goes into a copy first: on a short record the original stays.
  Vector3<double> displacement = d.displacement;
  Vector3<double> velocity = d.velocity;
  if (version >= kVersionFlagMeansZero || version < kVersionReversedFlag) {
    if (flag) {
      displacement = {};
      velocity = {};
    } else if (version >= kVersionFlagMeansZero) {
      if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
        // The six doubles as they lie in memory, in one read.
        double v[6];
        if (!stream.read(v, sizeof(v))) return false;
        displacement = {v[0], v[1], v[2]};
        velocity = {v[3], v[4], v[5]};
      } else {
        if (!stream.readValue(displacement) || !stream.readValue(velocity)) return false;
      }
    } else if (version >= kVersionSixDoubles) {
      double v[6];
      for (double& x : v)
        if (!stream.readValue(x)) return false;
      displacement = {v[0], v[2], v[1]};
      velocity = {v[3], v[5], v[4]};
    } else {
      // The oldest records carried heights only.
      if (!stream.readValue(velocity.y) || !stream.readValue(displacement.y)) return false;
    }
  } else {
    // 2016 … 2023 wrote the flag with the opposite meaning.
    if (flag) {
      if (!stream.readValue(displacement) || !stream.readValue(velocity)) return false;
    } else {
      displacement = {};
      velocity = {};
    }
  }
  if (version < kVersionNoTrailingByte) {
    unsigned char spare = 0;
    if (!stream.readValue(spare)) return false;
  }
  d.displacement = displacement;
  d.velocity = velocity;
  return true;
}

}  // namespace

bool VertexDeformation::isZero() const {
  return displacement.x == 0.0 && displacement.y == 0.0 && displacement.z == 0.0 && velocity.x == 0.0 &&
         velocity.y == 0.0 && velocity.z == 0.0;
}

void VertexDeformation::setZero() {
  displacement = {};
  velocity = {};
}

bool VertexDeformation::readFrom(FileStreamRaw& stream) { return readT(*this, stream, lookupWorkspace().fileVersion); }
bool VertexDeformation::writeTo(FileStreamRaw& stream) const { return writeT(*this, stream); }
bool VertexDeformation::readFrom(FileStreamEndian& stream) { return readT(*this, stream, lookupWorkspace().fileVersion); }
bool VertexDeformation::writeTo(FileStreamEndian& stream) const { return writeT(*this, stream); }
bool VertexDeformation::readFrom(FileStreamRaw& stream, std::int32_t fileVersion) {
  return readT(*this, stream, fileVersion);
}
bool VertexDeformation::readFrom(FileStreamEndian& stream, std::int32_t fileVersion) {
  return readT(*this, stream, fileVersion);
}

}  // namespace vantor::sw
