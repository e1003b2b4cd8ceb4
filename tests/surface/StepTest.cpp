#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "swcore/host/DameRandom.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveFactory.h"
#include "waves/TestWave.h"
#include "support/WorkerCount.h"

using swtest::WorkerCount;
using swtest::TestWave;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

// A mesh of `n` loose vertices (no faces), enough for the partition.
void makeLooseVertices(WaveSurface& s, int n) {
  s.mesh.meshType = SWMalla::MESH_CUSTOM;
  s.mesh.numVrtx = n;
  s.mesh.vertices.resize(static_cast<std::uint32_t>(n));
  for (int i = 0; i < n; ++i) s.mesh.vertices[static_cast<std::uint32_t>(i)].initPos = {0.1 * i, 0.0, 0.0};
}

}  // namespace

TEST(WorkerPartition, RangesAsGiven) {
  struct Case {
    const char* why;
    int n, count;
    std::vector<std::pair<int, int>> ranges;
  };
  const Case cases[] = {
      {"sizes 3, 3, 4", 10, 3, {{0, 3}, {3, 6}, {6, 10}}},
      {"fewer vertices than workers: empty ranges", 2, 4, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}},
      {"one worker takes all", 7, 1, {{0, 7}}},
      {"no vertices", 0, 2, {{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (int i = 0; i < c.count; ++i) {
      int first = -1, last = -1;
      vantor::workerRange(c.n, c.count, i, first, last);
      EXPECT_EQ(first, c.ranges[static_cast<std::size_t>(i)].first);
      EXPECT_EQ(last, c.ranges[static_cast<std::size_t>(i)].second);
    }
  }
}

TEST(WorkerPartition, MatchesThirtyTwoBitProductWhereItFitsAndCoversLargeMeshes) {
  // Where n·count fits in 32 bits the ranges are those of 32-bit arithmetic.
  for (int n : {1, 5, 99, 1000, 1 << 20}) {
    for (int count = 1; count <= 7; ++count) {
      for (int i = 0; i < count; ++i) {
        int first, last;
        vantor::workerRange(n, count, i, first, last);
        EXPECT_EQ(first, (n * i) / count);
        EXPECT_EQ(last, (n * (i + 1)) / count);
      }
    }
  }
  // 2^30 vertices on 8 workers: the 32-bit product would overflow.
  const int n = 1 << 30;
  int previousLast = 0;
  for (int i = 0; i < 8; ++i) {
    int first, last;
    vantor::workerRange(n, 8, i, first, last);
    EXPECT_EQ(first, previousLast);
    EXPECT_EQ(last - first, n / 8);
    previousLast = last;
  }
  EXPECT_EQ(previousLast, n);
}

TEST(Step, WorkersGetTheirRanges) {
  struct Case {
    int n, workers;
    std::vector<std::pair<int, int>> ranges;
  };
  const Case cases[] = {{10, 3, {{0, 3}, {3, 6}, {6, 10}}}, {2, 4, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}}};
  for (const Case& c : cases) {
    WorkerCount workers(c.workers);
    WaveSurface s;
    makeLooseVertices(s, c.n);
    auto* w = new TestWave();
    w->writesRecords = false;
    w->setNameId("W");
    ASSERT_FALSE(s.addWave(w).empty());
    s.sw_SurfaceGo(1, 0.04);
    EXPECT_EQ(w->sortedIntegraRanges(), c.ranges);
    std::vector<std::pair<int, int>> accel = w->accelRanges;
    std::sort(accel.begin(), accel.end());
    EXPECT_EQ(accel, c.ranges);
    s.sw_Destroy();
  }
}

TEST(Step, CallsByModeAndActivity) {
  WorkerCount workers(2);
  WaveSurface s;
  makeLooseVertices(s, 6);
  auto* active = new TestWave();
  active->setNameId("A");
  auto* inactive = new TestWave();
  inactive->setNameId("B");
  inactive->setIsActive(false);
  auto* wake = new TestWave(Wave::TYPE_SPRINGS, "Springs", Wave::W_WAKE);
  wake->setNameId("C");
  for (Wave* w : {static_cast<Wave*>(active), static_cast<Wave*>(inactive), static_cast<Wave*>(wake)})
    ASSERT_FALSE(s.addWave(w).empty());

  s.time = 1.0;
  s.sw_SurfaceGo(3, 0.5);
  EXPECT_EQ(s.frame, 3);
  EXPECT_EQ(s.dt, 0.5);
  EXPECT_EQ(s.time, 1.5);

  // updateWave: every W_WAVE wave, active or not; preIntegra: active W_WAVE only.
  EXPECT_EQ(active->updates, 1);
  EXPECT_EQ(inactive->updates, 1);
  EXPECT_EQ(wake->updates, 0);
  EXPECT_EQ(active->preIntegras, 1);
  EXPECT_EQ(inactive->preIntegras, 0);
  EXPECT_EQ(wake->preIntegras, 0);
  // The passes: every active wave, whatever its mode, once per worker.
  EXPECT_EQ(active->accelCalls.load(), 2);
  EXPECT_EQ(inactive->accelCalls.load(), 0);
  EXPECT_EQ(wake->accelCalls.load(), 2);
  EXPECT_EQ(inactive->sortedIntegraRanges().size(), 0u);
  EXPECT_EQ(wake->sortedIntegraRanges().size(), 2u);
  s.sw_Destroy();
}

TEST(Step, EmptyMeshRunsNoWaveButRaisesSumDone) {
  WorkerCount workers(3);
  WaveSurface s;
  auto* w = new TestWave();
  w->setNameId("W");
  ASSERT_FALSE(s.addWave(w).empty());
  s.mesh.flags.assign(0);
  s.sw_SurfaceGo(1, 0.1);
  EXPECT_EQ(w->accelCalls.load(), 0);
  EXPECT_TRUE(w->sortedIntegraRanges().empty());
  // SUM_DONE was raised: the bits no geometry step clears are set.
  EXPECT_TRUE(s.mesh.flags.test(SWMalla::STATIC_POINTS_INVALID));
  EXPECT_EQ(s.mesh.flags.value() & (SWMalla::HOST_BIT_17 | SWMalla::HOST_BIT_18),
            SWMalla::HOST_BIT_17 | SWMalla::HOST_BIT_18);
  EXPECT_EQ(w->updates, 1);
  s.sw_Destroy();
}

TEST(Step, ClockSumsStepByStep) {
  WaveSurface s;
  s.sw_Reset(false, 0.25);
  double expected = 0.25;
  double clock = 0.0;
  for (int k = 0; k < 7; ++k) {
    s.sw_SurfaceGo(k, 0.1);
    expected += 0.1;
    clock += 0.1;
  }
  EXPECT_EQ(s.time, expected);
  EXPECT_EQ(s.transportClock, clock);  // no transport without an advection speed
}

TEST(Step, ThreadStartFailureStopsTheStepWithoutHanging) {
  // Three workers need two pool threads (worker 0 is the calling thread).
  // The second start fails: no range runs, the step stops before the sum.
  WorkerCount workers(3);
  WaveSurface s;
  s.mesh.resetToHexaMesh(0.5, 0.5, 0.1);
  s.mesh.advectionSpeed = 1.0f;
  auto* w = new TestWave(Wave::TYPE_PERTURBATION, "Object interaction");
  w->setNameId("Wake");
  ASSERT_FALSE(s.addWave(w).empty());
  s.mesh.flags.assign(0);
  s.transportClock = 1.0;

  vantor::detail::threadStartsBeforeFailure = 1;
  s.sw_SurfaceGo(1, 0.1);
  // The thread that did start is kept: one start left over means none was taken.
  EXPECT_EQ(vantor::detail::threadStartsBeforeFailure.load(), 0);
  vantor::detail::threadStartsBeforeFailure = -1;

  // The clock advanced, the hooks ran, nothing else: no flags, no transport.
  EXPECT_EQ(w->updates, 1);
  EXPECT_EQ(w->accelCalls.load(), 0);
  EXPECT_TRUE(w->sortedIntegraRanges().empty());
  EXPECT_EQ(s.mesh.flags.value(), 0u);
  EXPECT_DOUBLE_EQ(s.transportClock, 1.1);

  // The next step starts the missing worker (one start) and completes.
  vantor::detail::threadStartsBeforeFailure = 1;
  s.sw_SurfaceGo(2, 0.1);
  EXPECT_EQ(vantor::detail::threadStartsBeforeFailure.load(), 0);
  vantor::detail::threadStartsBeforeFailure = -1;
  EXPECT_EQ(w->sortedIntegraRanges().size(), 3u);
  EXPECT_TRUE(s.mesh.flags.test(SWMalla::SUM_DONE));
  EXPECT_EQ(s.transportClock, 0.0);  // the transport ran
  s.sw_Destroy();
}

// Workers are started once and woken for each pass: further steps start no
// thread, a new worker count restarts them, and sw_Init starts them ahead.
TEST(Step, WorkersStartOnceAndPersistAcrossSteps) {
  WaveSurface s;
  makeLooseVertices(s, 9);
  auto* w = new TestWave();
  w->setNameId("W");
  ASSERT_FALSE(s.addWave(w).empty());
  {
    WorkerCount workers(3);
    vantor::detail::threadStartsBeforeFailure = 100;
    for (int k = 0; k < 5; ++k) s.sw_SurfaceGo(k, 0.04);
    EXPECT_EQ(vantor::detail::threadStartsBeforeFailure.load(), 98);  // two pool threads, started once
    vantor::detail::threadStartsBeforeFailure = -1;
    EXPECT_EQ(w->sortedIntegraRanges().size(), 15u);

    // With no start allowed the existing workers still run every pass.
    vantor::detail::threadStartsBeforeFailure = 0;
    s.sw_SurfaceGo(5, 0.04);
    vantor::detail::threadStartsBeforeFailure = -1;
    EXPECT_EQ(w->sortedIntegraRanges().size(), 18u);
  }
  {
    // A different count needs new workers: refused without starts, then
    // one start for two workers.
    WorkerCount workers(2);
    vantor::detail::threadStartsBeforeFailure = 0;
    s.sw_SurfaceGo(6, 0.04);
    EXPECT_EQ(w->sortedIntegraRanges().size(), 18u);
    vantor::detail::threadStartsBeforeFailure = 10;
    s.sw_SurfaceGo(7, 0.04);
    EXPECT_EQ(vantor::detail::threadStartsBeforeFailure.load(), 9);
    vantor::detail::threadStartsBeforeFailure = -1;
    EXPECT_EQ(w->sortedIntegraRanges().size(), 20u);
  }
  {
    // sw_Init sets the count and starts the workers: the step needs no start.
    const int previous = vantor::lookupWorkspace().nThreads;
    s.sw_Init(25, 4);
    s.mesh.meshType = SWMalla::MESH_CUSTOM;  // sw_Init restored the grid defaults
    makeLooseVertices(s, 9);
    vantor::detail::threadStartsBeforeFailure = 0;
    s.sw_SurfaceGo(8, 0.04);
    vantor::detail::threadStartsBeforeFailure = -1;
    EXPECT_EQ(w->sortedIntegraRanges().size(), 24u);
    vantor::lookupWorkspace().nThreads = previous;
  }
  s.sw_Destroy();
}

// The same scene stepped with 1, 2 and 3 workers, with a transport on some
// steps, gives the same bytes in the mesh and in every wave's records; also
// when the worker count changes from step to step on the same surface.
TEST(Step, SameBytesWhateverTheWorkerCount) {
  struct Result {
    std::vector<unsigned char> mesh;
    std::vector<unsigned char> records;
  };
  auto run = [](std::vector<int> workerCounts) {
    WorkerCount workers(workerCounts[0]);
    WaveSurface s;
    s.mesh.resetToHexaMesh(1.0, 0.8, 0.05);
    s.mesh.advectionSpeed = 0.9f;  // a transport every few steps
    s.mesh.advectionAngle = 30.0f;
    auto* ripple = new TestWave();
    ripple->setNameId("Ripple");
    ripple->setWeight(0.7f);
    auto* wake = new TestWave(Wave::TYPE_PERTURBATION, "Object interaction");
    wake->setNameId("Wake");
    wake->amplitude = 0.05;
    auto* dae = new TestWave(Wave::TYPE_SPRINGS, "Springs", Wave::W_DAE);
    dae->setNameId("Dae");
    dae->amplitude = 0.03;
    auto* off = new TestWave();
    off->setNameId("Off");
    off->setIsActive(false);
    Wave* swell = vantor::WaveFactory().create(Wave::TYPE_GERSTNER);  // a real kind beside the test ones
    for (Wave* w : {static_cast<Wave*>(ripple), static_cast<Wave*>(wake), static_cast<Wave*>(dae),
                    static_cast<Wave*>(off), swell})
      EXPECT_FALSE(s.addWave(w).empty());
    s.sw_Reset(false, 0.0);
    for (int k = 0; k < 12; ++k) {
      vantor::lookupWorkspace().nThreads = workerCounts[static_cast<std::size_t>(k) % workerCounts.size()];
      s.sw_SurfaceGo(k, 0.04);
    }

    Result r;
    auto append = [](std::vector<unsigned char>& out, const void* p, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + n);
    };
    for (const auto& v : s.mesh.vertices) {
      append(r.mesh, &v.position, sizeof(v.position));
      append(r.mesh, &v.velocity, sizeof(v.velocity));
      append(r.mesh, &v.normal, sizeof(v.normal));
      append(r.mesh, &v.upDir, sizeof(v.upDir));
    }
    append(r.mesh, &s.mesh.bbox, sizeof(s.mesh.bbox));
    for (Wave* w : s.getAllWaves())
      for (const auto& d : w->getCurDeform()) {
        append(r.records, &d.displacement, sizeof(d.displacement));
        append(r.records, &d.velocity, sizeof(d.velocity));
        append(r.records, &d.scratch, sizeof(d.scratch));
      }
    s.sw_Destroy();
    return r;
  };
  const Result one = run({1});
  ASSERT_FALSE(one.mesh.empty());
  const std::vector<int> schedules[] = {{2}, {3}, {2, 3, 1, 3}};
  for (const std::vector<int>& schedule : schedules) {
    SCOPED_TRACE(::testing::PrintToString(schedule));
    const Result many = run(schedule);
    EXPECT_TRUE(many.mesh == one.mesh);
    EXPECT_TRUE(many.records == one.records);
  }
}

// With only the library's pointwise kinds active, pass B runs the waves and
// the sum block by block within each worker's range. The bytes must be those
// of each wave over the whole mesh followed by one Superpone and the serial
// geometry, on 1, 2 and 3 workers, over meshes of several blocks.
TEST(Step, BlockwiseWavesAndSumGiveTheSerialBytes) {
  auto build = [](WaveSurface& s) {
    s.mesh.resetToHexaMesh(4.0, 3.5, 0.05);  // about 6 500 vertices: several blocks per range
    s.setSurface_IDC_SW_Position_and_Angles({1.0, 0.5, -2.0}, {5.0, 40.0, 0.0});
    vantor::SeedDameRandom(7);  // the spectrum draws its trains
    const unsigned kinds[] = {Wave::TYPE_SPECTRUM, Wave::TYPE_GERSTNER, Wave::TYPE_FRACTAL, Wave::TYPE_OCEAN};
    float weight = 0.4f;
    for (unsigned kind : kinds) {
      Wave* w = vantor::WaveFactory().create(kind);
      ASSERT_NE(w, nullptr) << kind;
      w->setWeight(weight);
      weight += 0.2f;
      ASSERT_FALSE(s.addWave(w, vantor::VT_ASSIGN_ID).empty());
    }
    s.sw_Reset(false, 0.0);
  };
  auto bytes = [](const WaveSurface& s) {
    std::vector<unsigned char> out;
    auto append = [&out](const void* p, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + n);
    };
    for (const auto& v : s.mesh.vertices) {
      append(&v.position, sizeof(v.position));
      append(&v.velocity, sizeof(v.velocity));
      append(&v.normal, sizeof(v.normal));
      append(&v.upDir, sizeof(v.upDir));
    }
    append(&s.mesh.bbox, sizeof(s.mesh.bbox));
    for (const Wave* w : const_cast<WaveSurface&>(s).getAllWaves())
      for (const auto& d : w->getCurDeform()) {
        append(&d.displacement, sizeof(d.displacement));
        append(&d.velocity, sizeof(d.velocity));
      }
    return out;
  };

  // The serial sequence of one step, on the calling thread.
  WaveSurface serial;
  build(serial);
  ASSERT_GT(serial.mesh.numVrtx, 3 * 1024);
  for (int k = 0; k < 3; ++k) {
    serial.frame = k;
    serial.dt = 0.04;
    serial.time += 0.04;
    serial.transportClock += 0.04;
    for (Wave* w : serial.getAllWaves()) w->updateWave();
    for (Wave* w : serial.getAllWaves()) w->preIntegra(serial.time);
    const int n = serial.mesh.numVrtx;
    for (Wave* w : serial.getAllWaves()) w->CalculateAccels(0, n);
    for (Wave* w : serial.getAllWaves()) w->Integra(serial.time, 0, n);
    serial.mesh.Superpone(0, n);
    serial.mesh.calculateFaceNormals(0, serial.mesh.numFaces - 1);
    serial.mesh.calculateVertexNormals();
    serial.mesh.calculateVertexUpDir();
    serial.mesh.CalculateBBox();
  }
  const std::vector<unsigned char> expected = bytes(serial);
  serial.sw_Destroy();

  for (int workerCount : {1, 2, 3}) {
    SCOPED_TRACE(workerCount);
    WorkerCount workers(workerCount);
    WaveSurface s;
    build(s);
    for (int k = 0; k < 3; ++k) s.sw_SurfaceGo(k, 0.04);
    EXPECT_TRUE(bytes(s) == expected);
    s.sw_Destroy();
  }
}
