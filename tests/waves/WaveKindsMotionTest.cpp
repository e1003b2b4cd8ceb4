// The closed-form wave kinds moving a surface: their per-vertex records
// against the formulas and against physics, worker ranges, reset, and an
// animated angle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "swcore/host/DameRandom.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/GradientNoise.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/WaveKernels.h"

using vantor::FractalWave;
using vantor::GerstnerWave;
using vantor::SpectrumWave;
using vantor::Vector3;
using vantor::Wave;
using vantor::sw::VertexDeformation;

namespace {

// A small grid (3 m × 2 m, side 0.2 m: a few hundred vertices) with the
// surface clock set by hand; the waves are bound to it directly.
class WaveKindsMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SeedDameRandom(4242);
    surface.sw_Init(25, 1);
    ASSERT_TRUE(surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{3.0, 2.0}));
    ASSERT_TRUE(surface.setPoligonSize(0.2));
    surface.mesh.recalculateHexaMesh();
    ASSERT_GT(surface.mesh.numVrtx, 100);
  }

  template <typename Kind>
  std::unique_ptr<Kind> bound() {
    auto wave = std::make_unique<Kind>();
    wave->setWaveSurface(&surface);
    return wave;
  }

  int size() const { return surface.mesh.numVrtx; }
  const vantor::sw::VertexSw& vertex(int i) const { return surface.mesh.vertices[static_cast<std::uint32_t>(i)]; }
  static const VertexDeformation& record(const Wave& w, int i) { return w.getCurDeform()[static_cast<std::uint32_t>(i)]; }

  static std::vector<double> heights(const Wave& w) {
    std::vector<double> out;
    for (const VertexDeformation& d : w.getCurDeform()) out.push_back(d.displacement.y);
    return out;
  }

  static std::vector<VertexDeformation> records(const Wave& w) {
    return std::vector<VertexDeformation>(w.getCurDeform().begin(), w.getCurDeform().end());
  }

  // Integra over the step's partition of `workers` ranges, each on its own thread.
  void integrateWith(Wave& w, int workers, double time) {
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
      const int first = static_cast<int>(std::int64_t{size()} * i / workers);
      const int last = static_cast<int>(std::int64_t{size()} * (i + 1) / workers);
      threads.emplace_back([&w, time, first, last] { w.Integra(time, first, last); });
    }
    for (std::thread& t : threads) t.join();
  }

  vantor::WaveSurface surface;
};

bool sameBytes(const std::vector<VertexDeformation>& a, const std::vector<VertexDeformation>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].displacement, &b[i].displacement, sizeof(Vector3<double>)) != 0) return false;
    if (std::memcmp(&a[i].velocity, &b[i].velocity, sizeof(Vector3<double>)) != 0) return false;
  }
  return true;
}

}  // namespace

// --- Spectrum -------------------------------------------------------------------------

TEST_F(WaveKindsMotion, SpectrumHeightIsCalculaHAtTheRotatedPosition) {
  auto wave = bound<SpectrumWave>();
  wave->setAngle(33.0f);
  surface.time = 4.5;
  for (int tipo = 1; tipo <= 3; ++tipo) {
    wave->refSpectrum().setTipo(tipo);
    wave->Integra(0.0, 0, size());  // the time argument is not used: the surface's is
    const float c = wave->getCosAngle(), s = wave->getSinAngle();
    for (int i = 0; i < size(); ++i) {
      const Vector3<double>& p = vertex(i).position;
      const double expected = wave->getSpectrum().CalculaH(surface.mesh, {c * p.x - s * p.z, p.y, s * p.x + c * p.z}, 4.5);
      // Folded phases below 10 rad, amplitudes below 0.1 m: 1e-13 is a few
      // hundred ulps of the phase, far below any formula difference.
      EXPECT_NEAR(record(*wave, i).displacement.y, expected, 1e-13) << "tipo " << tipo << " vertex " << i;
      EXPECT_EQ(record(*wave, i).displacement.x, 0.0);
      EXPECT_EQ(record(*wave, i).velocity, Vector3<double>());
    }
  }
}

TEST_F(WaveKindsMotion, SpectrumResetUsesItsTimeArgumentAndUnknownProfilesAreFlat) {
  auto wave = bound<SpectrumWave>();
  surface.time = 99.0;
  wave->reset(false, 2.0);
  const Vector3<double>& p = vertex(7).position;
  EXPECT_NEAR(record(*wave, 7).displacement.y, wave->getSpectrum().CalculaH(surface.mesh, p, 2.0), 1e-13);

  wave->refSpectrum().setTipo(9);
  wave->Integra(0.0, 0, size());
  for (double h : heights(*wave)) EXPECT_EQ(h, 0.0);
}

TEST_F(WaveKindsMotion, AnimatedAngleTurnsTheSpectrum) {
  // The pool writes animated values straight into `angle`; the pattern must
  // follow without anyone calling setAngle.
  auto wave = bound<SpectrumWave>();
  surface.time = 1.0;
  wave->refAngle() = 90.0f;
  wave->Integra(0.0, 0, size());
  const float c = std::cos(90.0f * 0.017453292f), s = std::sin(90.0f * 0.017453292f);
  for (int i = 0; i < size(); i += 17) {
    const Vector3<double>& p = vertex(i).position;
    EXPECT_NEAR(record(*wave, i).displacement.y,
                wave->getSpectrum().CalculaH(surface.mesh, {c * p.x - s * p.z, p.y, s * p.x + c * p.z}, 1.0), 1e-13);
  }
  EXPECT_EQ(wave->getCosAngle(), 1.0f) << "workers do not write the stored pair";
  wave->preIntegra(1.0);
  EXPECT_EQ(wave->getCosAngle(), c) << "the host-thread hook stores it";
}

// --- Gerstner -------------------------------------------------------------------------

TEST_F(WaveKindsMotion, GerstnerVerticesCircleTheirRestPositions) {
  auto wave = bound<GerstnerWave>();
  wave->setDirection(70.0f);
  wave->setAmplitude(0.15f);
  wave->setWavelength(1.3f);
  wave->setSpeed(0.8f);
  const double period = double{1.3f} / double{0.8f};
  std::vector<Vector3<double>> mean(static_cast<std::size_t>(size()));
  constexpr int kSamples = 32;
  for (int k = 0; k < kSamples; ++k) {
    wave->Integra(period * k / kSamples, 0, size());
    for (int i = 0; i < size(); ++i) {
      const Vector3<double>& d = record(*wave, i).displacement;
      ASSERT_NEAR(d.length(), double{0.15f}, 1e-12) << "orbit radius is the amplitude";
      mean[static_cast<std::size_t>(i)] += d / double{kSamples};
    }
  }
  // Over one period the orbit closes around the rest position.
  for (const Vector3<double>& m : mean) EXPECT_NEAR(m.length(), 0.0, 1e-12);
}

TEST_F(WaveKindsMotion, GerstnerRecordsFollowTheFormulaAtTheRestPosition) {
  auto wave = bound<GerstnerWave>();
  wave->Integra(3.0, 0, size());
  const vantor::GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, 3.0);
  for (int i = 0; i < size(); ++i)
    EXPECT_EQ(record(*wave, i).displacement, vantor::gerstnerDisplacement(train, vertex(i).initPos)) << i;

  // reset uses the surface's time, not its argument.
  surface.time = 3.0;
  wave->reset(false, 50.0);
  for (int i = 0; i < size(); ++i)
    EXPECT_EQ(record(*wave, i).displacement, vantor::gerstnerDisplacement(train, vertex(i).initPos)) << i;

  wave->setWavelength(0.0f);
  wave->Integra(3.0, 0, size());
  for (int i = 0; i < size(); ++i) EXPECT_EQ(record(*wave, i).displacement, Vector3<double>()) << "no wavelength, no wave";
}

// --- Fractal ---------------------------------------------------------------------------

TEST_F(WaveKindsMotion, FractalHeightIsTheSumOfNoiseOctaves) {
  // The octaves written out as stated, one noise call per octave, against
  // the wave (which evaluates the shared noise y axis once per pass): the
  // same bits.
  auto wave = bound<FractalWave>();
  wave->setAngle(25.0f);
  wave->setScaleX(1.5);
  wave->setScaleZ(0.75);
  ASSERT_TRUE(wave->setOctaves(5));
  surface.time = 3.5;
  wave->Integra(0.0, 0, size());
  const vantor::GradientNoiseTable& table = vantor::gradientNoiseTable();
  const double c = wave->getCosAngle(), s = wave->getSinAngle();
  const double drift = wave->getSpeed() * 3.5;
  for (int i = 0; i < size(); i += 11) {
    const Vector3<double>& rest = vertex(i).initPos;
    double u = (c * rest.x - s * rest.z + 55.0) * 0.2 * wave->getScaleX();
    double v = 0.0;
    double w = (c * rest.z + s * rest.x + 55.0) * 0.2 * wave->getScaleZ();
    double h = 0.0;
    for (int k = 0; k < 5; ++k) {
      const double n = vantor::gradientNoise(table, u + drift, v + drift, w + 0.0);
      u *= wave->getLacunarity();
      v *= wave->getLacunarity();
      w *= wave->getLacunarity();
      const double factor = k < 2 ? wave->getAmplitude() : (k == 2 ? wave->getDetail() * 0.5 : wave->getDetail());
      h += n * wave->getWeights()[static_cast<std::uint32_t>(k)] * factor;
    }
    EXPECT_EQ(record(*wave, i).displacement.y, h) << i;
  }
}

TEST_F(WaveKindsMotion, FractalEmptyWorkerRangeWritesNothing) {
  // With N = 2 and T = 4 the step hands worker 0 the range 0…0; it must not
  // rewrite every vertex while the other workers write theirs.
  auto wave = bound<FractalWave>();
  surface.time = 2.0;
  surface.dt = 0.04;
  for (VertexDeformation& d : wave->refCurDeform()) d.displacement.y = 123.0;
  wave->Integra(2.0, 0, 0);
  wave->Integra(2.0, 5, 5);
  wave->Integra(2.0, 9, 3);
  for (double h : heights(*wave)) EXPECT_EQ(h, 123.0);

  // The host-thread entry keeps 0…0 as "all vertices".
  wave->IntegraFractalWave(0, 0);
  for (double h : heights(*wave)) EXPECT_NE(h, 123.0);
}

TEST_F(WaveKindsMotion, FractalVelocityIsTheHeightChangeOverTheStep) {
  auto wave = bound<FractalWave>();
  surface.time = 0.0;
  surface.dt = 0.0;
  wave->reset(false, 0.0);
  for (const VertexDeformation& d : wave->getCurDeform()) EXPECT_EQ(d.velocity.y, 0.0) << "static at t = 0";
  const std::vector<double> before = heights(*wave);

  surface.time = 0.04;
  surface.dt = 0.04;
  wave->preIntegra(surface.time);
  wave->Integra(surface.time, 0, size());
  EXPECT_EQ(wave->getOffset(), (Vector3<double>{0.04, 0.04, 0.0})) << "offset drifts at speed";
  for (int i = 0; i < size(); ++i) {
    const double h = record(*wave, i).displacement.y;
    EXPECT_DOUBLE_EQ(record(*wave, i).velocity.y, (h - before[static_cast<std::size_t>(i)]) / 0.04);
  }
}

TEST_F(WaveKindsMotion, FractalHeightsAreContinuousInSpaceAndTime) {
  // Bound of |∂h/∂x|: each octave k adds factor_k·weight_k·noise(lacunarity^k·0.2·scale·x),
  // and the noise has |∇n| < 11 (see GradientNoiseTest); rotation keeps lengths.
  // In time the sampling point moves by speed·dt along x and y of noise
  // space (not scaled by the octave), so |Δh| ≤ Σ factor·weight·11·√2·speed·dt.
  ASSERT_TRUE(surface.setPoligonSize(0.01));  // 3 m × 2 m at 1 cm: neighbours 1 cm apart
  surface.mesh.recalculateHexaMesh();
  auto wave = bound<FractalWave>();
  surface.time = 0.5;
  surface.dt = 0.001;
  wave->IntegraFractalWave();
  double spaceBound = 0.0, timeBound = 0.0;
  for (int k = 0; k < wave->getOctaves(); ++k) {
    const double factor = k < 2 ? wave->getAmplitude() : (k == 2 ? 0.5 * wave->getDetail() : wave->getDetail());
    const double weight = wave->getWeights()[static_cast<std::uint32_t>(k)];
    spaceBound += factor * weight * 11.0 * std::pow(wave->getLacunarity(), k) * 0.2 *
                  std::max(wave->getScaleX(), wave->getScaleZ());
    timeBound += factor * weight * 11.0 * std::sqrt(2.0) * wave->getSpeed();
  }
  // Neighbours along a row of the grid are one side apart.
  const std::vector<double> h0 = heights(*wave);
  const SWMalla& mesh = surface.mesh;
  double largestJump = 0.0;
  for (int i = 0; i + 1 < mesh.numVrtxX; ++i) {
    const double dx = vertex(i + 1).initPos.x - vertex(i).initPos.x;
    largestJump = std::max(largestJump, std::fabs(h0[static_cast<std::size_t>(i + 1)] - h0[static_cast<std::size_t>(i)]) / dx);
  }
  EXPECT_LE(largestJump, spaceBound);
  EXPECT_GT(largestJump, 0.0);

  surface.time += surface.dt;
  wave->IntegraFractalWave();
  const std::vector<double> h1 = heights(*wave);
  for (std::size_t i = 0; i < h0.size(); ++i) ASSERT_LE(std::fabs(h1[i] - h0[i]), timeBound * surface.dt) << i;
}

TEST_F(WaveKindsMotion, AnimatedAngleTurnsTheFractalAndTheStoredPairWaits) {
  auto turned = bound<FractalWave>();
  auto reference = bound<FractalWave>();
  surface.time = 1.0;
  turned->refAngle() = 40.0f;  // as the pool writes it
  reference->setAngle(40.0f);
  turned->Integra(1.0, 0, size());
  reference->Integra(1.0, 0, size());
  EXPECT_EQ(heights(*turned), heights(*reference));
  EXPECT_EQ(turned->getCosAngle(), 1.0f);
  turned->preIntegra(1.0);
  EXPECT_EQ(turned->getCosAngle(), reference->getCosAngle());
}

// --- All kinds -------------------------------------------------------------------------

TEST_F(WaveKindsMotion, WorkerCountDoesNotChangeABit) {
  surface.time = 7.25;
  surface.dt = 0.04;
  std::unique_ptr<Wave> waves[] = {bound<SpectrumWave>(), bound<GerstnerWave>(), bound<FractalWave>()};
  for (std::unique_ptr<Wave>& w : waves) {
    // The fractal's velocity depends on the previous height, so every run
    // starts from the same records.
    w->reset(false, 7.25);
    const std::vector<VertexDeformation> start = records(*w);
    integrateWith(*w, 1, 7.25);
    const std::vector<VertexDeformation> one = records(*w);
    for (int workers : {2, 3, 7}) {
      std::copy(start.begin(), start.end(), w->refCurDeform().begin());
      integrateWith(*w, workers, 7.25);
      EXPECT_TRUE(sameBytes(records(*w), one)) << w->getTypeName().c_str() << " with " << workers << " workers";
    }
  }
}

TEST(WaveKindsStep, StepsGiveTheSameBytesWhateverTheWorkerCount) {
  // The three kinds registered on one surface and stepped by sw_SurfaceGo;
  // the mesh after ten steps must not depend on the number of workers.
  const auto run = [](int workers) {
    vantor::SeedDameRandom(77);
    vantor::WaveSurface surface;
    surface.sw_Init(25, workers);
    surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{2.0, 1.5});
    surface.setPoligonSize(0.1);
    surface.mesh.recalculateHexaMesh();
    surface.addWave(new SpectrumWave(), vantor::VT_ASSIGN_ID);
    surface.addWave(new GerstnerWave(), vantor::VT_ASSIGN_ID);
    surface.addWave(new FractalWave(), vantor::VT_ASSIGN_ID);
    surface.sw_Reset(false, 0.0);
    for (int frame = 1; frame <= 10; ++frame) surface.sw_SurfaceGo(frame, 0.04);
    std::vector<Vector3<double>> state;
    for (const vantor::sw::VertexSw& v : surface.mesh.vertices) {
      state.push_back(v.position);
      state.push_back(v.velocity);
    }
    surface.sw_Destroy();
    vantor::lookupWorkspace().nThreads = 1;
    return state;
  };
  const std::vector<Vector3<double>> one = run(1);
  ASSERT_FALSE(one.empty());
  for (int workers : {2, 3}) {
    const std::vector<Vector3<double>> many = run(workers);
    ASSERT_EQ(many.size(), one.size());
    EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(Vector3<double>)), 0) << workers << " workers";
  }
}
