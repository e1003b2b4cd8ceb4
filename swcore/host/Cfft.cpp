/*
 * Wraps the FFT backend chosen at build time: create makes a backend state, every transform
 * refuses without it, and free or the destructor destroys it. The complex path transforms in place
 * and then scales by 1/(M·N). The real path runs a column pass and then a row pass, each fed to
 * the backend in blocks aligned to kLineBlock.
 */
#include "swcore/host/Cfft.h"

#include <algorithm>
#include <cstdint>

#include "swcore/host/backends/FftBackend.h"

namespace vantor {

namespace {

bool validSize(int m, int n) {
  // The product is taken in 64 bits so that, for example, 65536 × 65536 is rejected instead of
  // overflowing int.
  return m >= 1 && n >= 1 && std::int64_t{m} * n <= INT32_MAX;
}

// A backend may pick its algorithm by the number of lines in a call and by
// the alignment of the first (FFTW does), so lines go in fixed blocks.
template <typename Run>
bool forEachBlock(int first, int last, Run run) {
  int start = first;
  while (start < last) {
    // Each block ends at the next multiple of kLineBlock: first = 40, last = 100 gives blocks [40,
    // 64), [64, 96) and [96, 100).
    const int end = std::min(last, (start / Cfft::kLineBlock + 1) * Cfft::kLineBlock);
    if (!run(start, end)) return false;
    start = end;
  }
  return true;
}

}  // namespace

Cfft::~Cfft() { free(); }

bool Cfft::create() {
  if (!state_) state_ = fftbackend::createState();
  return state_ != nullptr;
}

void Cfft::free() {
  fftbackend::destroyState(state_);
  state_ = nullptr;
}

bool Cfft::inverseFft2d(int M, int N, float* re, float* im) {
  if (!state_ || !validSize(M, N) || !re || !im) return false;
  const std::size_t count = std::size_t(M) * std::size_t(N);
  if (!fftbackend::inverseSplit2d(*state_, std::size_t(M), std::size_t(N), re, im)) return false;
  // For the power-of-two sizes of an ocean tile the scale is exact.
  const float scale = static_cast<float>(1.0 / (double(M) * double(N)));
  for (std::size_t c = 0; c < count; ++c) {
    re[c] *= scale;
    im[c] *= scale;
  }
  return true;
}

bool Cfft::inverseRealColumns(int M, int N, std::complex<float>* half, int first, int last) {
  // Columns of half run 0 … N/2, so last may equal N/2 + 1; an empty range (first == last) returns
  // true without calling the backend.
  if (!state_ || !validSize(M, N) || !half || first < 0 || first > last || last > N / 2 + 1) return false;
  return forEachBlock(first, last, [&](int start, int end) {
    return fftbackend::inverseColumns(*state_, std::size_t(M), std::size_t(end - start), std::size_t(N / 2 + 1),
                                      half + start);
  });
}

bool Cfft::inverseRealRows(int M, int N, std::complex<float>* half, float* out, int first, int last) {
  if (!state_ || !validSize(M, N) || !half || !out || first < 0 || first > last || last > M) return false;
  const std::size_t halfWidth = std::size_t(N / 2 + 1);
  return forEachBlock(first, last, [&](int start, int end) {
    return fftbackend::inverseRowsToReal(*state_, std::size_t(N), std::size_t(end - start),
                                         half + std::size_t(start) * halfWidth, out + std::size_t(start) * N);
  });
}

bool Cfft::inverseFft2dReal(int M, int N, std::complex<float>* half, float* out) {
  return inverseRealColumns(M, N, half, 0, N / 2 + 1) && inverseRealRows(M, N, half, out, 0, M);
}

const char* Cfft::backendName() { return fftbackend::name(); }

}  // namespace vantor
