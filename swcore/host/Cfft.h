#pragma once

#include <complex>

#include "swcore/common/Export.h"

namespace vantor {

namespace fftbackend {
struct State;
}

/// The FFT engine of the library. The transform itself comes from the backend
/// chosen at build time (pocketfft by default, FFTW3 as an option); nothing
/// outside the host layer knows which.
///
/// Conventions: arrays are row-major, element (i, j) of an M × N array at
/// i · N + j. The inverse transform is
///   x(m, n) = Σ_{i,j} X(i, j) · exp(+2πi · (i·m/M + j·n/N)).
///
/// One engine serves one caller at a time, except where an operation says it
/// may run on several threads at once.
class SWCORE_API Cfft {
 public:
  Cfft() = default;
  ~Cfft();
  Cfft(const Cfft&) = delete;
  Cfft& operator=(const Cfft&) = delete;

  /// Readies the engine. Returns false when the backend cannot start; the
  /// transforms then refuse. Calling it again on a ready engine does nothing.
  bool create();
  /// Releases plans and scratch memory; `create()` may follow.
  void free();
  bool isCreated() const { return state_ != nullptr; }

  /// Inverse 2-D transform of the M × N split complex array (re, im) in place,
  /// normalised by 1/(M·N). Returns false, leaving the arrays untouched, when
  /// the engine is not created, M or N is below 1, M·N does not fit a 32-bit
  /// int, or an array is null.
  bool inverseFft2d(int M, int N, float* re, float* im);

  // Inverse of a Hermitian spectrum straight to real values: the M × N
  // spectrum is given by its columns j = 0 … N/2 (`half`, M rows of N/2 + 1
  // complex values); the other columns are the conjugate mirror
  // X(i, j) = conj X((M − i) mod M, N − j). Twice as fast as a complex
  // transform and half the memory. Not normalised. It runs in two passes so
  // that workers can share the lines: every column range, then every row
  // range, with all columns done before any row starts. `half` is used as
  // scratch and holds no spectrum afterwards.

  /// Lines go to the backend in blocks starting at multiples of this count.
  /// When every range a caller cuts starts at such a multiple, each line's
  /// bytes are the same however the lines are shared among workers.
  static constexpr int kLineBlock = 32;

  /// First pass over columns [first, last) of `half`. Several threads may run
  /// it at once on disjoint column ranges. False (nothing done) on a bad size
  /// or range.
  bool inverseRealColumns(int M, int N, std::complex<float>* half, int first, int last);
  /// Second pass over rows [first, last): writes those rows of the M × N real
  /// array `out`. Several threads may run it at once on disjoint row ranges.
  bool inverseRealRows(int M, int N, std::complex<float>* half, float* out, int first, int last);
  /// Both passes on the calling thread.
  bool inverseFft2dReal(int M, int N, std::complex<float>* half, float* out);

  /// Name of the library doing the transforms.
  static const char* backendName();

 private:
  fftbackend::State* state_ = nullptr;
};

}  // namespace vantor
