#pragma once

#include <cstdint>

namespace vantor {

/// Handle of a host array, resolved by the array server.
using ArrayHandle = std::uint32_t;

/// The handle that names no array.
inline constexpr ArrayHandle kInvalidArrayHandle = 0xFFFFFFFFu;

}  // namespace vantor
