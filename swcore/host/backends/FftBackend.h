#pragma once

// The seam between `Cfft` and the third-party FFT library. Exactly one source
// in this folder implements it; Backends.cmake picks which. Every transform
// here is an inverse (exponent +2πi) and unnormalised; `Cfft` applies the
// scale. Arguments are checked by `Cfft` before they arrive.

#include <complex>
#include <cstddef>

namespace vantor::fftbackend {

/// Per-engine state (plans, scratch). Opaque to `Cfft`.
struct State;

/// Null when the backend cannot start.
State* createState();
void destroyState(State* state);

/// Name of the library behind the seam ("pocketfft", "fftw3f").
const char* name();

/// In-place 2-D inverse of the M × N split complex array (row-major).
bool inverseSplit2d(State& state, std::size_t m, std::size_t n, float* re, float* im);

/// In-place 1-D inverses of length m down `count` adjacent columns of a
/// row-major complex array whose rows are `rowStride` elements apart.
/// Safe to run on several threads at once over disjoint columns.
bool inverseColumns(State& state, std::size_t m, std::size_t count, std::size_t rowStride,
                    std::complex<float>* data);

/// Complex-to-real 1-D inverses of length n on `rows` rows: row r reads the
/// n/2 + 1 values at in + r · (n/2 + 1) (a Hermitian half, the imaginary parts
/// of its first and, for even n, last value ignored) and writes n reals at
/// out + r · n. The input may be overwritten. Safe to run on several threads
/// at once over disjoint rows.
bool inverseRowsToReal(State& state, std::size_t n, std::size_t rows, std::complex<float>* in, float* out);

}  // namespace vantor::fftbackend
