// One simulation step: the clock, the waves' host-thread hooks, two worker
// passes over vertex ranges, then the mesh's derived geometry.

#include <memory>
#include <typeinfo>

#include "swcore/bodies/SwBody.h"
#include "swcore/common/WorkerPool.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMallaGeometryPass.h"
#include "swcore/mesh/SWMallaSumPass.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/Wave.h"

namespace vantor {

// --- Worker tasks --------------------------------------------------------------------

unsigned int WaveSurface::computeMeshTasks1_mt(void* arg) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(arg);
  WaveSurface& s = *args.surface;
  if (s.mesh.numVrtx < 1) return 0;
  int first = 0;
  int last = 0;
  workerRange(s.mesh.numVrtx, args.count, args.index, first, last);
  for (Wave* w : s.waves)
    if (w->isActive()) w->CalculateAccels(first, last);
  return 0;
}

namespace {

// Vertices per block when pass B runs the waves and the sum block by block:
// the block's vertex records (216 bytes each) and every wave's deformation
// records (64 bytes each) stay in the core's cache between the waves writing
// them and the sum reading them, instead of streaming through memory twice.
constexpr int kFusedBlock = 1024;

// Whether pass B may run block by block: every active wave is one of the
// library's kinds whose Integra evaluates each vertex from that vertex alone
// (so any split of the range gives the same bytes, and a call costs no more
// than its vertices), and the pass moves no heights across the grid (the
// transport waits for every range between its phases, once per range).
bool sumFollowsEachBlock(const ArrayOfPtr<Wave, VT_NO>& waves, const SumPass& pass) {
  if (pass.transport) return false;
  for (const Wave* w : waves) {
    if (!w->isActive()) continue;
    const std::type_info& kind = typeid(*w);
    if (kind != typeid(GerstnerWave) && kind != typeid(SpectrumWave) && kind != typeid(FractalWave) &&
        kind != typeid(DVStatisticalOceanWave))
      return false;
  }
  return true;
}

}  // namespace

unsigned int WaveSurface::computeMeshTasks2_mt(void* arg) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(arg);
  WaveSurface& s = *args.surface;
  if (s.mesh.numVrtx < 1) return 0;
  int first = 0;
  int last = 0;
  workerRange(s.mesh.numVrtx, args.count, args.index, first, last);
  if (sumFollowsEachBlock(s.waves, *args.sumPass)) {
    for (int block = first; block < last; block += kFusedBlock) {
      const int end = last - block > kFusedBlock ? block + kFusedBlock : last;
      for (Wave* w : s.waves)
        if (w->isActive()) w->Integra(s.time, block, end);
      superponeRange(s.mesh, block, end, *args.sumPass);
    }
    return 0;
  }
  for (Wave* w : s.waves)
    if (w->isActive()) w->Integra(s.time, first, last);
  superponeRange(s.mesh, first, last, *args.sumPass);
  return 0;
}

unsigned int WaveSurface::computeFaceNormals_mt(void* arg) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(arg);
  SWMalla& mesh = args.surface->mesh;
  int faceFirst = 0, faceLast = 0, vertexFirst = 0, vertexLast = 0;
  workerRange(mesh.numFaces, args.count, args.index, faceFirst, faceLast);
  workerRange(mesh.numVrtx, args.count, args.index, vertexFirst, vertexLast);
  faceAndVertexBands(mesh, faceFirst, faceLast, vertexFirst, vertexLast, args.geometry->toLocal,
                     args.geometry->results[args.index]);
  return 0;
}

unsigned int WaveSurface::computeVertexGeometry_mt(void* arg) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(arg);
  SWMalla& mesh = args.surface->mesh;
  int first = 0;
  int last = 0;
  workerRange(mesh.numVrtx, args.count, args.index, first, last);
  finishVertexBands(mesh, first, last, args.geometry->toLocal, args.geometry->results[args.index]);
  return 0;
}

bool WaveSurface::runPass(unsigned int (*task)(void*), int count, SumPass* sumPass, GeometryPass* geometry) {
  if (!pool) pool = std::make_unique<WorkerPool>();
  if (!pool->prepare(count)) return false;
  std::unique_ptr<Thread[]> threads(new Thread[count]);
  std::unique_ptr<WorkerArgs[]> args(new WorkerArgs[count]);
  for (int i = 0; i < count; ++i) {
    args[i] = WorkerArgs{i, this, count, sumPass, geometry};
    threads[i].entry = task;
    threads[i].arg = &args[i];
  }
  // Each record goes RUNNING → FINISHED on its worker, then JOINED here once
  // the whole pass has ended, in index order.
  Thread* records = threads.get();
  pool->run(count, [records](int i) {
    Thread& record = records[i];
    record.state = Thread::RUNNING;
    record.entry(record.arg);
    record.state = Thread::FINISHED;
  });
  for (int i = 0; i < count; ++i) records[i].state = Thread::JOINED;
  return true;
}

bool WaveSurface::deriveGeometry(int workers) {
  GeometryPass geometry;
  if (prepareGeometryPass(mesh, workers, geometry)) {
    // Each range writes its face normals band by band and gathers the
    // vertices that need no other range's faces; the second pass, once every
    // face normal is written, gathers the few at the range's ends.
    if (!runPass(computeFaceNormals_mt, workers, nullptr, &geometry)) return false;
    if (!runPass(computeVertexGeometry_mt, workers, nullptr, &geometry)) return false;
    if (finishGeometryPass(mesh, geometry)) return true;
    // A table that does not describe the faces leaves everything to the
    // serial functions below; the flags are still as the sum left them.
  }
  if (mesh.numFaces > 0) mesh.calculateFaceNormals(0, mesh.numFaces - 1);
  mesh.calculateVertexNormals();
  mesh.calculateVertexUpDir();
  mesh.CalculateBBox();
  return true;
}

// --- The step ----------------------------------------------------------------------------

void WaveSurface::sw_SurfaceGo(int frameNumber, double step) {
  const SwWorkspace& workspace = lookupWorkspace();
  // The thread count is read once per step; a count below 1 would leave
  // every vertex without a worker, so it counts as 1.
  const int workers = workspace.nThreads > 1 ? workspace.nThreads : 1;

  frame = frameNumber;
  dt = step;
  time += step;
  transportClock += step;

  for (Wave* w : waves)
    if (w->getMode() == Wave::W_WAVE) w->updateWave();

  // Bodies move their perturbation points with them and write their wakes,
  // one body after another in list order (bodies sharing a wake write it in
  // turn); the per-worker body lists are rebuilt when empty.
  for (SwBody* b = workspace.rootBody != nullptr ? workspace.rootBody->next : nullptr; b != nullptr; b = b->next) {
    if (b->active == 0) continue;
    b->UpdatePertur2(false);
    b->GenWave(b->refWake(), dt);
  }
  if (bodyLists.empty()) createObjectThreadArray();

  for (Wave* w : waves)
    if (w->getMode() == Wave::W_WAVE && w->isActive()) w->preIntegra(time);

  // The springs kinds read the vertices' state, stiffness and neighbours
  // from the mesh's compact tables, rebuilt here when those fields changed,
  // and their heights and velocities from their working arrays, reloaded
  // here when their records were written since the last step.
  bool tablesRefreshed = false;
  for (Wave* w : waves) {
    if (!w->isActive() || !w->getTypeFlag().test(___WaveTypeFlags::SPRINGS)) continue;
    if (!tablesRefreshed) mesh.refreshVertexTables();
    tablesRefreshed = true;
    if (auto* springs = dynamic_cast<SpringsWave*>(w)) springs->refreshVerticalState();
  }

  if (!runPass(computeMeshTasks1_mt, workers, nullptr)) return;

  SumPass sumPass;
  prepareSumPass(mesh, workers, sumPass);
  if (!runPass(computeMeshTasks2_mt, workers, &sumPass)) return;
  finishSumPass(mesh, sumPass);

  mesh.flags.set(SWMalla::SUM_DONE);
  if (!deriveGeometry(workers)) return;
  // The box grid follows the moved vertices, so that point lookups after the
  // sum (the foam painting below, bodies, the host) search the current
  // positions. Only a custom mesh's lookups read it: it is laid on the first
  // of them, from the positions the step leaves.
  mesh.deferVoxelization();
  if (textureEnabled) {
    mesh.CalculateTexture3();
    // A layer gone stale (a rebuilt or copied mesh) is laid anew before it steps.
    if (mesh.flags.test(SWMalla::FOAM_INVALID)) mesh.resetFoamMesh();
    if (mesh.foamMesh != nullptr) mesh.foamMesh->diffuseAndDisippate(dt, mesh.foamDiffusion, mesh.foamDissipation);
  }
}

}  // namespace vantor
