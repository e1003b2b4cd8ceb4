// The springs kinds step on working arrays of heights, vertical velocities
// and accelerations kept beside their records. Every writer of the records
// between steps must reach the passes: these runs write through each of
// them (a host through `refCurDeform` and through a kept pointer, the control
// points, a body writing its wake and the wake's filter, a stream read,
// `reset`, `resetWaveSurface`, the grid's transport in the step and in
// `Superpone`) and must give, after every step, the bytes of the same run
// whose working arrays are reloaded from the records before every step. On
// 1, 2 and 3 workers.

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "bodies/BodyTestSupport.h"
#include "support/WorkerCount.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/SpringsWave.h"
#include "waves/StreamTestUtil.h"

using swtest::WorkerCount;
using vantor::CntrlPntsWave;
using vantor::PerturbationWave;
using vantor::SpringsWave;
using vantor::Vector3;
using vantor::WaveSurface;

namespace {

constexpr double kFrame = 0.04;
constexpr int kSteps = 40;

std::uint64_t fingerprint(const WaveSurface& s, std::initializer_list<const SpringsWave*> waves) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const SpringsWave* w : waves) {
    for (const auto& r : w->getCurDeform()) {
      add(&r.displacement, sizeof(r.displacement));
      add(&r.velocity, sizeof(r.velocity));
      add(&r.scratch, sizeof(r.scratch));
    }
    const double mean = w->getMeanHeight();
    add(&mean, sizeof(mean));
  }
  for (const auto& v : s.mesh.vertices) add(&v.position, sizeof(v.position));
  return h;
}

// One run; `reloadEveryStep` says every springs wave's records changed before
// each step, so that the step reloads its working arrays from the records.
// Returns the fingerprint after every step.
std::vector<std::uint64_t> run(int workers, bool reloadEveryStep) {
  WorkerCount count(workers);
  WaveSurface s;
  s.sw_Init(25, workers);
  s.setSurface_IDC_SW_SIZE({3.0, 2.0});
  s.setPoligonSize(0.05);
  s.mesh.recalculateHexaMesh();
  // The grid's transport moves the control points' and the wake's heights
  // one cell every 0.1 s.
  s.mesh.advectionSpeed = 0.5f;
  s.mesh.advectionAngle = 30.0f;

  auto* springs = new SpringsWave();
  springs->setNameId("A");
  s.addWave(springs);
  auto* points = new CntrlPntsWave();
  points->setNameId("B");
  s.addWave(points);
  auto* wake = new PerturbationWave();
  wake->setNameId("C");
  s.addWave(wake);
  const auto n = static_cast<std::uint32_t>(s.mesh.numVrtx);

  std::mt19937 random(11);
  std::uniform_real_distribution<double> height(-0.004, 0.004);
  for (auto& r : springs->refCurDeform()) r.displacement.y = height(random);
  auto* first = new CP();
  first->pos = {0.3f, 0.0f, -0.2f};
  points->AddCP(first);
  points->setFrequency(2.0);
  points->UpdateCP();

  // A box running through the water writes the wake every step.
  const bodytest::TriangleMesh hull = bodytest::makeBox({-1.0f, 0.0f, 0.1f}, {0.4f, 0.2f, 0.2f}, 2);
  bodytest::HostArrays arrays(hull);
  SwBody* body = s.sw_BodyNew(arrays.vertexHandle, arrays.faceHandle, 1, "hull", 1);
  EXPECT_NE(body, nullptr);
  Vector3<float> centre{-1.0f, 0.0f, 0.1f};
  const Vector3<float> velocity{1.5f, -0.2f, 0.0f};
  const Vector3<float> still{0.0f, 0.0f, 0.0f};
  if (body != nullptr) {
    bodytest::shapeBody(*body, hull);
    body->SetCG(&centre);
    EXPECT_TRUE(body->swInit());
    body->setWake(wake);
    body->SetVCGW(&velocity, &still);
  }

  swtest::ScratchFile saved;
  vantor::sw::VertexDeformation* kept = springs->refCurDeform().data();
  std::vector<std::uint64_t> prints;
  for (int step = 1; step <= kSteps; ++step) {
    if (body != nullptr) {
      const Vector3<float> d = velocity * static_cast<float>(kFrame);
      std::uint32_t vertexCount = 0;
      auto* v = vantor::VT_ArrayServer::instance().data<vantor::drovic::Vertex>(arrays.vertexHandle, &vertexCount);
      for (std::uint32_t i = 0; i < vertexCount; ++i)
        for (int k = 0; k < 3; ++k) v[i].position[k] += (&d.x)[k];
      centre = centre + d;
      body->SetCG(&centre);
    }
    switch (step) {
      case 4:  // a host raising a vertex
        springs->refCurDeform()[n / 2].displacement.y += 0.01;
        break;
      case 6:  // a host writing a few vertices through the wave
        springs->writeVertical(n / 3, 0.006, -0.05);
        wake->writeHeight(n / 4, -0.003);
        break;
      case 8: {  // a second control point
        auto* second = new CP();
        second->pos = {-0.4f, 0.0f, 0.3f};
        points->AddCP(second);
        points->UpdateCP();
        break;
      }
      case 10: {  // the springs wave saved, read back at step 14
        vantor::FileStreamRaw stream(saved.get());
        EXPECT_TRUE(springs->writeTo(stream));
        break;
      }
      case 14: {
        saved.rewind();
        vantor::FileStreamRaw stream(saved.get());
        EXPECT_TRUE(springs->readFrom(stream));
        break;
      }
      case 16:  // the wake's filter over impacts a host lists
        wake->addImpact(static_cast<int>(n / 2 + 7));
        wake->addImpact(static_cast<int>(n / 2 + 8));
        wake->FilterImpact();
        break;
      case 18:
        springs->makeInitialState();
        points->makeInitialState();
        break;
      case 21:
        springs->reset(true, s.time);
        points->reset(false, s.time);
        break;
      case 24:  // a sum called by the host transports again
        s.mesh.Superpone(0, s.mesh.numVrtx);
        break;
      case 27:  // a host writing through a pointer kept from before the steps
        kept = springs->refCurDeform().data();
        break;
      case 29:
        kept[n / 5].velocity.y = 0.2;
        springs->recordsChanged();
        break;
      case 32:  // new zero records
        springs->resetWaveSurface();
        springs->refCurDeform()[n / 6].displacement.y = 0.008;
        break;
      default:
        break;
    }
    if (reloadEveryStep)
      for (SpringsWave* w : {springs, static_cast<SpringsWave*>(points), static_cast<SpringsWave*>(wake)})
        w->recordsChanged();
    s.sw_SurfaceGo(step, kFrame);
    prints.push_back(fingerprint(s, {springs, points, wake}));
  }
  if (body != nullptr) s.sw_BodyRemove(body);
  s.sw_Destroy();
  return prints;
}

TEST(SpringsWorkingArrays, EveryWriterOfTheRecordsReachesTheNextStep) {
  for (int workers : {1, 2, 3}) {
    const std::vector<std::uint64_t> reloaded = run(workers, true);
    const std::vector<std::uint64_t> kept = run(workers, false);
    ASSERT_EQ(kept.size(), reloaded.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
      ASSERT_EQ(kept[k], reloaded[k]) << workers << " workers, step " << k + 1;
    // The same bytes on any worker count.
    static std::vector<std::uint64_t> single;
    if (workers == 1) single = kept;
    EXPECT_EQ(kept, single) << workers << " workers";
  }
}

}  // namespace
