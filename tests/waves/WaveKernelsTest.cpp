#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "swcore/waves/WaveKernels.h"

using vantor::GerstnerTrain;
using vantor::SpectrumTerm;
using vantor::Vector3;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Heights from the folded spectrum terms against CalculaH of the rotated
// point. Both are exact in real arithmetic; their phases differ by a few
// roundings of the largest partial sums, bounded by 32 ulps of
// k·|P| + ω·|t| + π, and a height moves by at most 2e·A per radian of phase
// (the steepest profile, e^q·A·q, has slope e^q·(1 + q)·A ≤ 2e·A).
constexpr double kPhaseRewriteUlps = 32.0;

template <int Tipo>
double foldedHeight(const Espectro& s, float c, float sn, bool custom, const Vector3<double>& p, double t) {
  std::vector<SpectrumTerm> terms(s.trainCount());
  vantor::makeSpectrumTerms(s, c, sn, custom, t, 0, s.trainCount(), terms.data());
  return custom ? vantor::accumulateSpectrum<Tipo, true>(terms.data(), s.trainCount(), p.x, p.y, p.z, 0.0)
                : vantor::accumulateSpectrum<Tipo, false>(terms.data(), s.trainCount(), p.x, p.y, p.z, 0.0);
}

double foldedHeight(int tipo, const Espectro& s, float c, float sn, bool custom, const Vector3<double>& p, double t) {
  switch (tipo) {
    case 1: return foldedHeight<1>(s, c, sn, custom, p, t);
    case 2: return foldedHeight<2>(s, c, sn, custom, p, t);
    default: return foldedHeight<3>(s, c, sn, custom, p, t);
  }
}

}  // namespace

TEST(SpectrumTerms, MatchTheProjectedDistanceFormula) {
  Espectro s(10, 0.01f, 1.0f);
  const float angles[] = {0.0f, 37.0f, -120.0f, 359.0f};
  const Vector3<double> points[] = {{0, 0, 0}, {1.5, 0.2, -2.25}, {-48.0, -0.3, 31.0}, {0.001, 0.0, -0.002}};
  for (int tipo = 1; tipo <= 3; ++tipo) {
    s.setTipo(tipo);
    for (bool custom : {false, true})
      for (float angle : angles) {
        const float radians = angle * 0.017453292f;
        const float c = std::cos(radians), sn = std::sin(radians);
        for (const Vector3<double>& p : points)
          for (double t : {0.0, 0.4, 250.0}) {
            const Vector3<double> rotated{c * p.x - sn * p.z, p.y, sn * p.x + c * p.z};
            const double reference = s.CalculaH(custom, rotated, t);
            double tolerance = 0.0;
            for (int i = 0; i < s.trainCount(); ++i) {
              const double phaseScale = s.getWaveNumbers()[i] * std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) +
                                        s.getOmegas()[i] * t + 3.2;
              tolerance += 2.0 * M_E * s.getAmplitudes()[i] * kPhaseRewriteUlps * DBL_EPSILON * phaseScale;
            }
            EXPECT_NEAR(foldedHeight(tipo, s, c, sn, custom, p, t), reference, tolerance)
                << "tipo " << tipo << " custom " << custom << " angle " << angle << " t " << t;
          }
      }
  }
}

TEST(SpectrumTerms, ChunkedTrainsSumLikeOnePass) {
  // A long spectrum evaluated in chunks gives the very same bits as one pass.
  Espectro s(37, 0.05f, 1.5f);
  const Vector3<double> p{4.2, 0.0, -1.7};
  std::vector<SpectrumTerm> terms(37);
  vantor::makeSpectrumTerms(s, 1.0f, 0.0f, false, 2.0, 0, 37, terms.data());
  const double whole = vantor::accumulateSpectrum<1, false>(terms.data(), 37, p.x, p.y, p.z, 0.0);
  double chunked = 0.0;
  for (int first = 0; first < 37; first += 8) {
    const int count = std::min(8, 37 - first);
    std::vector<SpectrumTerm> chunk(count);
    vantor::makeSpectrumTerms(s, 1.0f, 0.0f, false, 2.0, first, count, chunk.data());
    chunked = vantor::accumulateSpectrum<1, false>(chunk.data(), count, p.x, p.y, p.z, chunked);
  }
  EXPECT_EQ(chunked, whole);
}

TEST(GerstnerKernel, VertexMovesOnACircleOfRadiusAmplitude) {
  // A 3 m wave of 0.4 m amplitude travelling at 25°: over one period the
  // displacement stays at distance A from the rest point, in the vertical
  // plane along the direction of travel, and averages to zero.
  const float amplitude = 0.4f, wavelength = 3.0f, speed = 1.7f;
  const double period = double{wavelength} / double{speed};
  const Vector3<double> rest{2.3, 0.0, -0.8};
  constexpr int kSamples = 64;
  Vector3<double> mean;
  for (int i = 0; i < kSamples; ++i) {
    const double t = period * i / kSamples;
    const GerstnerTrain train = vantor::makeGerstnerTrain(25.0f, amplitude, wavelength, speed, t);
    const Vector3<double> d = vantor::gerstnerDisplacement(train, rest);
    EXPECT_NEAR(d.length(), amplitude, 1e-12);
    // Horizontal motion only along the direction of travel.
    EXPECT_NEAR(d.x * train.direction.z - d.z * train.direction.x, 0.0, 1e-12);
    mean += d / double{kSamples};
  }
  EXPECT_NEAR(mean.length(), 0.0, 1e-12);
}

TEST(GerstnerKernel, CrestsAdvanceAtSpeed) {
  const float direction = 140.0f, amplitude = 0.2f, wavelength = 4.5f, speed = 2.5f;
  const Vector3<double> rest{-1.0, 0.0, 3.0};
  for (double dt : {0.05, 0.9, 12.0}) {
    const GerstnerTrain before = vantor::makeGerstnerTrain(direction, amplitude, wavelength, speed, 1.0);
    const GerstnerTrain after = vantor::makeGerstnerTrain(direction, amplitude, wavelength, speed, 1.0 + dt);
    const Vector3<double> moved = rest + before.direction * (speed * dt);
    const Vector3<double> a = vantor::gerstnerDisplacement(before, rest);
    const Vector3<double> b = vantor::gerstnerDisplacement(after, moved);
    // Phases up to k·speed·dt ≈ 42 rad: a few ulps of that.
    EXPECT_NEAR(b.x, a.x, 1e-13);
    EXPECT_NEAR(b.y, a.y, 1e-13);
    EXPECT_NEAR(b.z, a.z, 1e-13);
  }
}

TEST(GerstnerKernel, DirectionsAndTheOrigin) {
  struct Case {
    float direction;
    double tolerance;
    const char* why;
  } cases[] = {
      {0.0f, 0.0, "along +x: no z motion"},
      {90.0f, 1e-7, "along +z: x motion only from the float rounding of cos 90°"},
  };
  for (const Case& c : cases) {
    const GerstnerTrain train = vantor::makeGerstnerTrain(c.direction, 0.3f, 2.0f, 1.0f, 0.37);
    const Vector3<double> d = vantor::gerstnerDisplacement(train, {0.6, 0.0, 0.2});
    if (c.direction == 0.0f) {
      EXPECT_EQ(d.z, 0.0) << c.why;
    } else {
      EXPECT_NEAR(d.x, 0.0, c.tolerance) << c.why;
    }
  }
  // At time 0 the rest origin is lifted by exactly A and not moved sideways.
  const Vector3<double> d = vantor::gerstnerDisplacement(vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, 0.0), {});
  EXPECT_EQ(d.y, double{0.1f});
  EXPECT_EQ(std::fabs(d.x), 0.0);
  EXPECT_EQ(std::fabs(d.z), 0.0);
}

TEST(GerstnerKernel, ZeroWavelengthIsFlat) {
  for (float wavelength : {0.0f, -0.0f, NAN}) {
    const GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, wavelength, 1.0f, 2.0);
    EXPECT_TRUE(train.flat);
    const Vector3<double> d = vantor::gerstnerDisplacement(train, {1.0, 0.0, 1.0});
    EXPECT_EQ(d, Vector3<double>());
  }
}

// The blocks' sine and cosine against the C library over every range the
// kinds' phases meet: the reduced interval, ordinary phases, phases near
// multiples of π/2 (where the reduction cancels), up to the fast limit and
// past it (where the C library takes over, exactly), and non-finite values.
TEST(SinCosBlock, MatchesTheCLibraryWithinTolerance) {
  std::vector<double> x;
  for (int i = -2000; i <= 2000; ++i) x.push_back(i * (0.7853981633974483 / 2000.0));  // [−π/4, π/4]
  for (int i = -5000; i <= 5000; ++i) x.push_back(i * 0.0371);                           // ±185 rad
  // Log-spaced magnitudes from 1e-300 to past the limit, both signs.
  for (double m = 1e-300; m < 3.0 * vantor::kFastPhaseLimit; m *= 1.0137) {
    x.push_back(m);
    x.push_back(-m);
  }
  // Next to multiples of π/2 (n up to 6·10⁵), a few ulps either way.
  for (double n : {1.0, 2.0, 3.0, 7.0, 355.0, 1000.0, 65536.0, 400000.0, 636619.0}) {
    double v = n * 1.5707963267948966;
    for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0);
    for (int k = 0; k < 9; ++k, v = std::nextafter(v, 1e300)) {
      x.push_back(v);
      x.push_back(-v);
    }
  }
  const double limit = vantor::kFastPhaseLimit;
  for (double v : {0.0, -0.0, limit, -limit, std::nextafter(limit, 1e300), 1e300, -1e300}) x.push_back(v);

  std::vector<double> s(x.size()), c(x.size()), cOnly(x.size());
  vantor::sinCosBlock(x.data(), int(x.size()), s.data(), c.data());
  vantor::cosBlock(x.data(), int(x.size()), cOnly.data());
  double worstSin = 0.0, worstCos = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(c[i], cOnly[i]) << x[i];
    const double ds = std::fabs(s[i] - std::sin(x[i]));
    const double dc = std::fabs(c[i] - std::cos(x[i]));
    worstSin = std::max(worstSin, ds);
    worstCos = std::max(worstCos, dc);
    EXPECT_LE(ds, vantor::kSinCosTolerance) << x[i];
    EXPECT_LE(dc, vantor::kSinCosTolerance) << x[i];
    if (std::fabs(x[i]) > limit) {
      EXPECT_EQ(s[i], std::sin(x[i])) << x[i];
      EXPECT_EQ(c[i], std::cos(x[i])) << x[i];
    }
  }
  std::printf("worst differences from the C library over %zu phases: sin %.3g, cos %.3g\n", x.size(), worstSin,
              worstCos);

  const double odd[] = {std::nan(""), INFINITY, -INFINITY};
  double so[3], co[3];
  vantor::sinCosBlock(odd, 3, so, co);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isnan(so[i])) << i;
    EXPECT_TRUE(std::isnan(co[i])) << i;
  }
}

// Each value depends on its own phase only: a block split anywhere gives the same bits.
TEST(SinCosBlock, SameBitsWhateverTheBlocking) {
  std::vector<double> x;
  for (int i = 0; i < 257; ++i) x.push_back(-300.0 + 2.3456 * i);
  x[17] = 2.0e6;  // one phase past the limit in the middle of a block
  std::vector<double> s(x.size()), c(x.size());
  vantor::sinCosBlock(x.data(), int(x.size()), s.data(), c.data());
  for (int block : {1, 3, 8}) {
    for (std::size_t first = 0; first < x.size(); first += std::size_t(block)) {
      const int n = int(std::min<std::size_t>(std::size_t(block), x.size() - first));
      double bs[8], bc[8];
      vantor::sinCosBlock(&x[first], n, bs, bc);
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(bs[j], s[first + std::size_t(j)]);
        EXPECT_EQ(bc[j], c[first + std::size_t(j)]);
      }
    }
  }
}

// The vertex-block form gives each vertex the bits of the one-vertex form,
// for every profile, both mesh kinds, blocks of any length, partial sums
// carried in, and phases past the polynomial's range or not finite.
TEST(SpectrumTerms, VertexBlocksGiveTheBitsOfOneVertexAtATime) {
  Espectro s(23, 0.02f, 2.0f);
  std::vector<Vector3<double>> points;
  for (int i = 0; i < 150; ++i)
    points.push_back({-31.0 + 0.437 * i, 0.05 * (i % 7) - 0.1, 17.0 - 0.291 * i});
  points.push_back({4.0e7, 0.0, -3.0e7});  // phases beyond the fast range
  points.push_back({std::nan(""), 0.0, 1.0});
  points.push_back({INFINITY, 0.0, 1.0});
  const int n = static_cast<int>(points.size());
  std::vector<double> x(n), y(n), z(n), carried(n);
  for (int i = 0; i < n; ++i) {
    x[i] = points[i].x, y[i] = points[i].y, z[i] = points[i].z;
    carried[i] = 0.01 * i - 0.7;
  }
  for (int tipo = 1; tipo <= 3; ++tipo)
    for (bool custom : {false, true})
      for (int block : {1, 7, vantor::kSpectrumVertexBlock}) {
        s.setTipo(tipo);
        std::vector<SpectrumTerm> terms(23);
        vantor::makeSpectrumTerms(s, 0.8f, 0.6f, custom, 3.7, 0, 23, terms.data());
        std::vector<double> blocked = carried;
        for (int first = 0; first < n; first += block) {
          const int m = std::min(block, n - first);
          auto run = [&](auto tipoTag, auto customTag) {
            vantor::accumulateSpectrumBlock<decltype(tipoTag)::value, decltype(customTag)::value>(
                terms.data(), 23, &x[first], &y[first], &z[first], &blocked[first], m);
          };
          using T1 = std::integral_constant<int, 1>;
          using T2 = std::integral_constant<int, 2>;
          using T3 = std::integral_constant<int, 3>;
          using Yes = std::true_type;
          using No = std::false_type;
          if (tipo == 1) custom ? run(T1{}, Yes{}) : run(T1{}, No{});
          if (tipo == 2) custom ? run(T2{}, Yes{}) : run(T2{}, No{});
          if (tipo == 3) custom ? run(T3{}, Yes{}) : run(T3{}, No{});
        }
        int differing = 0;
        for (int i = 0; i < n; ++i) {
          double one = 0.0;
          switch (tipo * 2 + (custom ? 1 : 0)) {
            case 2: one = vantor::accumulateSpectrum<1, false>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
            case 3: one = vantor::accumulateSpectrum<1, true>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
            case 4: one = vantor::accumulateSpectrum<2, false>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
            case 5: one = vantor::accumulateSpectrum<2, true>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
            case 6: one = vantor::accumulateSpectrum<3, false>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
            default: one = vantor::accumulateSpectrum<3, true>(terms.data(), 23, x[i], y[i], z[i], carried[i]); break;
          }
          if (std::memcmp(&one, &blocked[i], sizeof one) != 0) ++differing;
        }
        EXPECT_EQ(differing, 0) << "tipo " << tipo << " custom " << custom << " block " << block;
      }
}
