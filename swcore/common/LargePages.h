#pragma once

#include <cstddef>

#include "swcore/common/Export.h"

namespace vantor {

/// Allocations at least this large ask the system to back them with large
/// pages where it can (`adviseLargePages`).
inline constexpr std::size_t kLargePageAdviceBytes = std::size_t{8} << 20;

/// Asks the system to back the whole 2 MiB-aligned pages inside
/// `bytes` bytes at `p` with transparent large pages (Linux; nothing
/// elsewhere, or where the system declines). Call it before the memory is
/// first written. A hint only: no result and no byte of the memory depends on
/// it. The per-vertex passes walk records of hundreds of megabytes on a large
/// mesh, and with 4 KiB pages they spend much of their time on address
/// translation.
SWCORE_API void adviseLargePages(void* p, std::size_t bytes);

}  // namespace vantor
