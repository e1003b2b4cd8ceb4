/*
 * Tests Espectro, which holds N wave trains drawn over a frequency band and sums them into a
 * surface height. Construction fills each train's frequency, deep-water wave number, spectral
 * amplitude and random phase, direction and elevation. Some setters redraw the trains while others
 * only store. CalculaH sums the trains in a grid form or a custom-mesh form under one of three
 * profiles. The expected values are recomputed in double, with tolerances sized to the float
 * storage. The record tests round-trip the trains through raw and typed streams, and check that
 * bad versions and damaged records leave the object untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/DameRandom.h"
#include "swcore/waves/Espectro.h"

using vantor::Vector3;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kGravity = 9.812865;
// Train parameters are stored as float: about 6e-8 relative per rounding,
// a handful of roundings per value.
constexpr double kFloatRelative = 1e-6;

// Copies the first n floats, so values can still be compared after the object redraws or frees
// them. n must not exceed the trains held.
std::vector<float> copyOf(const float* values, int n) { return std::vector<float>(values, values + n); }

// Spectral law of the fill: A = YScale · sqrt(75 · e^(−5/w²) / w⁵), w = 2π·((i+1)/N)².
double expectedAmplitude(double yScale, int i, int n) {
  const double ratio = double(i + 1) / n;
  const double w = ratio * ratio * kTwoPi;
  return yScale * std::sqrt(75.0 * std::exp(-5.0 / (w * w)) / std::pow(w, 5));
}

}  // namespace

TEST(Espectro, DefaultSpectrumFillsTenTrainsOverTheBand) {
  Espectro s(10, 0.01f, 1.0f);
  EXPECT_EQ(s.getN(), 10);
  EXPECT_EQ(s.getTipo(), 1);
  EXPECT_EQ(s.getFmi(), 0.01f);
  EXPECT_EQ(s.getFma(), 1.0f);
  EXPECT_EQ(s.getYScale(), 0.2f);
  EXPECT_EQ(s.getAngle(), 0.0f);
  EXPECT_STREQ(s.getName(), "Wave spectrum");
  ASSERT_EQ(s.trainCount(), 10);

  for (int i = 0; i < 10; ++i) {
    // Frequencies are spread evenly from Fmi to Fma by i/(N − 1): i = 0 gives 0.01 Hz and i = 9
    // gives 1.0 Hz.
    const double f = 0.01 + (1.0 - 0.01) * i / 9.0;
    const double omega = s.getOmegas()[i];
    EXPECT_NEAR(omega, kTwoPi * f, kTwoPi * f * kFloatRelative) << i;
    // Deep-water dispersion: phase speed ω/k equals g/ω.
    EXPECT_NEAR(omega / s.getWaveNumbers()[i], kGravity / omega, kGravity / omega * kFloatRelative) << i;
    // 1/w² is formed in float and then exponentiated: its rounding grows by 5/w².
    const double ratio = (i + 1) / 10.0, w = ratio * ratio * kTwoPi;
    const double a = expectedAmplitude(0.2, i, 10);
    EXPECT_NEAR(s.getAmplitudes()[i], a, a * kFloatRelative * (1.0 + 5.0 / (w * w))) << i;
    // Phases, directions and elevations must each lie within ±π, as rounded to float.
    for (const float* angles : {s.getPhases(), s.getDirections(), s.getElevations()}) {
      EXPECT_GE(angles[i], -3.1415927f);
      EXPECT_LE(angles[i], 3.1415927f);
    }
  }
}

// With one train the frequency sits at Fmi, so the 3.0 passed as Fma plays no part. The amplitude
// uses ratio 1, hence w = 2π.
TEST(Espectro, SingleTrainSitsAtTheLowestFrequency) {
  Espectro s(1, 0.25f, 3.0f);
  ASSERT_EQ(s.trainCount(), 1);
  EXPECT_NEAR(s.getOmegas()[0], kTwoPi * 0.25, kTwoPi * 0.25 * kFloatRelative);
  const double a = 0.2 * std::sqrt(75.0 * std::exp(-5.0 / (kTwoPi * kTwoPi)) / std::pow(kTwoPi, 5));
  EXPECT_NEAR(s.getAmplitudes()[0], a, a * kFloatRelative);
}

// A change of phases stands as the sign that the trains were redrawn. After setYScale, train 4
// must match the spectral law at the new scale 0.4.
TEST(Espectro, SettersOfTheBandRedrawTheTrains) {
  Espectro s(10, 0.01f, 1.0f);
  const std::vector<float> phases = copyOf(s.getPhases(), 10);
  s.setTipo(3);
  s.setAngle(45.0f);
  EXPECT_EQ(copyOf(s.getPhases(), 10), phases) << "Tipo and Angle only store";
  s.setYScale(0.4f);
  EXPECT_NE(copyOf(s.getPhases(), 10), phases);
  EXPECT_NEAR(s.getAmplitudes()[4], expectedAmplitude(0.4, 4, 10), expectedAmplitude(0.4, 4, 10) * kFloatRelative);
  ASSERT_TRUE(s.setN(3));
  EXPECT_EQ(s.trainCount(), 3);
}

// A refused setN must leave both the count and the drawn amplitudes as they were.
TEST(Espectro, ImpossibleTrainCountsAreRefused) {
  Espectro s(10, 0.01f, 1.0f);
  const std::vector<float> amplitudes = copyOf(s.getAmplitudes(), 10);
  EXPECT_FALSE(s.setN(-1));
  EXPECT_FALSE(s.setN(Espectro::kMaxTrains + 1));
  EXPECT_EQ(s.getN(), 10);
  EXPECT_EQ(copyOf(s.getAmplitudes(), 10), amplitudes);

  // A count written through refN is never trusted beyond the allocated trains.
  s.refN() = 1000;
  EXPECT_EQ(s.trainCount(), 10);
  s.refN() = -5;
  EXPECT_EQ(s.trainCount(), 0);
  EXPECT_EQ(s.CalculaH(false, {1.0, 0.0, 2.0}, 1.0), 0.0);
  // With the count at −5, reset leaves the amplitude array null.
  s.reset();  // a negative count allocates nothing
  EXPECT_EQ(s.getAmplitudes(), nullptr);
}

// Reseeding with the same value before each construction must reproduce all three random arrays
// exactly.
TEST(Espectro, SeededDrawsReproduceTheSpectrum) {
  vantor::SeedDameRandom(31337);
  Espectro a(10, 0.01f, 1.0f);
  vantor::SeedDameRandom(31337);
  Espectro b(10, 0.01f, 1.0f);
  EXPECT_EQ(copyOf(a.getPhases(), 10), copyOf(b.getPhases(), 10));
  EXPECT_EQ(copyOf(a.getDirections(), 10), copyOf(b.getDirections(), 10));
  EXPECT_EQ(copyOf(a.getElevations(), 10), copyOf(b.getElevations(), 10));
}

// An empty spectrum holds no arrays, and both the grid and the custom forms return height 0.
TEST(Espectro, EmptySpectrumIsFlat) {
  Espectro s(0, 0.01f, 1.0f);
  EXPECT_EQ(s.trainCount(), 0);
  EXPECT_EQ(s.getAmplitudes(), nullptr);
  EXPECT_EQ(s.CalculaH(false, {3.0, 0.0, -2.0}, 5.0), 0.0);
  EXPECT_EQ(s.CalculaH(true, {3.0, 1.0, -2.0}, 5.0), 0.0);
}

TEST(Espectro, ProfilesAtTheOrigin) {
  // At x = z = 0 on the grid every train has d = 0 (atan2(0, 0) = 0, radius
  // 0), so at t = 0 each train sees q = cos φ.
  Espectro s(10, 0.01f, 1.0f);
  // Each profile's expected height is summed in double from the same amplitudes and phases. The
  // point's y of 0.7 plays no part in these sums, so the grid form must ignore height.
  double tipo1 = 0.0, tipo2 = 0.0, tipo3 = 0.0;
  for (int i = 0; i < 10; ++i) {
    const double a = s.getAmplitudes()[i];
    const double q = std::cos(double{s.getPhases()[i]});
    tipo1 -= a * q;
    tipo2 += std::exp(q) * a * q;
    tipo3 -= a * std::fabs(q);
  }
  struct Case {
    int tipo;
    double expected;
    const char* why;
  } cases[] = {
      {1, tipo1, "cosine trains: −Σ A cos φ"},
      {2, tipo2, "peaked trains: Σ e^q·A·q"},
      {3, tipo3, "cusped trains: −Σ A |q|"},
      {0, 0.0, "no such profile: nothing"},
      {4, 0.0, "no such profile: nothing"},
  };
  for (const Case& c : cases) {
    s.setTipo(c.tipo);
    EXPECT_NEAR(s.CalculaH(false, {0.0, 0.7, 0.0}, 0.0), c.expected, 1e-12) << c.why;
  }
}

// Samples x from −20 to 20 in steps of 1.3 along the line z = 0.5x − 3, with t from 0 to 30 in
// steps of 2.9. The cusped profile must never give a height above 0.
TEST(Espectro, CuspedProfileNeverLifts) {
  Espectro s(10, 0.01f, 1.0f);
  s.setTipo(3);
  for (double x = -20.0; x <= 20.0; x += 1.3)
    for (double t = 0.0; t < 30.0; t += 2.9) EXPECT_LE(s.CalculaH(false, {x, 0.0, 0.5 * x - 3.0}, t), 0.0);
}

TEST(Espectro, HeightIsTheSumOfPlaneWaves) {
  // Each train on the grid is a plane wave −A·cos(k·(n·p) − ω·t + φ) whose
  // direction n = (−sin θ, cos θ) in the (x, z) plane is perpendicular to the
  // angle θ; on a custom mesh n = (cos θ cos ψ, sin θ cos ψ, sin ψ) over (x, y, z).
  // The grid form differs from the plane-wave form by double roundings of
  // phases below 100 rad; the custom mesh forms its direction cosines in
  // float (6e-8 relative), which moves phases k·|p| ≤ 100 by up to 1e-5 rad.
  constexpr double kDoubleRoundings = 1e-12;
  // Three points at three times each; the grid and custom expectations are summed separately for
  // every pair.
  constexpr double kFloatCosines = 1e-5;
  Espectro s(10, 0.05f, 0.8f);
  const Vector3<double> points[] = {{3.0, 0.2, -4.0}, {-12.5, -0.1, 7.25}, {0.01, 0.0, 33.0}};
  for (const Vector3<double>& p : points) {
    for (double t : {0.0, 1.5, 40.0}) {
      double grid = 0.0, custom = 0.0;
      for (int i = 0; i < 10; ++i) {
        const double theta = s.getDirections()[i], psi = s.getElevations()[i];
        const double k = s.getWaveNumbers()[i], omega = s.getOmegas()[i], phi = s.getPhases()[i];
        const double a = s.getAmplitudes()[i];
        grid -= a * std::cos(k * (-std::sin(theta) * p.x + std::cos(theta) * p.z) - omega * t + phi);
        const double along = std::cos(theta) * std::cos(psi) * p.x + std::sin(theta) * std::cos(psi) * p.y +
                             std::sin(psi) * p.z;
        custom -= a * std::cos(k * along - omega * t + phi);
      }
      EXPECT_NEAR(s.CalculaH(false, p, t), grid, kDoubleRoundings);
      EXPECT_NEAR(s.CalculaH(true, p, t), custom, kFloatCosines);
    }
  }
}

// With Fmi = Fma = 0.5 Hz, ω = π. Moving a point along the crest direction by c·dt while advancing
// time by dt must leave the height unchanged. The wavelength 2πg/ω² then comes to about 6.25 m.
TEST(Espectro, SingleTrainCrestsTravelAtTheDeepWaterPhaseSpeed) {
  Espectro s(1, 0.5f, 0.5f);
  const double omega = s.getOmegas()[0], k = s.getWaveNumbers()[0], theta = s.getDirections()[0];
  const double c = omega / k;
  EXPECT_NEAR(c, std::sqrt(kGravity / k), c * kFloatRelative) << "deep water: c = sqrt(g/k)";
  const double nx = -std::sin(theta), nz = std::cos(theta);
  for (double dt : {0.1, 1.0, 7.5}) {
    const Vector3<double> p{1.25, 0.0, -2.5};
    const Vector3<double> moved{p.x + nx * c * dt, 0.0, p.z + nz * c * dt};
    EXPECT_NEAR(s.CalculaH(false, moved, 3.0 + dt), s.CalculaH(false, p, 3.0), 1e-9) << dt;
  }
  const double wavelength = kTwoPi * kGravity / (omega * omega);
  EXPECT_NEAR(2.0 * kPi / k, wavelength, wavelength * kFloatRelative) << "wavelength 2πg/ω²";
}

// --- Stream record ------------------------------------------------------------

namespace {

// Captures the name, count, profile, band, scale and all six arrays in a fixed order. The
// defaulted == therefore demands exactly the same value for each. The angle is not captured.
struct Snapshot {
  std::string name;
  int n, tipo;
  float fmi, fma, yScale;
  std::vector<float> arrays;
  bool operator==(const Snapshot&) const = default;
};

// Copies only the first trainCount entries of each array.
Snapshot snapshot(const Espectro& s) {
  Snapshot shot{s.getName(), s.getN(), s.getTipo(), s.getFmi(), s.getFma(), s.getYScale(), {}};
  for (const float* a : {s.getAmplitudes(), s.getOmegas(), s.getPhases(), s.getDirections(), s.getElevations(),
                         s.getWaveNumbers()})
    for (int i = 0; i < s.trainCount(); ++i) shot.arrays.push_back(a[i]);
  return shot;
}

// Writes the spectrum through a raw stream into a scratch file and returns the file's bytes; a
// failed write is flagged as a test failure.
std::vector<unsigned char> recordOf(const Espectro& s) {
  swtest::ScratchFile file;
  vantor::FileStreamRaw stream(file.get());
  EXPECT_TRUE(s.writeTo(stream));
  return file.bytes();
}

}  // namespace

// For 12 trains the record comes to 4 + 256 + 12 + 288 + 8 = 568 bytes. The version 1 is stored
// low byte first.
TEST(EspectroRecord, RoundTripRestoresEveryTrainBitForBit) {
  Espectro saved(12, 0.1f, 2.0f);
  saved.setTipo(2);
  const std::vector<unsigned char> bytes = recordOf(saved);
  // version, name, N, Fmi, Fma, six arrays of N floats, YScale, Tipo
  ASSERT_EQ(bytes.size(), 4u + 256u + 4u + 4u + 4u + 6u * 12u * 4u + 4u + 4u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);

  // The target starts with other draws and another size, so equal snapshots show that readFrom
  // replaces everything.
  Espectro loaded(3, 0.5f, 0.6f);  // other draws, other size
  swtest::ScratchFile file(bytes);
  vantor::FileStreamRaw stream(file.get());
  ASSERT_TRUE(loaded.readFrom(stream));
  EXPECT_EQ(snapshot(loaded), snapshot(saved));

  // The typed stream carries the same record.
  swtest::ScratchFile typedFile;
  vantor::FileStreamEndian typedOut(typedFile.get());
  ASSERT_TRUE(saved.writeRecordT(typedOut));
  typedFile.rewind();
  vantor::FileStreamEndian typedIn(typedFile.get());
  Espectro typedLoaded(1, 0.5f, 0.5f);
  // The typed path reads into a separate Record, which adopt then moves into the spectrum.
  Espectro::Record record;
  ASSERT_EQ(Espectro::readRecordT(typedIn, record), Espectro::RecordStatus::Read);
  typedLoaded.adopt(std::move(record));
  EXPECT_EQ(snapshot(typedLoaded), snapshot(saved));
}

// With the version byte set to 2, readFrom prints a notice, consumes only the 4 version bytes,
// leaves the stream good and keeps the target as it was.
TEST(EspectroRecord, UnknownVersionIsSkippedAfterItsVersion) {
  std::vector<unsigned char> bytes = recordOf(Espectro(4, 0.1f, 1.0f));
  bytes[0] = 2;
  Espectro target(10, 0.01f, 1.0f);
  const Snapshot before = snapshot(target);
  swtest::ScratchFile file(bytes);
  vantor::FileStreamRaw stream(file.get());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(target.readFrom(stream));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorry obsolete version. Cannot load\n");
  EXPECT_EQ(std::ftell(file.get()), 4) << "only the version is consumed";
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(snapshot(target), before);
}

TEST(EspectroRecord, DamagedRecordsAreRefusedAndChangeNothing) {
  const std::vector<unsigned char> valid = recordOf(Espectro(5, 0.1f, 1.0f));
  // The count N sits right after the 4-byte version and the 256-byte name. withCount overwrites it
  // in host byte order.
  constexpr std::size_t kCountOffset = 4 + 256;
  const auto withCount = [&](std::int32_t n) {
    std::vector<unsigned char> bytes = valid;
    std::memcpy(bytes.data() + kCountOffset, &n, 4);
    return bytes;
  };
  // The cuts fall inside successive fields: 2 bytes into the version, 100 into the name, 274
  // inside Fma, 322 inside the first array, and two bytes short of the end inside Tipo.
  const auto cutAt = [&](std::size_t size) { return std::vector<unsigned char>(valid.begin(), valid.begin() + size); };
  struct Case {
    std::vector<unsigned char> bytes;
    const char* why;
  } cases[] = {
      {withCount(-1), "negative train count"},
      {withCount(Espectro::kMaxTrains + 1), "more trains than any spectrum has"},
      {withCount(0x7FFFFFFF), "a count that would allocate without bound"},
      {withCount(6), "one train more than the record holds: runs off the end"},
      {cutAt(2), "ends inside the version"},
      {cutAt(100), "ends inside the name"},
      {cutAt(kCountOffset + 14), "ends inside the band"},
      {cutAt(kCountOffset + 12 + 50), "ends inside the arrays"},
      {cutAt(valid.size() - 2), "ends inside Tipo"},
  };
  // Every damaged record must make readFrom fail, mark the stream failed and leave the target
  // exactly as it was.
  for (const Case& c : cases) {
    Espectro target(10, 0.01f, 1.0f);
    const Snapshot before = snapshot(target);
    swtest::ScratchFile file(c.bytes);
    vantor::FileStreamRaw stream(file.get());
    EXPECT_FALSE(target.readFrom(stream)) << c.why;
    EXPECT_TRUE(stream.failed()) << c.why;
    EXPECT_EQ(snapshot(target), before) << c.why;
  }
}
