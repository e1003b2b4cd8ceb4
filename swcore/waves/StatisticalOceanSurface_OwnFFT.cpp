#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantor {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadToDeg = 57.295776f;
// Inverse square root of two: h₀ = ξ · sqrt(P) / √2, ξ a pair of unit Gaussians.
constexpr float kInvSqrt2 = 0.70710677f;

// k along one axis for index i of n cells: 0 … n/2 are the positive
// frequencies, the upper indices the negative ones.
float axisWaveNumber(int i, int n, float size) {
  const int frequency = i <= n / 2 ? i : i - n;
  return kTwoPi * float(frequency) / size;
}

// trunc(v) reduced modulo the table size, as the unsigned 32-bit wrap would
// leave it (2³² is a multiple of the table size); values no unsigned can hold
// (NaN, a tile of size 0) land on 0.
std::uint32_t tableSlot(float v) {
  const double whole = std::trunc(double(v));
  if (!(std::fabs(whole) < 1e300)) return 0;
  double slot = std::fmod(whole, double(StatisticalOceanSurface_OwnFFT::kRandTableSize));
  if (slot < 0) slot += StatisticalOceanSurface_OwnFFT::kRandTableSize;
  return std::uint32_t(slot);
}

}  // namespace

StatisticalOceanSurface_OwnFFT::StatisticalOceanSurface_OwnFFT(int M, int N, float windSpeed, float windAngle,
                                                               float amplitude, float oppositeFactor,
                                                               float directionalExponent, float smallWaveLength,
                                                               float sizeX, float sizeZ, float depth, int seed)
    : M(M),
      N(N),
      windSpeed(windSpeed),
      windAngle(windAngle),
      seed(seed),
      sizeX(sizeX),
      sizeZ(sizeZ),
      depth(depth),
      spectrum(windSpeed, windAngle, amplitude, oppositeFactor, directionalExponent, smallWaveLength) {
  build();
}

StatisticalOceanSurface_OwnFFT::~StatisticalOceanSurface_OwnFFT() { fft.free(); }

void StatisticalOceanSurface_OwnFFT::build() {
  if (M < 1 || N < 1 || std::int64_t{M} * N > kMaxCells || !fft.create()) {
    M = 0;
    N = 0;
    return;
  }
  const auto rows = std::uint32_t(M), columns = std::uint32_t(N);
  const auto halfColumns = std::uint32_t(halfWidth());
  waveVectors.create(rows, columns);
  waveNumbers.create(rows, columns);
  h0.create(rows, columns);
  h0Mirror.create(rows, columns);
  heightSpectrum.create(rows, halfColumns);
  dispXSpectrum.create(rows, halfColumns);
  dispZSpectrum.create(rows, halfColumns);
  heightRe.create(rows, columns);
  dispXRe.create(rows, columns);
  dispZRe.create(rows, columns);

  for (int i = 0; i < M; ++i) {
    const float kx = axisWaveNumber(i, M, sizeX);
    for (int j = 0; j < N; ++j) {
      const float kz = axisWaveNumber(j, N, sizeZ);
      waveVectors(i, j) = {kx, kz};
      waveNumbers(i, j) = std::sqrt(kx * kx + kz * kz);
    }
  }

  Array<Tuple2<float, float>> table;
  buildRandLookupTable(table);
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < N; ++j) {
      const Vector2<float> K = waveVectors(i, j);
      const float k = waveNumbers(i, j);
      // The table slot is picked by direction (whole degrees) and wave number
      // (units of 1e-4 rad/m), so a mode keeps its draw when the grid changes.
      Vector2<float> direction{1.0f, 0.0f};
      if (k > 1e-14f) direction = {K.x / k, K.y / k};
      double angle = std::atan2(double(direction.y), double(direction.x));
      if (angle < 0.0) angle += 2.0 * 3.141592653589793;
      const float degrees = float(angle) * kRadToDeg;
      const std::uint32_t slot = (tableSlot(degrees) + tableSlot(k * 10000.0f)) % kRandTableSize;
      const Tuple2<float, float> xi = table[slot];
      const float amplitude = float(std::sqrt(spectrum.spatialValue(K)));
      const float mirrorAmplitude = float(std::sqrt(spectrum.spatialValue({-K.x, -K.y})));
      h0(i, j) = {xi.first * amplitude * kInvSqrt2, xi.second * amplitude * kInvSqrt2};
      h0Mirror(i, j) = {xi.first * mirrorAmplitude * kInvSqrt2, xi.second * mirrorAmplitude * kInvSqrt2};
    }
  }

  const auto quarterRows = std::uint32_t(M / 2 + 1);
  omega.create(quarterRows, halfColumns);
  unitX.create(quarterRows, halfColumns);
  unitZ.create(quarterRows, halfColumns);
  largestOmega = 0.0f;
  for (int i = 0; i <= M / 2; ++i) {
    for (int j = 0; j < halfWidth(); ++j) {
      const Vector2<float> K = waveVectors(i, j);
      const float k = waveNumbers(i, j);
      const float w = std::sqrt(std::tanh(k * depth) * k * PhillipsSpectrum::GRAVITY_FORCE);
      omega(i, j) = w;
      unitX(i, j) = k == 0.0f ? 0.0f : K.x / k;
      unitZ(i, j) = k == 0.0f ? 0.0f : K.y / k;
      // A depth that is no depth (negative, NaN) gives frequencies that are
      // not numbers; the frames then take the exact phase path, which turns
      // them into NaN heights instead of integer quadrants.
      if (!std::isfinite(w)) largestOmega = std::numeric_limits<float>::infinity();
      if (w > largestOmega) largestOmega = w;
    }
  }
}

std::uint32_t StatisticalOceanSurface_OwnFFT::buildRandLookupTable(Array<Tuple2<float, float>>& table) const {
  // Linear congruential generator (Numerical Recipes constants); each draw is
  // the polar method's first Gaussian from the top 24 bits of two steps.
  std::uint32_t state = (std::uint32_t(seed) * 0xA5A573A5u) ^ 0x5A5A5A5Au;
  auto draw = [&state]() {
    constexpr float kTwoPow24Inv = 5.9604645e-8f;
    for (;;) {
      const std::uint32_t a = state * 1664525u + 1013904223u;
      const std::uint32_t b = a * 1664525u + 1013904223u;
      state = b;
      const float u = float(a & 0xFFFFFFu) * kTwoPow24Inv * 2.0f - 1.0f;
      const float v = float(b & 0xFFFFFFu) * kTwoPow24Inv * 2.0f - 1.0f;
      const float r = v * v + u * u;
      if (r < 1.0f && r != 0.0f) return std::sqrt(-2.0f * std::log(r) / r) * u;
    }
  };
  if (table.capacity() < kRandTableSize) {
    table.release();
    table.reserve(kRandTableSize);
  }
  table.resize(kRandTableSize);
  for (std::uint32_t n = 0; n < kRandTableSize; ++n) {
    const float first = draw();
    const float second = draw();
    table[n] = {first, second};
  }
  return kRandTableSize;
}

void StatisticalOceanSurface_OwnFFT::activeChoppynessTexture(bool on) {
  choppyTexture = on;
  // Off, the grids are 0 × 0 and free their memory.
  const std::uint32_t rows = on ? std::uint32_t(M) : 0;
  for (ScalarField2<float>* field : {&jxxRe, &jzzRe, &jxzRe}) field->create(rows, std::uint32_t(N));
  for (Vector2Field2<float>* field : {&jxxSpectrum, &jzzSpectrum, &jxzSpectrum})
    field->create(rows, std::uint32_t(halfWidth()));
  // The grids hold nothing of a frame now.
  madeTerms &= ~unsigned(kJacobian);
  preparedTerms &= ~unsigned(kJacobian);
}

void StatisticalOceanSurface_OwnFFT::setWorkerCount(int count) {
  workers = std::clamp(count, 1, 64);
  if (workers == 1) {
    pool.reset();
    return;
  }
  if (!pool) pool = std::make_unique<WorkerPool>();
  pool->prepare(workers);  // a refusal leaves the work to the calling thread
}

float StatisticalOceanSurface_OwnFFT::angularFreq_Omega(float k) const {
  return std::sqrt(std::tanh(k * depth) * (k * PhillipsSpectrum::GRAVITY_FORCE));
}

unsigned StatisticalOceanSurface_OwnFFT::getInvIdx(const unsigned& n, const unsigned& i) {
  if (n == 0) return 0;
  return (i + (n / 2 - i) * 2) % n;
}

int StatisticalOceanSurface_OwnFFT::reduce(int index, int count) {
  return int(std::llabs(std::int64_t{index}) % count);
}

void StatisticalOceanSurface_OwnFFT::disp_ij(int i, int j, Vector3<float>& d) const {
  if (!isValid()) {
    d = {};
    return;
  }
  const std::size_t c = cell(reduce(i, M), reduce(j, N));
  if (hasDisplacements()) {
    d = {dispXRe.data()[c], heightRe.data()[c], dispZRe.data()[c]};
  } else {
    d = {0.0f, heightRe.data()[c], 0.0f};
  }
}

void StatisticalOceanSurface_OwnFFT::texture_ij(int i, int j, float& v) const {
  if (!isValid() || (madeTerms & kJacobian) == 0 || jxxRe.empty()) {
    v = 0.0f;
    return;
  }
  const std::size_t c = cell(reduce(i, M), reduce(j, N));
  const float a = 1.0f + jxxRe.data()[c];
  const float d = 1.0f + jzzRe.data()[c];
  const float b = jxzRe.data()[c];
  // Smaller eigenvalue of the symmetric Jacobian [[a, b], [b, d]].
  const float smaller = ((a + d) - std::sqrt(4.0f * (b * b) + (a - d) * (a - d))) * 0.5f;
  v = 1.0f - smaller;
}

Tuple2<float, float> StatisticalOceanSurface_OwnFFT::get_choppy_texture_minmax(const float& s) {
  Tuple2<float, float> range{3.4028235e38f, -3.4028235e38f};
  prepareUpdate(0.0f, s);
  update();
  for (int i = 0; i < M; ++i)
    for (int j = 0; j < N; ++j) {
      float v;
      texture_ij(i, j, v);
      range.first = std::min(range.first, v);
      range.second = std::max(range.second, v);
    }
  return range;
}

float StatisticalOceanSurface_OwnFFT::get_height_normalize_factor() {
  prepareUpdate(0.0f, 1.0f);
  update();
  float largest = 1.1754944e-38f;
  const float* heights = heightRe.data();
  for (std::uint32_t c = 0; c < heightRe.size(); ++c) largest = std::max(largest, std::fabs(heights[c]));
  if (!isValid() || largest < 0.00001f) return 100000.0f;
  return 1.0f / largest;
}

Vector2<float> StatisticalOceanSurface_OwnFFT::heightSpectrumAt(int i, int j) const {
  if (!isValid()) return {};
  i = reduce(i, M);
  j = reduce(j, N);
  if (j < halfWidth()) return heightSpectrum(i, j);
  const Vector2<float> mirror = heightSpectrum((M - i) % M, N - j);
  return {mirror.x, -mirror.y};
}

}  // namespace vantor
