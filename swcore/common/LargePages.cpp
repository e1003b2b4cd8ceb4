/*
 * Rounds a memory range inward to whole 2 MiB pages and hands that span to madvise as a large-page
 * hint on Linux; elsewhere it does nothing.
 */
#include "swcore/common/LargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vantor {

void adviseLargePages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  if (p == nullptr || bytes < kLargePage || start > UINTPTR_MAX - bytes) return;
  // Start rounds up and end rounds down: 4 MiB at 0x100000 gives 0x200000 to 0x400000, one page.
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last <= first) return;
  // Refused advice (no large pages configured) leaves ordinary pages.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace vantor
