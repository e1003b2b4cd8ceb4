#pragma once

namespace vantor {

/// Asks the cache for the line holding `p`: a hint only, with no fault for
/// any address and no effect on any result. `kWrite` says the line is about
/// to be written. The per-vertex loops use it for the records a few dozen
/// vertices or faces ahead: the hardware's own prefetching loses track of
/// the two or three interleaved record streams of large strides they walk.
template <bool kWrite = false>
inline void prefetchLine(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, kWrite ? 1 : 0, 3);
#else
  (void)p;
#endif
}

}  // namespace vantor
