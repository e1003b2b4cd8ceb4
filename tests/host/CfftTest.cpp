/*
 * Checks the Cfft engine against a plain double-precision inverse DFT. The complex inverse must
 * equal the definition divided by M·N. The real inverse, fed the columns j ≤ N/2 of a real field's
 * spectrum, must give the field times M·N. Other tests pin down three more things: refused calls
 * leave the arrays untouched, create is needed before any transform and again after free, and
 * splitting the real inverse into column ranges and then row ranges gives the same bytes as one
 * whole call.
 */
#include "swcore/host/Cfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace vantor {
namespace {

// Float transforms of values of order 1 on at most a few hundred points: the
// error grows with log(M·N) ulps of the largest term.
constexpr double kFloatFft = 2e-5;

using Complex = std::complex<double>;

// The definition, in double: x(m, n) = Σ X(i, j) · exp(+2πi (i·m/M + j·n/N)).
std::vector<Complex> directInverse(int M, int N, const std::vector<Complex>& spectrum) {
  std::vector<Complex> out(std::size_t(M) * N);
  // Every output sums all M·N terms, so the reference costs (M·N)² terms in all, 65 536 for the 16
  // × 16 tile.
  for (int m = 0; m < M; ++m)
    for (int n = 0; n < N; ++n) {
      Complex sum = 0;
      for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
          // i and j are turned to double before the products, so i·m/M stays a true fraction; in
          // int arithmetic it would truncate to 0 whenever i·m < M.
          const double phase = 2 * std::numbers::pi * (double(i) * m / M + double(j) * n / N);
          sum += spectrum[std::size_t(i) * N + j] * Complex(std::cos(phase), std::sin(phase));
        }
      out[std::size_t(m) * N + n] = sum;
    }
  return out;
}

std::vector<Complex> randomSpectrum(int M, int N, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<Complex> spectrum(std::size_t(M) * N);
  // Each part is rounded to float before it is stored, so the double reference transforms exactly
  // the values the float engine later receives, and the tolerance only has to cover the engine's
  // own error.
  for (auto& value : spectrum) value = {float(uniform(rng)), float(uniform(rng))};
  return spectrum;
}

struct Size {
  int M, N;
  const char* why;
};

// Sizes of length 1, odd and mixed-radix lengths and non-square shapes, each run by both
// round-trip tests.
const Size kSizes[] = {
    {1, 1, "single cell"},
    {1, 8, "one row"},
    {8, 1, "one column"},
    {4, 8, "powers of two, not square"},
    {3, 5, "odd lengths"},
    {6, 10, "mixed radices"},
    {16, 16, "square tile"},
};

TEST(Cfft, InverseMatchesDefinitionNormalised) {
  Cfft fft;
  ASSERT_TRUE(fft.create());
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.why);
    const auto spectrum = randomSpectrum(size.M, size.N, 7);
    const auto expected = directInverse(size.M, size.N, spectrum);
    std::vector<float> re(spectrum.size()), im(spectrum.size());
    for (std::size_t c = 0; c < spectrum.size(); ++c) {
      re[c] = float(spectrum[c].real());
      im[c] = float(spectrum[c].imag());
    }
    ASSERT_TRUE(fft.inverseFft2d(size.M, size.N, re.data(), im.data()));
    // The complex inverse is normalised, so for 4 × 8 every reference value is scaled by 1/32
    // before comparing.
    const double scale = 1.0 / (double(size.M) * size.N);
    for (std::size_t c = 0; c < spectrum.size(); ++c) {
      EXPECT_NEAR(re[c], expected[c].real() * scale, kFloatFft) << c;
      EXPECT_NEAR(im[c], expected[c].imag() * scale, kFloatFft) << c;
    }
  }
}

TEST(Cfft, RefusesBadArgumentsAndLeavesArrays) {
  Cfft fft;
  // Filled with marked values so the end of the test can show that no refused call wrote into
  // them.
  std::vector<float> re(16, 1.5f), im(16, -2.5f);
  EXPECT_FALSE(fft.inverseFft2d(4, 4, re.data(), im.data())) << "not created";
  ASSERT_TRUE(fft.create());
  EXPECT_FALSE(fft.inverseFft2d(0, 4, re.data(), im.data()));
  EXPECT_FALSE(fft.inverseFft2d(4, -1, re.data(), im.data()));
  EXPECT_FALSE(fft.inverseFft2d(4, 4, nullptr, im.data()));
  EXPECT_FALSE(fft.inverseFft2d(4, 4, re.data(), nullptr));
  // 65 536 · 65 536 = 2³², one past the largest 32-bit count, while re and im hold only 16 values,
  // so the refusal has to come before any access.
  EXPECT_FALSE(fft.inverseFft2d(65536, 65536, re.data(), im.data())) << "M·N beyond 32 bits";
  std::complex<float> half[12];
  float out[16];
  // Column ranges run [begin, end) within the N/2 + 1 stored columns: for N = 4 an end of 4 is one
  // too many, and a begin after the end is refused as well.
  EXPECT_FALSE(fft.inverseRealColumns(4, 4, half, 0, 4)) << "only N/2 + 1 = 3 columns";
  EXPECT_FALSE(fft.inverseRealColumns(4, 4, half, 2, 1));
  // Row ranges are bounded by M = 4 in the same way, and the row step needs an output array.
  EXPECT_FALSE(fft.inverseRealRows(4, 4, half, out, 0, 5));
  EXPECT_FALSE(fft.inverseRealRows(4, 4, half, nullptr, 0, 4));
  for (float v : re) EXPECT_EQ(v, 1.5f);
  for (float v : im) EXPECT_EQ(v, -2.5f);

  // After free the engine reports itself uncreated, and transforms are refused until create
  // succeeds again.
  fft.free();
  EXPECT_FALSE(fft.isCreated());
  EXPECT_FALSE(fft.inverseFft2d(4, 4, re.data(), im.data()));
  EXPECT_TRUE(fft.create()) << "an engine may be created again after free";
  EXPECT_TRUE(fft.inverseFft2d(4, 4, re.data(), im.data()));
}

// A real field's spectrum, cut to its columns j ≤ N/2, comes back as the
// field times M·N (the real inverse is not normalised).
TEST(Cfft, RealInverseOfHermitianHalfGivesTheField) {
  Cfft fft;
  ASSERT_TRUE(fft.create());
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.why);
    // Only columns 0 … N/2 are kept: N = 5 keeps 3, N = 8 keeps 5, N = 1 keeps 1.
    const int M = size.M, N = size.N, halfWidth = N / 2 + 1;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<Complex> field(std::size_t(M) * N);
    for (auto& v : field) v = uniform(rng);
    // Forward transform = conjugate of the inverse of the conjugate.
    std::vector<Complex> conjugated(field.size());
    // conj(directInverse(conj(x))) is the forward sum with exp(−2πi…); the outer conj is applied
    // when the half is copied below.
    for (std::size_t c = 0; c < field.size(); ++c) conjugated[c] = std::conj(field[c]);
    auto spectrum = directInverse(M, N, conjugated);
    std::vector<std::complex<float>> half(std::size_t(M) * halfWidth);
    for (int i = 0; i < M; ++i)
      for (int j = 0; j < halfWidth; ++j) {
        const Complex v = std::conj(spectrum[std::size_t(i) * N + j]);
        half[std::size_t(i) * halfWidth + j] = {float(v.real()), float(v.imag())};
      }
    std::vector<float> out(field.size());
    ASSERT_TRUE(fft.inverseFft2dReal(M, N, half.data(), out.data()));
    // The real inverse is not normalised, so each output is divided by M·N before it is compared
    // with the field.
    const double scale = double(M) * N;
    for (std::size_t c = 0; c < field.size(); ++c) EXPECT_NEAR(out[c] / scale, field[c].real(), kFloatFft) << c;
  }
}

// Workers split the lines at block boundaries; the bytes must not depend on
// how many workers there are.
TEST(Cfft, RealInverseIsIdenticalWhateverTheBlockSplit) {
  constexpr int B = Cfft::kLineBlock;
  // With N = 2B the stored width is B + 1, so the column split below has one full block and a
  // one-column tail, and M = 3B gives three full row blocks.
  constexpr int M = 3 * B, N = 2 * B, halfWidth = N / 2 + 1;
  Cfft fft;
  ASSERT_TRUE(fft.create());
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<std::complex<float>> input(std::size_t(M) * halfWidth);
  for (auto& v : input) v = {uniform(rng), uniform(rng)};

  // Each run gets its own copy of the input because the column step has no output array and writes
  // its result into the array it is given, which the row step then reads.
  auto whole = input;
  std::vector<float> expected(std::size_t(M) * N);
  ASSERT_TRUE(fft.inverseFft2dReal(M, N, whole.data(), expected.data()));

  auto split = input;
  std::vector<float> out(expected.size());
  const int columnCuts[] = {0, B, halfWidth};
  // The column ranges [0, B) and [B, B + 1) cover every stored column, and all of them run before
  // the first row range.
  for (int k = 0; k + 1 < 3; ++k)
    ASSERT_TRUE(fft.inverseRealColumns(M, N, split.data(), columnCuts[k], columnCuts[k + 1]));
  const int rowCuts[] = {0, B, 2 * B, M};
  for (int k = 0; k + 1 < 4; ++k) ASSERT_TRUE(fft.inverseRealRows(M, N, split.data(), out.data(), rowCuts[k], rowCuts[k + 1]));
  // memcmp demands bit-identical floats rather than closeness, so a different split may not change
  // even the rounding.
  EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)));
}

}  // namespace
}  // namespace vantor
