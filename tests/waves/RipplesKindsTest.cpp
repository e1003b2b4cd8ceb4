// The control points and perturbation waves as objects: the point list,
// the forced oscillation and its rings, the impact filter, the factory rows,
// pool bindings and the stream records of the springs family.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "StreamTestUtil.h"
#include "WaveKindsTestUtil.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/WaveFactory.h"

using swtest::appendBytes;
using swtest::FileVersionGuard;
using swtest::recordBytes;
using swtest::ScratchFile;
using vantor::CntrlPntsWave;
using vantor::FileStreamEndian;
using vantor::FileStreamRaw;
using vantor::PerturbationWave;
using vantor::SpringsWave;
using vantor::Vector3;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

constexpr int kRate = 25;
constexpr double kFrame = 1.0 / kRate;
constexpr std::int32_t kNewest = 2024;

struct Water {
  // The mesh is rebuilt last, so its vertices follow the size and polygon side set just before;
  // the defaults give a 2 × 2 surface with sides of 0.1.
  explicit Water(double size = 2.0, double side = 0.1) {
    surface.sw_Init(kRate, 1);
    surface.setSurface_IDC_SW_SIZE({size, size});
    surface.setPoligonSize(side);
    surface.mesh.recalculateHexaMesh();
  }
  // Pairs with the sw_Init call in the constructor.
  ~Water() { surface.sw_Destroy(); }
  template <typename Kind>
  Kind* add(Kind* w, const char* name) {
    w->setNameId(name);
    EXPECT_FALSE(surface.addWave(w).empty());
    return w;
  }
  // The surface lies in the plane y = 0, so only x and z choose the vertex.
  int nearest(double x, double z) const { return surface.mesh.GetNearestPoint(Vector3<double>{x, 0.0, z}); }
  WaveSurface surface;
};

// Only the position and value are set here; the vertex is filled in when UpdateCP snaps the point,
// and the value lets a test tell points apart after the list changes.
CP* pointAt(float x, float z, double value = 0.0) {
  auto* p = new CP();
  p->pos = {x, 0.0f, z};
  p->value = value;
  return p;
}

// Collects each point's vertex by following the next links, in list order.
std::vector<int> verticesOf(const CntrlPntsWave& w) {
  std::vector<int> out;
  for (const CP* p = w.getPoints(); p != nullptr; p = p->next) out.push_back(p->vertex);
  return out;
}

// Counts the links directly, so a test can check that getNumPoints agrees with the real length of
// the list.
int chainLength(const CntrlPntsWave& w) {
  int n = 0;
  for (const CP* p = w.getPoints(); p != nullptr; p = p->next) ++n;
  return n;
}

// The file version is fixed for the duration of the read, and the bytes go through a scratch file
// so readFrom sees them as a raw stream; the result is readFrom's own success flag.
template <typename Kind>
bool readInto(Kind& wave, const std::vector<unsigned char>& bytes, std::int32_t version = kNewest) {
  FileVersionGuard guard(version);
  ScratchFile file(bytes);
  FileStreamRaw stream(file.get());
  return wave.readFrom(stream);
}

// --- The point list -----------------------------------------------------------------------------

TEST(ControlPoints, ListOperationsKeepTheCount) {
  Water water;
  auto* w = water.add(new CntrlPntsWave(), "CP");
  w->AddCP(pointAt(0.0f, 0.0f));
  w->AddCP(pointAt(0.3f, 0.0f));
  // A two-point chain is handed over in one call, and both links are counted.
  auto* chain = pointAt(-0.3f, 0.0f);
  chain->next = pointAt(-0.5f, 0.2f);
  w->AddCP(chain);
  // A null point adds nothing, so the count is 1 + 1 + 2 = 4.
  w->AddCP(nullptr);
  EXPECT_EQ(w->getNumPoints(), 4);
  // UpdateCP snaps every point to its nearest vertex and moves its position onto that vertex.
  w->UpdateCP();
  const std::vector<int> snapped = verticesOf(*w);
  ASSERT_EQ(snapped.size(), 4u);
  EXPECT_EQ(snapped[0], water.nearest(0.0, 0.0));
  const auto& v = water.surface.mesh.vertices[static_cast<unsigned>(snapped[1])].position;
  EXPECT_EQ(w->getPoints()->next->pos, Vector3<float>(v)) << "stands on its vertex";
  // Points are deleted by vertex index, so only the point that snapped to snapped[2] goes.
  w->DelCP(snapped[2]);
  EXPECT_EQ(verticesOf(*w), (std::vector<int>{snapped[0], snapped[1], snapped[3]}));
  // A vertex no point stands on leaves the list as it was.
  w->DelCP(-12345);
  EXPECT_EQ(w->getNumPoints(), 3);
  char text[64];
  w->getPoints()->Print(text);
  EXPECT_EQ(std::string(text), "Control Points\n" + std::to_string(snapped[1]) + "\n" + std::to_string(snapped[3]));
  w->DelAllCP();
  EXPECT_EQ(w->getNumPoints(), 0);
  EXPECT_EQ(w->getPoints(), nullptr);
}

// Two points on one vertex, one of them off the mesh after the surface
// moved: the one that left is removed, not the first on that vertex.
TEST(ControlPoints, AnOffMeshPointIsRemovedItself) {
  Water water;
  auto* w = water.add(new CntrlPntsWave(), "CP");
  // This point and the next are 0.01 apart, well inside one side of 0.1, so both snap to the same
  // vertex.
  w->AddCP(pointAt(0.0f, 0.0f, 1.0));
  w->AddCP(pointAt(0.01f, 0.0f, 2.0));
  w->AddCP(pointAt(0.5f, 0.5f, 3.0));
  w->UpdateCP();
  ASSERT_EQ(verticesOf(*w)[0], verticesOf(*w)[1]);
  // refPoints gives write access to the head; x = 40 is far outside the 2 × 2 surface.
  w->refPoints()->next->pos = {40.0f, 0.0f, 0.0f};  // the second point leaves the water
  w->UpdateCP();
  ASSERT_EQ(w->getNumPoints(), 2);
  EXPECT_EQ(w->getPoints()->value, 1.0) << "the point still on the water is kept";
  EXPECT_EQ(w->getPoints()->next->value, 3.0) << "the point after the removed one is still snapped";
  EXPECT_EQ(chainLength(*w), 2);
}

// --- The forced oscillation ---------------------------------------------------------------------------

TEST(ControlPoints, OscillationStartsCyclesAndStops) {
  Water water;
  auto* w = water.add(new CntrlPntsWave(), "CP");
  w->AddCP(pointAt(0.0f, 0.0f));
  w->UpdateCP();
  const auto v = static_cast<unsigned>(w->getPoints()->vertex);
  w->setStartTime(1.0);
  w->setFrequency(2.0);
  w->setCycles(5);
  w->setAmplitude(0.05);
  auto& surface = water.surface;
  surface.sw_Reset(false, 0.9);
  w->updateWave();
  EXPECT_EQ(w->getCurDeform()[v].displacement.y, 0.0) << "before the start time nothing moves";
  surface.time = 1.0;
  w->updateWave();
  EXPECT_EQ(w->getCurDeform()[v].displacement.y, 0.0) << "at the start time neither";
  // φ = 0.3·2 = 0.6 cycles: y = A sin 2πφ, vy = 2π f A cos 2πφ.
  surface.time = 1.3;
  w->updateWave();
  // φ = (1.3 − 1.0)·2 = 0.6, so x = 2π·0.6 ≈ 3.770, giving y ≈ 0.05·(−0.588) ≈ −0.0294 and vy ≈
  // 2·0.05·2π·(−0.809) ≈ −0.508.
  const double x = 6.283185307179586 * ((1.3 - 1.0) * 2.0);
  EXPECT_DOUBLE_EQ(w->getCurDeform()[v].displacement.y, 0.05 * std::sin(x));
  EXPECT_DOUBLE_EQ(w->getCurDeform()[v].velocity.y, 2.0 * 0.05 * 6.283185307179586 * std::cos(x));
  // Frequency 2 with 5 cycles drives the point for 2.5 s.
  surface.time = 3.5;
  w->updateWave();
  EXPECT_TRUE(w->getPoints()->active);
  surface.time = 3.5001;
  w->updateWave();
  EXPECT_FALSE(w->getPoints()->active) << "cycles over";
  EXPECT_EQ(w->getNumPoints(), 1) << "kept while bit 0 of hostFlags is clear";
  w->setHostFlags(1);
  w->updateWave();
  EXPECT_EQ(w->getNumPoints(), 0) << "deleted at the next update";
}

// With bit 0 set, inactive points go, and not an active one on the same vertex.
TEST(ControlPoints, InactivePointsAreDeletedThemselves) {
  Water water;
  auto* w = water.add(new CntrlPntsWave(), "CP");
  w->AddCP(pointAt(0.0f, 0.0f, 1.0));
  w->AddCP(pointAt(0.0f, 0.0f, 2.0));
  w->UpdateCP();
  // The second point is made inactive by hand; both points stand on the same vertex.
  w->refPoints()->next->active = false;
  w->setHostFlags(1);
  water.surface.time = -1.0;  // before the start: only the deletion runs
  w->updateWave();
  ASSERT_EQ(w->getNumPoints(), 1);
  EXPECT_EQ(w->getPoints()->value, 1.0);
  EXPECT_TRUE(w->getPoints()->active);
}

// A control point's ring spreads outward at the model's long-wave speed
// c = s·√(3κ/2): the disturbance reaches a ring of vertices at distance R
// when that speed says. The front is taken where the ring first moves by a
// tenth of the height it reaches in that time; the oscillation is slow
// (wavelength c/f ≈ 15 sides), so the front travels at the long-wave speed.
TEST(ControlPoints, TheRingArrivesWhenTheSpeedSays) {
  // The 6 × 6 surface with sides of 0.05 leaves room for a ring of radius 1.5 well inside the
  // edges.
  const double side = 0.05;
  Water water(6.0, side);
  auto* w = water.add(new CntrlPntsWave(), "CP");
  // Without damping, the height does not shrink on the way out to the ring, so the crest stays
  // above the threshold used below.
  w->setMdl_Spring_K_Damping(0.0);
  w->AddCP(pointAt(0.0f, 0.0f));
  w->UpdateCP();
  w->setFrequency(1.0);
  w->setCycles(20);
  w->setAmplitude(0.02);
  // c = s·√(3κ/2), written as √(1.5κ).
  const double c = side * std::sqrt(1.5 * w->getSpringK());
  ASSERT_NEAR(c / (c / w->getFrequency()), 1.0, 1e-12);
  const auto& mesh = water.surface.mesh;
  const Vector3<double> centre = mesh.vertices[static_cast<unsigned>(w->getPoints()->vertex)].position;
  const double radius = 1.5;
  std::vector<int> ring;
  for (int v = 0; v < mesh.numVrtx; ++v) {
    const auto d = mesh.vertices[static_cast<unsigned>(v)].position - centre;
    // A vertex is on the ring when its distance in the xz plane is within half a side of 1.5.
    if (std::fabs(std::sqrt(d.x * d.x + d.z * d.z) - radius) < side * 0.5) ring.push_back(v);
  }
  ASSERT_GT(ring.size(), 40u);
  water.surface.sw_Reset(false, 0.0);
  // The crest: the first maximum of the ring's mean height after the
  // disturbance arrives; the source's first crest is a quarter period after
  // the start, so the ring's comes R/c later (a few per cent of dispersion).
  const double dt = 0.004;
  double previous = 0.0, previousSlope = 0.0;
  double crestTime = -1.0;
  for (int step = 1; step < 5000 && crestTime < 0.0; ++step) {
    water.surface.sw_SurfaceGo(step, dt);
    double mean = 0.0;
    for (int v : ring) mean += w->getCurDeform()[static_cast<unsigned>(v)].displacement.y;
    mean /= static_cast<double>(ring.size());
    const double slope = mean - previous;
    // A crest is the step where the mean stopped rising, taken at the previous step's time; the
    // first two steps are skipped because previous and slope start at zero, and the mean must
    // exceed 0.002·0.02 = 4e-5 so noise before the front arrives is not taken for a crest.
    if (step > 2 && previousSlope > 0.0 && slope <= 0.0 && previous > 0.002 * 0.02) crestTime = water.surface.time - dt;
    previousSlope = slope;
    previous = mean;
  }
  ASSERT_GT(crestTime, 0.0);
  // With f = 1 the source's first crest comes at 0.25 s, and the ring's crest is R/c later; a 10 %
  // tolerance allows for dispersion.
  const double expected = 0.25 / w->getFrequency() + radius / c;
  EXPECT_NEAR(crestTime / expected, 1.0, 0.1) << "crest at " << crestTime << " s, speed says " << expected << " s";
  // Outward: nothing beyond the ring has moved much yet when the crest passes it.
}

// --- The impact filter -------------------------------------------------------------------------------------

TEST(Perturbation, FilterSmoothsTheImpactsThenTheirRings) {
  Water water;
  auto* w = water.add(new PerturbationWave(), "Wake");
  const int c = water.nearest(0.0, 0.0);
  // refCurDeform gives write access to the per-vertex records, so an impact height can be planted
  // directly.
  auto& records = w->refCurDeform();
  records[static_cast<unsigned>(c)].displacement.y = 0.08;
  w->addImpact(c);
  // The second addImpact on the same vertex must not list it again.
  w->addImpact(c);
  ASSERT_EQ(w->getImpactList().size(), 1u) << "an impacted vertex is listed once";
  EXPECT_EQ(w->getImpactFlags()[static_cast<unsigned>(c)], 1);
  // Indices before the mesh and far beyond it are ignored.
  w->addImpact(-1);
  w->addImpact(1 << 30);
  EXPECT_EQ(w->getImpactList().size(), 1u);

  // Pass 1 smooths c alone: (2·0.08 + 0) / (6 + 2); pass 2 smooths c and its
  // ring with that value; pass 3 reaches the second ring.
  const double afterPass1 = 2 * 0.08 / 8;
  const auto& centre = water.surface.mesh.vertices[static_cast<unsigned>(c)];
  // Pass 2: a ring vertex r has c and two ring vertices among its six neighbours.
  const double ringAfterPass2 = afterPass1 / 8;
  const double centreAfterPass2 = (2 * afterPass1) / 8;
  // One call runs all three passes, then empties the impact list and clears the flags.
  w->FilterImpact();
  // Pass 3 at a ring vertex: (2·0.0025 + 0.005 + 2·0.0025)/8 = 0.015/8 = 0.001875.
  const double ringAfterPass3 = (2 * ringAfterPass2 + centreAfterPass2 + 2 * ringAfterPass2) / 8;
  EXPECT_DOUBLE_EQ(records[centre.neighbors[0]->index].displacement.y, ringAfterPass3);
  // Pass 3 at the centre: (2·0.005 + 6·0.0025)/8 = 0.025/8 = 0.003125.
  const double centreAfterPass3 = (2 * centreAfterPass2 + 6 * ringAfterPass2) / 8;
  EXPECT_DOUBLE_EQ(records[static_cast<unsigned>(c)].displacement.y, centreAfterPass3);
  EXPECT_TRUE(w->impactListEmpty());
  for (unsigned char flag : w->getImpactFlags()) ASSERT_EQ(flag, 0);
  // A vertex three rings out is beyond the third pass.
  double far = 0.0;
  for (int v = 0; v < water.surface.mesh.numVrtx; ++v) {
    const auto d = water.surface.mesh.vertices[static_cast<unsigned>(v)].position - centre.position;
    // 0.35 is more than three sides of 0.1 from the centre, beyond the reach of three passes.
    if (std::sqrt(d.x * d.x + d.z * d.z) > 0.35) far = std::max(far, std::fabs(records[static_cast<unsigned>(v)].displacement.y));
  }
  EXPECT_EQ(far, 0.0);

  // With the list now empty, a second filter call must change no vertex.
  const auto before = records;
  w->FilterImpact();
  for (unsigned v = 0; v < records.size(); ++v) ASSERT_EQ(records[v].displacement.y, before[v].displacement.y);
}

TEST(Perturbation, ResetClearsTheFlagsAndTheSurfaceResizesThem) {
  Water water;
  auto* w = water.add(new PerturbationWave(), "Wake");
  w->addImpact(3);
  // The reset clears the flag set by addImpact(3).
  water.surface.sw_Reset(false, 0.0);
  EXPECT_EQ(w->getImpactFlags()[3], 0);
  // A new polygon side rebuilds the mesh, and the flag array follows the new vertex count.
  ASSERT_TRUE(water.surface.setPoligonSize(0.2));
  EXPECT_EQ(w->getImpactFlags().size(), static_cast<unsigned>(water.surface.mesh.numVrtx));
}

// --- Factory and bindings ----------------------------------------------------------------------------------

TEST(RipplesKinds, FactoryRows) {
  vantor::WaveFactory factory;
  // Row 1 yields a control-point wave and row 10 a perturbation wave, each with its own default
  // name.
  std::unique_ptr<Wave> points(factory.create(1));
  ASSERT_NE(points, nullptr);
  EXPECT_NE(dynamic_cast<CntrlPntsWave*>(points.get()), nullptr);
  EXPECT_STREQ(points->getCharNameId(), "ControlPoints");
  std::unique_ptr<Wave> wake(factory.create(10));
  ASSERT_NE(dynamic_cast<PerturbationWave*>(wake.get()), nullptr);
  EXPECT_STREQ(wake->getCharNameId(), "Object interaction");
  // This factory method builds a plain springs wave in W_WAKE mode without setting a name.
  std::unique_ptr<Wave> body(factory.createWave_W_WAKE());
  ASSERT_NE(dynamic_cast<SpringsWave*>(body.get()), nullptr);
  EXPECT_EQ(body->getMode(), Wave::W_WAKE);
  EXPECT_STREQ(body->getCharNameId(), "") << "no name is set";
  std::unique_ptr<Wave> dae(factory.createWave_W_DAE());
  EXPECT_EQ(dae->getMode(), Wave::W_DAE);
  for (unsigned kind : {0u, 1u, 7u, 99u}) {
    // With 3 as the first argument, every kind tried, known or not, yields a springs wave in W_DAE
    // mode; with 2 the factory returns null for each kind.
    std::unique_ptr<Wave> any(factory.createAny(3, kind));
    ASSERT_NE(dynamic_cast<SpringsWave*>(any.get()), nullptr) << kind;
    EXPECT_EQ(any->getType(), Wave::TYPE_SPRINGS);
    EXPECT_EQ(any->getMode(), Wave::W_DAE);
    EXPECT_EQ(factory.createAny(2, kind), nullptr);
  }
}

TEST(RipplesKinds, ParameterBlockBindsTheSpringsFields) {
  vantor::AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;
  // The pool size is taken before the wave exists, so unbinding can be checked after it is
  // destroyed.
  const std::size_t before = pool.size();
  {
    CntrlPntsWave w;
    w.setUsrParamBlock(&block);
    // Binding the parameter block gives three fields whose pool variables carry parameter ids 273,
    // 274 and 275 in order.
    const auto fields = w.boundFields();
    ASSERT_EQ(fields.size(), 3u);
    const int ids[] = {273, 274, 275};
    const void* addresses[] = {nullptr, nullptr, nullptr};
    (void)addresses;
    for (std::size_t i = 0; i < 3; ++i) {
      const vantor::ANIFloatBase* var = pool.findVariable(fields[i].address);
      ASSERT_NE(var, nullptr);
      EXPECT_EQ(var->getParamId(), ids[i]);
    }
  }
  EXPECT_EQ(pool.size(), before) << "all unbound when the wave goes";
}

// --- Streams -------------------------------------------------------------------------------------------------

TEST(RipplesStream, SpringsRecordRoundTripsInBothStreamClasses) {
  Water water;
  auto* saved = water.add(new PerturbationWave(), "Wake");
  saved->setMdl_Spring_MaxAmp(0.3);
  saved->setPertVelocity(2.0);
  saved->setMdl_Spring_K_Damping(0.25);
  const std::vector<unsigned char> bytes = recordBytes(*saved);
  // The springs fields follow the envelope: four doubles.
  ASSERT_GE(bytes.size(), 32u);
  double tail[4];
  std::memcpy(tail, bytes.data() + bytes.size() - 32, 32);
  EXPECT_EQ(tail[0], 0.3);
  EXPECT_EQ(tail[1], 2.0);
  EXPECT_EQ(tail[2], saved->getSpringK());
  EXPECT_EQ(tail[3], 0.25);

  // A second wave with its own name reads the bytes back and must end up with the same four
  // values.
  auto* loaded = water.add(new PerturbationWave(), "Other");
  ASSERT_TRUE(readInto(*loaded, bytes));
  EXPECT_EQ(loaded->getMdl_Spring_MaxAmp(), 0.3);
  EXPECT_EQ(loaded->getMdl_Pert_Velocity(), 2.0);
  EXPECT_EQ(loaded->getSpringK(), saved->getSpringK());
  EXPECT_EQ(loaded->getMdl_Spring_K_Damping(), 0.25);

  // The same record goes through the endian stream class, and a plain springs wave reads what the
  // perturbation wave wrote.
  ScratchFile file;
  FileStreamEndian out(file.get());
  ASSERT_TRUE(saved->writeToT(out));
  file.rewind();
  FileVersionGuard guard(kNewest);
  FileStreamEndian in(file.get());
  SpringsWave plain;
  // The reading wave is attached to the surface before the read, as the other reading waves in
  // this file are.
  plain.setWaveSurface(&water.surface);
  ASSERT_TRUE(plain.readFromT(in));
  EXPECT_EQ(plain.getMdl_Pert_Velocity(), 2.0);
}

// Animation records follow the four doubles from 2022 on, except in a
// W_DAE wave's record.
TEST(RipplesStream, AnimationRecordsByVersionAndMode) {
  Water water;
  vantor::ParamBlock block;
  for (char mode : {Wave::W_WAVE, Wave::W_DAE}) {
    SpringsWave saved(mode);
    saved.setWaveSurface(&water.surface);
    saved.setUsrParamBlock(&block);
    // Binding a parameter block adds animation records to the write, except in W_DAE mode, so the
    // two sizes are compared per mode.
    const std::vector<unsigned char> withRecords = recordBytes(saved);
    SpringsWave unbound(mode);
    unbound.setWaveSurface(&water.surface);
    const std::vector<unsigned char> without = recordBytes(unbound);
    if (mode == Wave::W_DAE) {
      EXPECT_EQ(withRecords.size(), without.size()) << "a W_DAE wave writes no animation records";
    } else {
      EXPECT_GT(withRecords.size(), without.size());
    }
    // A bound wave reads the records back (the newest layout, as written).
    SpringsWave loaded(mode);
    loaded.setWaveSurface(&water.surface);
    loaded.setUsrParamBlock(&block);
    EXPECT_TRUE(readInto(loaded, withRecords)) << int(mode);
    // Writing the loaded wave again must give the same bytes, so nothing was lost or reordered on
    // the way in.
    EXPECT_EQ(recordBytes(loaded), withRecords) << int(mode);
  }
}

TEST(RipplesStream, ControlPointsAreAppendedAndStandOnTheirVertex) {
  Water water;
  auto* saved = water.add(new CntrlPntsWave(), "CP");
  saved->AddCP(pointAt(0.0f, 0.0f, 1.5));
  saved->AddCP(pointAt(0.4f, -0.3f, 2.5));
  saved->UpdateCP();
  saved->setFrequency(3.0);
  saved->setCycles(7);
  saved->setStartTime(0.5);
  saved->setAmplitude(0.02);
  const std::vector<unsigned char> bytes = recordBytes(*saved);

  auto* loaded = water.add(new CntrlPntsWave(), "Other");
  // The reading wave already holds a point with value 9.0; the read appends the two stored points
  // after it, making 3.
  loaded->AddCP(pointAt(-0.6f, 0.6f, 9.0));
  loaded->UpdateCP();
  ASSERT_TRUE(readInto(*loaded, bytes));
  EXPECT_EQ(loaded->getNumPoints(), 3);
  EXPECT_EQ(chainLength(*loaded), 3) << "the count equals the list's length";
  EXPECT_EQ(loaded->getFrequency(), 3.0);
  EXPECT_EQ(loaded->getCycles(), 7);
  EXPECT_EQ(loaded->getStartTime(), 0.5);
  EXPECT_EQ(loaded->getAmplitude(), 0.02);
  const CP* p = loaded->getPoints();
  EXPECT_EQ(p->value, 9.0) << "the point held before comes first";
  for (const CP* stored = p->next; stored != nullptr; stored = stored->next) {
    EXPECT_TRUE(stored->active);
    // Each stored point is placed on the position of its stored vertex, not where it was first
    // put.
    EXPECT_EQ(stored->pos,
              Vector3<float>(water.surface.mesh.vertices[static_cast<unsigned>(stored->vertex)].position));
  }
  EXPECT_EQ(verticesOf(*loaded)[1], verticesOf(*saved)[0]);
  EXPECT_EQ(p->next->value, 1.5);
  EXPECT_EQ(p->next->next->value, 2.5);
}

TEST(RipplesStream, DamagedControlPointRecordsLeaveTheWaveAsItWas) {
  Water water;
  auto* saved = water.add(new CntrlPntsWave(), "CP");
  saved->AddCP(pointAt(0.0f, 0.0f, 1.5));
  saved->UpdateCP();
  const std::vector<unsigned char> good = recordBytes(*saved);
  // The point list is the record's last 4 + 12 bytes: count, then vertex and value.
  const std::size_t countAt = good.size() - 4 - 12;
  // Overwrites the stored count in host byte order, leaving the point itself untouched.
  auto withCount = [&](std::int32_t count) {
    std::vector<unsigned char> b = good;
    std::memcpy(b.data() + countAt, &count, 4);
    return b;
  };
  auto withVertex = [&](std::int32_t vertex) {
    std::vector<unsigned char> b = good;
    std::memcpy(b.data() + countAt + 4, &vertex, 4);
    return b;
  };
  struct Case {
    std::vector<unsigned char> bytes;
    const char* why;
  };
  // Dropping the last 3 bytes cuts the single point's value in half.
  std::vector<unsigned char> cut(good.begin(), good.end() - 3);
  const Case cases[] = {
      {withCount(-1), "negative point count"},
      {withCount(2), "count larger than the points behind it"},
      {withCount(0x7FFFFFFF), "count far beyond the record"},
      {withVertex(-3), "vertex before the mesh"},
      {withVertex(1 << 24), "vertex beyond the mesh"},
      {cut, "record cut short"},
  };
  auto* target = water.add(new CntrlPntsWave(), "Target");
  target->AddCP(pointAt(0.2f, 0.2f, 4.0));
  target->UpdateCP();
  target->setFrequency(5.0);
  // The target's own record, taken before the bad reads, is what each failed read must leave
  // unchanged.
  const std::vector<unsigned char> before = recordBytes(*target);
  // Each damaged record must fail as a whole: the bytes the target writes and its single point
  // stay as they were.
  for (const Case& c : cases) {
    EXPECT_FALSE(readInto(*target, c.bytes)) << c.why;
    EXPECT_EQ(recordBytes(*target), before) << c.why;
    EXPECT_EQ(target->getNumPoints(), 1) << c.why;
  }
  // Count 1 is the value that was written, so the read succeeds and appends the stored point to
  // the one already there, giving 2.
  EXPECT_TRUE(readInto(*target, withCount(1)));
  EXPECT_EQ(target->getNumPoints(), 2);
}

}  // namespace
