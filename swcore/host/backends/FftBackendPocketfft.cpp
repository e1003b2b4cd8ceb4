// pocketfft (BSD-3) behind the FFT seam. Its header is compiled here and
// nowhere else. Its thread pool is switched off: a host application owns its
// threads, and the library's own workers split the lines between them.

// Everything the header includes comes first, so that the redirection of
// aligned_alloc below reaches only the header's own calls.
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// The header asks aligned_alloc for 64-byte blocks of any size; C11 wants
// the size to be a multiple of the alignment, and sanitizers hold it to that.
void* alignedAllocRounded(std::size_t alignment, std::size_t size) {
  if (size > SIZE_MAX - alignment) return nullptr;
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace

#define POCKETFFT_NO_MULTITHREADING
#define aligned_alloc alignedAllocRounded
#include <gemmi/third_party/pocketfft_hdronly.h>
#undef aligned_alloc

#include "swcore/host/backends/FftBackend.h"

namespace vantor::fftbackend {

struct State {
  // Interleaved copy of a split array: pocketfft reads complex pairs.
  std::vector<std::complex<float>> scratch;
};

State* createState() { return new (std::nothrow) State; }
void destroyState(State* state) { delete state; }
const char* name() { return "pocketfft"; }

namespace {

constexpr std::ptrdiff_t kComplexBytes = sizeof(std::complex<float>);
constexpr std::ptrdiff_t kFloatBytes = sizeof(float);

}  // namespace

// pocketfft reports bad arguments and exhausted memory by exceptions; the
// library refuses by return value, so every call is fenced here.

bool inverseSplit2d(State& state, std::size_t m, std::size_t n, float* re, float* im) {
  try {
    const std::size_t count = m * n;
    state.scratch.resize(count);
    std::complex<float>* data = state.scratch.data();
    for (std::size_t c = 0; c < count; ++c) data[c] = {re[c], im[c]};
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(n) * kComplexBytes;
    pocketfft::c2c<float>({m, n}, {rowBytes, kComplexBytes}, {rowBytes, kComplexBytes}, {0, 1},
                          pocketfft::BACKWARD, data, data, 1.0f, 1);
    for (std::size_t c = 0; c < count; ++c) {
      re[c] = data[c].real();
      im[c] = data[c].imag();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool inverseColumns(State&, std::size_t m, std::size_t count, std::size_t rowStride, std::complex<float>* data) {
  if (count == 0) return true;
  try {
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(rowStride) * kComplexBytes;
    pocketfft::c2c<float>({m, count}, {rowBytes, kComplexBytes}, {rowBytes, kComplexBytes}, {0},
                          pocketfft::BACKWARD, data, data, 1.0f, 1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool inverseRowsToReal(State&, std::size_t n, std::size_t rows, std::complex<float>* in, float* out) {
  if (rows == 0) return true;
  try {
    const std::ptrdiff_t inRowBytes = static_cast<std::ptrdiff_t>(n / 2 + 1) * kComplexBytes;
    const std::ptrdiff_t outRowBytes = static_cast<std::ptrdiff_t>(n) * kFloatBytes;
    pocketfft::c2r<float>({rows, n}, {inRowBytes, kComplexBytes}, {outRowBytes, kFloatBytes}, 1,
                          pocketfft::BACKWARD, in, out, 1.0f, 1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vantor::fftbackend
