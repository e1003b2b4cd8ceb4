#pragma once

#include <string>
#include <variant>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// An RGBA colour, components in 0 … 1.
template <typename T>
struct Color4 {
  T r{};
  T g{};
  T b{};
  T a{};
  constexpr bool operator==(const Color4&) const = default;
};

/// A parameter value of any of the types the parameter interface moves.
using ItemVariant = std::variant<std::monostate, bool, int, float, double, std::string, Vector3<float>,
                                 Color4<float>, Array<VT_String>>;

/// The host's animation curve of a parameter; the host names it.
struct ParamCurve {
  std::string curveName;
};

/// The host's texture bound to a parameter; the host names it.
struct ParamTexture {
  std::string textureName;
};

/// A parameter's name and value, as `getAllParams` lists them.
struct ParamValue {
  std::string name;
  ItemVariant value;
};

/// The host's parameter block of one wave. Opaque to the library, which only
/// stores it, hands it to the animated-variable pool, and deletes it when it
/// is also a `ParameterIntf` (the wave owns such blocks).
class SWCORE_API ParamBlock {
 public:
  ParamBlock() = default;
  virtual ~ParamBlock() = default;
  ParamBlock(const ParamBlock&) = delete;
  ParamBlock& operator=(const ParamBlock&) = delete;
};

}  // namespace vantor
