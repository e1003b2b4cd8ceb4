// The per-frame work of the ocean tile: spectra at time t, then the inverse
// transforms. This is the hot path of the statistical ocean.

#include <algorithm>
#include <cmath>
#include <complex>

#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"

namespace vantor {

namespace {

static_assert(sizeof(Vector2<float>) == sizeof(std::complex<float>) &&
                  alignof(Vector2<float>) == alignof(std::complex<float>),
              "complex grids are handed to the FFT as std::complex<float>");

std::complex<float>* asComplex(Vector2Field2<float>& field) {
  return reinterpret_cast<std::complex<float>*>(field.data());
}

// Phases ω·t up to this size are reduced exactly by the two-part π/2 below
// (n · kPiOver2Hi is exact while n < 2²⁰).
constexpr float kFastPhaseLimit = 1.0e6f;

// cos and sin of the float phase x = ω·t for a run of modes, to about one
// ulp of float. x is reduced to r ∈ [−π/4, π/4] in double (Cody–Waite, π/2
// split into 33 + 53 bits), then minimax polynomials in float, then the
// quadrant. Branch-free, so the loop runs four modes per instruction.
void phaseRotations(const float* __restrict omega, int count, float t, float* __restrict cosOut,
                    float* __restrict sinOut) {
  constexpr double kTwoOverPi = 0.63661977236758134308;
  constexpr double kPiOver2Hi = 1.5707963267341256e+00;
  constexpr double kPiOver2Lo = 6.0771005065061922e-11;
  constexpr double kRoundShift = 6755399441055744.0;  // 1.5 · 2⁵²: adding it rounds to an integer
  for (int j = 0; j < count; ++j) {
    const double x = double(omega[j] * t);
    const double n = (x * kTwoOverPi + kRoundShift) - kRoundShift;
    const float r = float((x - n * kPiOver2Hi) - n * kPiOver2Lo);
    const float r2 = r * r;
    const float sinR = r + r * r2 * ((-1.9515295891e-4f * r2 + 8.3321608736e-3f) * r2 - 1.6666654611e-1f);
    const float cosR = (1.0f - 0.5f * r2) +
                       r2 * r2 * ((2.443315711809948e-5f * r2 - 1.388731625493765e-3f) * r2 + 4.166664568298827e-2f);
    const int quadrant = int(n);
    const bool swap = (quadrant & 1) != 0;
    const float sinValue = swap ? cosR : sinR;
    const float cosValue = swap ? sinR : cosR;
    const float sinSign = (quadrant & 2) ? -1.0f : 1.0f;
    const float cosSign = ((quadrant + 1) & 2) ? -1.0f : 1.0f;
    sinOut[j] = sinValue * sinSign;
    cosOut[j] = cosValue * cosSign;
  }
}

// The same for phases too large (or not finite) for the fast reduction.
void phaseRotationsExact(const float* omega, int count, float t, float* cosOut, float* sinOut) {
  for (int j = 0; j < count; ++j) {
    const float x = omega[j] * t;
    cosOut[j] = std::cos(x);
    sinOut[j] = std::sin(x);
  }
}

// Runs work(first, last) over `items` split into `workers` contiguous ranges:
// range 0 on the calling thread, the others on the pool's threads. Without a
// pool whose threads all run, every range runs here, in order; the ranges
// write disjoint cells, so the results are the same.
template <typename Work>
void shareAmongWorkers(WorkerPool* pool, int workers, int items, const Work& work) {
  workers = std::clamp(workers, 1, std::max(1, items));
  if (pool != nullptr && workers > pool->count()) workers = pool->count();
  auto rangeStart = [&](int w) { return int(std::int64_t{items} * w / workers); };
  if (workers == 1 || pool == nullptr || !pool->ready()) {
    for (int w = 0; w < workers; ++w) work(rangeStart(w), rangeStart(w + 1));
    return;
  }
  pool->run(workers, [&](int w) { work(rangeStart(w), rangeStart(w + 1)); });
}

}  // namespace

struct StatisticalOceanSurface_OwnFFT::FrameInput {
  float t;
  float s;
  float lambdaS;  // λ · s; the displacement spectrum is iλs · (K/k) · h̃
  bool displacement;
  bool jacobian;
  bool fastPhase;
};

namespace {

// One row's run of cells [first, last): h̃ = h₀·e^{iωt} + conj(h₀(−K))·e^{−iωt}
// and the spectra made from it. `qxSign` is −1 on the mirrored row M − i,
// whose unit vectors are those of row i with kx negated.
struct RowRun {
  const Vector2<float>* h0;
  const Vector2<float>* h0Mirror;
  const float* unitX;
  const float* unitZ;
  const Vector2<float>* waveVectors;
  const float* waveNumbers;
  Vector2<float>* height;
  Vector2<float>* dispX;
  Vector2<float>* dispZ;
  Vector2<float>* jxx;
  Vector2<float>* jzz;
  Vector2<float>* jxz;
};

template <bool Displacement, bool Jacobian>
void spectraOfRun(const RowRun& row, int first, int last, const float* cosT, const float* sinT, float s,
                  float lambdaS, float qxSign) {
  for (int j = first; j < last; ++j) {
    const float c = cosT[j - first], sn = sinT[j - first];
    const Vector2<float> a = row.h0[j];
    const Vector2<float> m = row.h0Mirror[j];
    const float hr = (a.x * c - a.y * sn) + (m.x * c - m.y * sn);
    const float hi = (a.x * sn + a.y * c) + (-(m.x * sn) - m.y * c);
    row.height[j] = {s * hr, s * hi};
    if constexpr (Displacement) {
      // iλs·q·h̃ = (−λs·Im h̃ · q, λs·Re h̃ · q)
      const float qx = row.unitX[j] * qxSign, qz = row.unitZ[j];
      const float re = -(lambdaS * hi), im = lambdaS * hr;
      row.dispX[j] = {re * qx, im * qx};
      row.dispZ[j] = {re * qz, im * qz};
    }
    if constexpr (Jacobian) {
      // ∂/∂x and ∂/∂z of the displacement multiply its spectrum by i·kx and
      // i·kz: −λs · (kx², kz², kx·kz)/k · h̃.
      const float w = -lambdaS;
      const Vector2<float> K = row.waveVectors[j];
      const float k = row.waveNumbers[j];
      const float qxx = k == 0.0f ? 0.0f : K.x * K.x / k;
      const float qzz = k == 0.0f ? 0.0f : K.y * K.y / k;
      const float qxz = k == 0.0f ? 0.0f : K.x * K.y / k;
      const float wr = w * hr, wi = w * hi;
      row.jxx[j] = {wr * qxx, wi * qxx};
      row.jzz[j] = {wr * qzz, wi * qzz};
      row.jxz[j] = {wr * qxz, wi * qxz};
    }
  }
}

}  // namespace

void StatisticalOceanSurface_OwnFFT::prepareUpdate(const float& t, const float& s) {
  if (!isValid()) return;
  FrameInput in{};
  in.t = t;
  in.s = s;
  in.lambdaS = choppyFactor * s;
  in.displacement = choppy && choppyFactor > 0.0f;
  in.jacobian = choppyTexture && !jxxSpectrum.empty();
  in.fastPhase = std::fabs(t) * largestOmega <= kFastPhaseLimit;
  // Row pairs (i, M − i) for i = 0 … M/2 share their phases.
  shareAmongWorkers(pool.get(), workers, M / 2 + 1, [&](int first, int last) { prepareRows(first, last, in); });
  preparedTerms = (in.displacement ? unsigned(kDisplacement) : 0u) | (in.jacobian ? unsigned(kJacobian) : 0u);
  prepared = true;
}

void StatisticalOceanSurface_OwnFFT::prepareRows(int firstPair, int lastPair, const FrameInput& in) {
  constexpr int kRun = 64;  // modes whose phases are computed together
  float cosT[kRun], sinT[kRun];
  const int width = halfWidth();
  auto runOf = [&](int i) {
    return RowRun{h0.row(i),           h0Mirror.row(i),           unitX.row(std::min(i, M - i)),
                  unitZ.row(std::min(i, M - i)), waveVectors.row(i), waveNumbers.row(i),
                  heightSpectrum.row(i), dispXSpectrum.row(i),     dispZSpectrum.row(i),
                  in.jacobian ? jxxSpectrum.row(i) : nullptr,
                  in.jacobian ? jzzSpectrum.row(i) : nullptr,
                  in.jacobian ? jxzSpectrum.row(i) : nullptr};
  };
  auto spectra = [&](const RowRun& row, int first, int last, float qxSign) {
    if (in.displacement && in.jacobian)
      spectraOfRun<true, true>(row, first, last, cosT, sinT, in.s, in.lambdaS, qxSign);
    else if (in.displacement)
      spectraOfRun<true, false>(row, first, last, cosT, sinT, in.s, in.lambdaS, qxSign);
    else if (in.jacobian)
      spectraOfRun<false, true>(row, first, last, cosT, sinT, in.s, in.lambdaS, qxSign);
    else
      spectraOfRun<false, false>(row, first, last, cosT, sinT, in.s, in.lambdaS, qxSign);
  };
  for (int i = firstPair; i < lastPair; ++i) {
    const int mirror = (M - i) % M;
    const RowRun row = runOf(i);
    const RowRun mirrorRow = runOf(mirror);
    const float* omegaRow = omega.row(i);
    for (int first = 0; first < width; first += kRun) {
      const int last = std::min(width, first + kRun);
      if (in.fastPhase)
        phaseRotations(omegaRow + first, last - first, in.t, cosT, sinT);
      else
        phaseRotationsExact(omegaRow + first, last - first, in.t, cosT, sinT);
      spectra(row, first, last, 1.0f);
      if (mirror != i) spectra(mirrorRow, first, last, -1.0f);
    }
    completeSelfMirroredColumns(i, mirror, in);
  }
}

// Columns 0 and (for even N) N/2 are their own mirror: h̃(−i, j) must be
// conj h̃(i, j) within them. Row i ≤ M/2 is kept and row M − i mirrors it; a
// cell that is its own mirror keeps its real part.
void StatisticalOceanSurface_OwnFFT::completeSelfMirroredColumns(int i, int mirror, const FrameInput& in) {
  Vector2Field2<float>* spectra[] = {&heightSpectrum, &dispXSpectrum, &dispZSpectrum,
                                     &jxxSpectrum,    &jzzSpectrum,   &jxzSpectrum};
  const bool filled[] = {true, in.displacement, in.displacement, in.jacobian, in.jacobian, in.jacobian};
  const int columns[] = {0, N / 2};
  const int columnCount = (N % 2 == 0 && N >= 2) ? 2 : 1;
  for (int f = 0; f < 6; ++f) {
    if (!filled[f]) continue;
    Vector2Field2<float>* field = spectra[f];
    for (int c = 0; c < columnCount; ++c) {
      const int j = columns[c];
      if (mirror == i) {
        (*field)(i, j).y = 0.0f;
      } else {
        const Vector2<float> v = (*field)(i, j);
        (*field)(mirror, j) = {v.x, -v.y};
      }
    }
  }
}

void StatisticalOceanSurface_OwnFFT::update() {
  if (!isValid() || !prepared) return;
  const int width = halfWidth();
  const int block = Cfft::kLineBlock;
  // Lines are cut at multiples of the FFT's block so that the bytes do not
  // depend on the worker count.
  shareAmongWorkers(pool.get(), workers, (width + block - 1) / block, [&](int first, int last) {
    transformColumns(first * block, std::min(width, last * block));
  });
  shareAmongWorkers(pool.get(), workers, (M + block - 1) / block, [&](int first, int last) {
    transformRows(first * block, std::min(M, last * block));
  });
  madeTerms = preparedTerms;
  prepared = false;
}

void StatisticalOceanSurface_OwnFFT::transformColumns(int firstColumn, int lastColumn) {
  fft.inverseRealColumns(M, N, asComplex(heightSpectrum), firstColumn, lastColumn);
  if (preparedTerms & kDisplacement) {
    fft.inverseRealColumns(M, N, asComplex(dispXSpectrum), firstColumn, lastColumn);
    fft.inverseRealColumns(M, N, asComplex(dispZSpectrum), firstColumn, lastColumn);
  }
  if (preparedTerms & kJacobian) {
    fft.inverseRealColumns(M, N, asComplex(jxxSpectrum), firstColumn, lastColumn);
    fft.inverseRealColumns(M, N, asComplex(jzzSpectrum), firstColumn, lastColumn);
    fft.inverseRealColumns(M, N, asComplex(jxzSpectrum), firstColumn, lastColumn);
  }
}

void StatisticalOceanSurface_OwnFFT::transformRows(int firstRow, int lastRow) {
  fft.inverseRealRows(M, N, asComplex(heightSpectrum), heightRe.data(), firstRow, lastRow);
  if (preparedTerms & kDisplacement) {
    fft.inverseRealRows(M, N, asComplex(dispXSpectrum), dispXRe.data(), firstRow, lastRow);
    fft.inverseRealRows(M, N, asComplex(dispZSpectrum), dispZRe.data(), firstRow, lastRow);
  }
  if (preparedTerms & kJacobian) {
    fft.inverseRealRows(M, N, asComplex(jxxSpectrum), jxxRe.data(), firstRow, lastRow);
    fft.inverseRealRows(M, N, asComplex(jzzSpectrum), jzzRe.data(), firstRow, lastRow);
    fft.inverseRealRows(M, N, asComplex(jxzSpectrum), jxzRe.data(), firstRow, lastRow);
  }
}

}  // namespace vantor
