// The surface's bodies: the workspace's body list, the per-worker lists and
// the parallel force pass, and the operations bodies perform on the mesh.

#include <cstring>
#include <memory>

#include "swcore/bodies/SwBody.h"
#include "swcore/common/VT_String.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/SwBodyFactory.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"

namespace vantor {

namespace {

// The sentinel whose `next` heads the list; made with the first body.
SwBody& rootOf(SwWorkspace& workspace) {
  // The sentinel is created on first use and handed to the workspace together with the deleter
  // that frees it, so the workspace owns it from then on.
  if (workspace.rootBody == nullptr) workspace.adoptRootBody(new SwBody, [](SwBody* root) { delete root; });
  return *workspace.rootBody;
}

// Returns null when no sentinel exists yet, so lookups on an empty workspace walk nothing and do
// not create the sentinel.
SwBody* firstBody(SwWorkspace& workspace) {
  return workspace.rootBody != nullptr ? workspace.rootBody->next : nullptr;
}

}  // namespace

// Installs a plain factory if none is set, appends the new body at the tail by walking the whole
// list, and returns null if the factory yields nothing. The sentinel may already exist even when
// creation fails.
SwBody* WaveSurface::sw_BodyNew(unsigned int id, const char* name, int active) {
  SwWorkspace& workspace = lookupWorkspace();
  if (workspace.bodyFactory == nullptr) workspace.installBodyFactory(new SwPlainBodyFactory);
  SwBody& root = rootOf(workspace);
  SwBody* b = workspace.bodyFactory->Create();
  if (b == nullptr) return nullptr;
  b->surface = this;
  // init runs before id, from, active and name are assigned, so those assignments replace anything
  // init sets for them.
  b->init();
  SwBody* tail = &root;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = b;
  b->id = id;
  b->from = 1;
  b->active = active;
  copyToFixedBuffer(b->name, sizeof(b->name), name);
  // Emptying the per-worker lists makes both sw_BodyCalcForces (size check) and sw_SurfaceGo
  // (empty check) rebuild them with the new body included.
  bodyLists.clear();
  return b;
}

SwBody* WaveSurface::sw_BodyNew(const ArrayHandle& vertices, const ArrayHandle& faces, unsigned int id,
                                const char* name, int active) {
  SwBody* b = sw_BodyNew(id, name, active);
  if (b == nullptr) return nullptr;
  b->setArrVertex(vertices);
  b->setArrFace(faces);
  return b;
}

// The walk starts at the sentinel so the predecessor is at hand for unlinking. A body not in the
// list returns false and is not deleted. A removed body is deleted, so the caller's pointer
// becomes dangling.
bool WaveSurface::sw_BodyRemove(SwBody* b) {
  if (b == nullptr) return false;
  SwWorkspace& workspace = lookupWorkspace();
  if (workspace.rootBody == nullptr) return false;
  for (SwBody* before = workspace.rootBody; before->next != nullptr; before = before->next) {
    if (before->next != b) continue;
    before->next = b->next;
    delete b;
    bodyLists.clear();
    return true;
  }
  return false;
}

SwBody* WaveSurface::sw_BodyFirst() { return firstBody(lookupWorkspace()); }

SwBody* WaveSurface::sw_BodyNext(SwBody* b) { return b != nullptr ? b->next : nullptr; }

SwBody* WaveSurface::sw_BodyFind(unsigned int id) {
  for (SwBody* b = firstBody(lookupWorkspace()); b != nullptr; b = b->next)
    if (b->id == id) return b;
  return nullptr;
}

SwBody* WaveSurface::sw_BodyFind(const char* name) {
  if (name == nullptr) return nullptr;
  for (SwBody* b = firstBody(lookupWorkspace()); b != nullptr; b = b->next)
    if (VT_String::compareBytes(b->name, name) == 0) return b;
  return nullptr;
}

// Overwrites the id of the body found by name; it does not check whether another body already has
// that id.
SwBody* WaveSurface::sw_BodyFind(const char* name, unsigned int id) {
  SwBody* b = sw_BodyFind(name);
  if (b != nullptr) b->id = id;
  return b;
}

// Bodies are dealt round-robin and each is inserted at the front of its list. With 5 bodies and 2
// workers, list 0 holds 4, 2, 0 and list 1 holds 3, 1.
void WaveSurface::createObjectThreadArray() {
  SwWorkspace& workspace = lookupWorkspace();
  const int count = workspace.nThreads > 1 ? workspace.nThreads : 1;
  bodyLists.clear();
  bodyLists.resize(static_cast<std::uint32_t>(count));
  int k = 0;
  for (SwBody* b = firstBody(workspace); b != nullptr; b = b->next, ++k)
    bodyLists[static_cast<std::uint32_t>(k % count)].insert(0, b);
}

void WaveSurface::sw_BodyCalcForces() {
  const SwWorkspace& workspace = lookupWorkspace();
  const int workers = workspace.nThreads > 1 ? workspace.nThreads : 1;
  // Worker i takes list i: lists built for another count are rebuilt, so
  // that no worker reads a list that does not exist (or misses one).
  if (bodyLists.size() != static_cast<std::uint32_t>(workers)) createObjectThreadArray();
  // A single worker runs on the calling thread with index 0 and does not use the pool.
  if (workers == 1) {
    WorkerArgs args{0, this, 1, nullptr, nullptr};
    computeObjectTasks_mt(&args);
    return;
  }
  runPass(computeObjectTasks_mt, workers, nullptr);
}

unsigned int WaveSurface::computeObjectTasks_mt(void* arg) {
  const WorkerArgs& args = *static_cast<const WorkerArgs*>(arg);
  WaveSurface& s = *args.surface;
  // An index with no matching list returns without touching any body.
  if (args.index < 0 || static_cast<std::uint32_t>(args.index) >= s.bodyLists.size()) return 0;
  for (SwBody* b : s.bodyLists[static_cast<std::uint32_t>(args.index)]) {
    if (b->active == 0) continue;
    // The pending flags are set only around the sunken-face and floating-line computation. The
    // barycenter and force are computed after those results are final.
    b->refFlags().set(SwBody::FLAG_SUNKEN_PENDING | SwBody::FLAG_FLOATLINE_PENDING);
    b->CalculateSunkenFaces(SF_CUT);
    b->CalculateFloatingLine(0.0f);
    b->refFlags().clear(SwBody::FLAG_SUNKEN_PENDING | SwBody::FLAG_FLOATLINE_PENDING);
    b->CalculaBariSurf();
    // Force and torque are zeroed so that this pass's floating force starts from nothing.
    for (int k = 0; k < 3; ++k) b->force[k] = b->torque[k] = 0.0;
    b->CalculateFloatingForce();
  }
  return 0;
}

void WaveSurface::sw_GenKVariation() {
  for (SwBody* b = firstBody(lookupWorkspace()); b != nullptr; b = b->next)
    if (b->kDistance > 0.0f) b->DoKVariation();
}

// The mesh is marked changed even when the early return below skips regeneration. The invalid flag
// is cleared at the end, so repeated calls do nothing until the flag is set again.
void WaveSurface::sw_GenBodyStaticPoints() {
  mesh.vertexAttributesChanged();
  if (!mesh.flags.test(SWMalla::STATIC_POINTS_INVALID)) return;
  for (auto& vertex : mesh.vertices) vertex.state &= static_cast<unsigned char>(~sw::VertexSw::STATIC_POINT);
  for (SwBody* b = firstBody(lookupWorkspace()); b != nullptr; b = b->next)
    if (b->staticMode != 0) b->GenStaticPoints();
  mesh.flags.clear(SWMalla::STATIC_POINTS_INVALID);
}

void WaveSurface::sw_DelStaticPoints() {
  mesh.vertexAttributesChanged();
  for (auto& vertex : mesh.vertices) vertex.state &= static_cast<unsigned char>(~0x01u);
}

}  // namespace vantor

namespace vantor {

// Skips bodies that are inactive, have a zero auxValue, belong to another surface or have no
// waterline. It also skips segments with a negative surface vertex or a face outside the bound
// geometry.
void WaveSurface::visitWaterlines(WaterlineVisitor& visitor) {
  const SwWorkspace& workspace = lookupWorkspace();
  for (SwBody* b = workspace.rootBody != nullptr ? workspace.rootBody->next : nullptr; b != nullptr; b = b->next) {
    // A body floating on another surface paints that surface, not this one.
    if (b->active == 0 || b->auxValue == 0.0f || b->surface != this || b->floatLine.empty()) continue;
    SwBody::HostGeometry geometry;
    if (!b->bindHostGeometry(geometry)) continue;
    for (const Segmento& segment : b->floatLine) {
      if (segment.surfaceVertex < 0 || segment.face < 0 || segment.face >= geometry.numFaces) continue;
      visitor.stroke({segment.p1, segment.p2, segment.velocity, geometry.faces[segment.face].normal, b->auxValue});
    }
  }
}

}  // namespace vantor
