// One simulation step (`sw_SurfaceGo`) with one Gerstner wave on regular
// grids of about 10 000 and about 1 000 000 vertices, on 1 and 2 workers.
//
// `items_per_second` is vertex updates per second (one update = every
// active wave's Integra and the weighted sum for one vertex, with the step's
// normals and box). `BM_StepNoVertices` is a step of a surface without
// vertices: the clock and two passes that hand an empty range to each worker
// and wait for it, i.e. what waking the workers costs per step. The
// speed-up on the large grid is BM_Step/large/1 over BM_Step/large/2.
//
// Keep runs short on shared machines: --benchmark_min_time=0.2.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "swcore/common/WorkerPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMallaConnectivity.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/surface/Thread.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/WaveKernels.h"

namespace {

constexpr double kSide = 0.1;

struct Scene {
  std::unique_ptr<vantor::WaveSurface> surface;
  int frame = 0;
};

// 10.0 m × 8.7 m: 101 × 101 rows (10 252 vertices); 100 m × 86.6 m:
// 1001 × 1001 rows (about 1 000 000 vertices). Built once per process.
Scene& scene(bool large) {
  static Scene scenes[2];
  Scene& s = scenes[large ? 1 : 0];
  if (!s.surface) {
    s.surface = std::make_unique<vantor::WaveSurface>();
    const double dimX = large ? 100.0 : 10.0;
    const double dimZ = large ? 86.6 : 8.66;
    s.surface->mesh.resetToHexaMesh(dimX, dimZ, kSide);
    auto* wave = new vantor::GerstnerWave();
    wave->setNameId(vantor::VT_String("Swell"));
    s.surface->addWave(wave);
    s.surface->sw_Reset(false, 0.0);
  }
  return s;
}

void BM_Step(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const int workers = static_cast<int>(state.range(1));
  Scene& s = scene(large);
  vantor::lookupWorkspace().nThreads = workers;
  for (auto _ : state) {
    s.surface->sw_SurfaceGo(s.frame, 0.04);
    ++s.frame;
  }
  vantor::lookupWorkspace().nThreads = 1;
  state.SetItemsProcessed(state.iterations() * s.surface->mesh.numVrtx);
  state.counters["vertices"] = s.surface->mesh.numVrtx;
}
BENCHMARK(BM_Step)->ArgNames({"large", "workers"})->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference step, written for this benchmark: the same arithmetic as a
// step of the one-Gerstner-wave scene over plain arrays (rest positions,
// displacement and velocity, positions and velocities, face corner indices,
// the face-sharing rows, face normals, normal sums, normals, up directions),
// in the same three passes on the same worker pool: the wave and the sum by
// vertex range, face normals by face range, then the gathered normals, up
// directions and box by vertex range. What BM_Step costs beyond it is what
// the published records (216-byte vertices, 64-byte deformation records,
// 64-byte faces) and the per-pass bookkeeping cost.
struct ReferenceStep {
  int n = 0, faces = 0;
  std::vector<double> restX, restY, restZ, dispX, dispY, dispZ, velX, velY, velZ;
  std::vector<double> posX, posY, posZ, vX, vY, vZ;
  std::vector<int> corners;  // 3 per face
  std::vector<unsigned int> rows;  // the face-sharing table
  std::vector<double> faceN;  // 3 per face
  std::vector<double> normalSum, normal, upDir;  // 3 per vertex
  vantor::Matrix4<double> xform, toLocal;
  std::vector<vantor::Box3<double>> boxes;

  explicit ReferenceStep(const SWMalla& mesh) {
    n = mesh.numVrtx;
    faces = mesh.numFaces;
    const auto un = static_cast<std::size_t>(n);
    for (auto* a : {&restX, &restY, &restZ, &dispX, &dispY, &dispZ, &velX, &velY, &velZ, &posX, &posY, &posZ, &vX, &vY,
                    &vZ})
      a->assign(un, 0.0);
    for (std::size_t i = 0; i < un; ++i) {
      restX[i] = mesh.vertices[static_cast<std::uint32_t>(i)].initPos.x;
      restY[i] = mesh.vertices[static_cast<std::uint32_t>(i)].initPos.y;
      restZ[i] = mesh.vertices[static_cast<std::uint32_t>(i)].initPos.z;
    }
    corners.resize(3 * static_cast<std::size_t>(faces));
    for (int f = 0; f < faces; ++f)
      for (int k = 0; k < 3; ++k)
        corners[3 * std::size_t(f) + std::size_t(k)] =
            int(mesh.faces[static_cast<std::uint32_t>(f)].vrtx[k] - mesh.vertices.data());
    const auto& table = mesh.connectivity.getFacesSharingVertex().getTable();
    rows.assign(table.data(), table.data() + table.size());
    faceN.assign(3 * static_cast<std::size_t>(faces), 0.0);
    normalSum.assign(3 * un, 0.0);
    normal.assign(3 * un, 0.0);
    upDir.assign(3 * un, 0.0);
    xform = mesh.xform;
    toLocal = xform.inverse();
  }

  void waveAndSum(const vantor::GerstnerTrain& train, double weight, int first, int last) {
    constexpr int kChunk = 64;
    double p[kChunk], sp[kChunk], cp[kChunk];
    const double A = train.amplitude;
    const vantor::Vector3<double>& D = train.direction;
    const vantor::Vector3<double>& K = train.waveVector;
    for (int chunk = first; chunk < last; chunk += kChunk) {
      const int count = std::min(kChunk, last - chunk);
      for (int j = 0; j < count; ++j) {
        const int i = chunk + j;
        p[j] = K.y * restY[i] + K.x * restX[i] + K.z * restZ[i] - train.phaseShift;
      }
      vantor::sinCosBlock(p, count, sp, cp);
      for (int j = 0; j < count; ++j) {
        const int i = chunk + j;
        dispX[i] = -D.x * A * sp[j];
        dispY[i] = A * cp[j] - D.y * A * sp[j];
        dispZ[i] = -D.z * A * sp[j];
      }
    }
    for (int i = first; i < last; ++i) {
      const vantor::Vector3<double> q = xform.transformPoint(
          {restX[i] + dispX[i] * weight, restY[i] + dispY[i] * weight, restZ[i] + dispZ[i] * weight});
      const vantor::Vector3<double> v = xform.transformVector({velX[i] * weight, velY[i] * weight, velZ[i] * weight});
      posX[i] = q.x, posY[i] = q.y, posZ[i] = q.z;
      vX[i] = v.x, vY[i] = v.y, vZ[i] = v.z;
    }
  }

  void faceNormals(int first, int last) {
    for (int f = first; f < last; ++f) {
      const int* c = &corners[3 * std::size_t(f)];
      const vantor::Vector3<double> p0{posX[c[0]], posY[c[0]], posZ[c[0]]};
      const vantor::Vector3<double> p1{posX[c[1]], posY[c[1]], posZ[c[1]]};
      const vantor::Vector3<double> p2{posX[c[2]], posY[c[2]], posZ[c[2]]};
      vantor::Vector3<double> nrm = (p2 - p0).cross(p1 - p0);
      const double length = nrm.length();
      nrm = length > 1e-28 ? nrm / length : vantor::Vector3<double>{1.0, 0.0, 0.0};
      faceN[3 * std::size_t(f)] = nrm.x, faceN[3 * std::size_t(f) + 1] = nrm.y, faceN[3 * std::size_t(f) + 2] = nrm.z;
    }
  }

  void vertexGeometry(int first, int last, vantor::Box3<double>& box) {
    constexpr unsigned int kWidth = SWMallaConnectivity::FacesSharingVertex::kWidth;
    for (int i = first; i < last; ++i) {
      const unsigned int* row = &rows[std::size_t(i) * kWidth];
      const unsigned int count = row[kWidth - 1] < kWidth ? row[kWidth - 1] : 0;
      vantor::Vector3<double> sum{};
      for (unsigned int k = 0; k < count; ++k) {
        const double* fn = &faceN[3 * std::size_t(row[k])];
        sum += vantor::Vector3<double>{fn[0], fn[1], fn[2]};
      }
      const double length = sum.length();
      const vantor::Vector3<double> nrm = length > 0.0 ? sum / length : vantor::Vector3<double>{0.0, 1.0, 0.0};
      const vantor::Vector3<double> up = toLocal.transformVector(nrm);
      double* ns = &normalSum[3 * std::size_t(i)];
      double* nn = &normal[3 * std::size_t(i)];
      double* ud = &upDir[3 * std::size_t(i)];
      ns[0] = sum.x, ns[1] = sum.y, ns[2] = sum.z;
      nn[0] = nrm.x, nn[1] = nrm.y, nn[2] = nrm.z;
      ud[0] = up.x, ud[1] = up.y, ud[2] = up.z;
      box.extend({posX[i], posY[i], posZ[i]});
    }
  }
};

void BM_StepReference(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const int workers = static_cast<int>(state.range(1));
  Scene& s = scene(large);
  ReferenceStep ref(s.surface->mesh);
  vantor::WorkerPool pool;
  if (!pool.prepare(workers)) {
    state.SkipWithError("no worker threads");
    return;
  }
  double time = 0.0;
  for (auto _ : state) {
    time += 0.04;
    const vantor::GerstnerTrain train = vantor::makeGerstnerTrain(30.0f, 0.1f, 2.0f, 1.0f, time);
    pool.run(workers, [&](int w) {
      int first, last;
      vantor::workerRange(ref.n, workers, w, first, last);
      ref.waveAndSum(train, 1.0, first, last);
    });
    pool.run(workers, [&](int w) {
      int first, last;
      vantor::workerRange(ref.faces, workers, w, first, last);
      ref.faceNormals(first, last);
    });
    ref.boxes.assign(static_cast<std::size_t>(workers), vantor::Box3<double>{{1e308, 1e308, 1e308}, {-1e308, -1e308, -1e308}});
    pool.run(workers, [&](int w) {
      int first, last;
      vantor::workerRange(ref.n, workers, w, first, last);
      ref.vertexGeometry(first, last, ref.boxes[static_cast<std::size_t>(w)]);
    });
    benchmark::DoNotOptimize(ref.boxes.data());
  }
  state.SetItemsProcessed(state.iterations() * ref.n);
  state.counters["vertices"] = ref.n;
}
BENCHMARK(BM_StepReference)->ArgNames({"large", "workers"})->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StepNoVertices(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  vantor::WaveSurface surface;
  vantor::lookupWorkspace().nThreads = workers;
  int frame = 0;
  for (auto _ : state) surface.sw_SurfaceGo(frame++, 0.04);
  vantor::lookupWorkspace().nThreads = 1;
}
BENCHMARK(BM_StepNoVertices)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The weighted sum alone (`Superpone` over all vertices on the calling
// thread), without the wave's Integra and the geometry that follow it in a step.
void BM_SuperponeOnly(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  SWMalla& mesh = s.surface->mesh;
  for (auto _ : state) mesh.Superpone(0, mesh.numVrtx);
  state.SetItemsProcessed(state.iterations() * mesh.numVrtx);
}
BENCHMARK(BM_SuperponeOnly)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
