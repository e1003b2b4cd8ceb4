#include "swcore/surface/WaveSurface.h"

#include <cmath>
#include <cstdio>

#include "swcore/bodies/SwBody.h"
#include "swcore/common/WorkerPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/waves/SpringsWave.h"
#include "swcore/waves/Wave.h"

namespace vantor {

WaveSurface::WaveSurface() {
  mesh.Init(this);
  mesh.setSumTermSource(this);
  mesh.setWaterlineSource(this);
}

WaveSurface::~WaveSurface() {
  bodyLists.release();
  for (auto& [type, list] : wavesByType) delete list;
  wavesByType.clear();
  waves.release();
}

// Each surface owns its per-type arrays (its destructor and deleteAllWaves
// free them), so a copy gets arrays of its own holding the same wave pointers;
// sharing them would free them twice.
static std::map<std::pair<int, unsigned int>, ArrayOfPtr<Wave, VT_NO>*> copyTypeIndex(
    const std::map<std::pair<int, unsigned int>, ArrayOfPtr<Wave, VT_NO>*>& source) {
  std::map<std::pair<int, unsigned int>, ArrayOfPtr<Wave, VT_NO>*> copy;
  for (const auto& [type, list] : source) copy[type] = new ArrayOfPtr<Wave, VT_NO>(*list);
  return copy;
}

WaveSurface::WaveSurface(const WaveSurface& other)
    : waves(other.waves),
      wavesByType(copyTypeIndex(other.wavesByType)),
      mesh(other.mesh),
      frame(other.frame),
      dt(other.dt),
      time(other.time),
      transportClock(other.transportClock),
      rate(other.rate),
      bodyLists(other.bodyLists),
      invRate(other.invRate),
      invRateD(other.invRateD),
      textureEnabled(other.textureEnabled),
      subObject(other.subObject) {
  mesh.setSumTermSource(this);
  mesh.setWaterlineSource(this);
}

WaveSurface& WaveSurface::operator=(const WaveSurface& other) {
  if (this == &other) return *this;
  waves = other.waves;
  auto typeIndex = copyTypeIndex(other.wavesByType);
  for (auto& [type, list] : wavesByType) delete list;
  wavesByType = std::move(typeIndex);
  mesh = other.mesh;
  frame = other.frame;
  dt = other.dt;
  time = other.time;
  transportClock = other.transportClock;
  rate = other.rate;
  bodyLists = other.bodyLists;
  invRate = other.invRate;
  invRateD = other.invRateD;
  textureEnabled = other.textureEnabled;
  subObject = other.subObject;
  mesh.setSumTermSource(this);
  mesh.setWaterlineSource(this);
  return *this;
}

void WaveSurface::sw_Init(int rateValue, int nThreads) {
  lookupWorkspace().sw_SetNThreads(nThreads);
  if (!pool) pool = std::make_unique<WorkerPool>();
  // A refusal here is not final: the step asks again.
  pool->prepare(nThreads > 1 ? nThreads : 1);
  rate = rateValue;
  bodyLists.clear();
  invRate = 1.0f / static_cast<float>(rate);
  invRateD = invRate;
  mesh.Init(this);
  mesh.setSumTermSource(this);
  mesh.setWaterlineSource(this);
}

// A wave counts in the sum only when its records cover every vertex: one
// bound to another mesh, or not yet resized, is left out whole, so that
// every range sums the same waves.
static bool coversMesh(const Wave& w, int numVrtx) {
  return w.getCurDeform().size() == static_cast<std::uint32_t>(numVrtx);
}

void WaveSurface::appendSumTerms(int numVrtx, Array<SumTerm>& terms) const {
  for (const Wave* w : waves)
    if (w->isActive() && coversMesh(*w, numVrtx))
      terms.append({static_cast<double>(w->getWeight()), w->getCurDeform().data()});
}

// The springs family: waves made for bodies, control points and perturbation waves.
static bool transportedKind(const Wave& w) {
  return w.getMode() == Wave::W_DAE || w.getType() == Wave::TYPE_CONTROL_POINTS ||
         w.getType() == Wave::TYPE_PERTURBATION;
}

void WaveSurface::appendTransported(int numVrtx, Array<TransportedRecords>& records) const {
  // Taken without `refCurDeform`: within a step this runs between the
  // springs passes. A springs wave whose working arrays hold its records
  // has them written by the transport as well; the others are told once the
  // transport has written (`transportedRecordsChanged`).
  for (Wave* w : waves) {
    if (!transportedKind(*w) || !coversMesh(*w, numVrtx)) continue;
    TransportedRecords t{const_cast<sw::VertexDeformation*>(w->getCurDeform().data())};
    if (auto* springs = dynamic_cast<SpringsWave*>(w)) {
      const SpringsWave::VerticalArrays arrays = springs->verticalArrays();
      t.heights = arrays.heights;
      t.velocities = arrays.velocities;
    }
    records.append(t);
  }
}

void WaveSurface::transportedRecordsChanged() {
  // The waves whose working arrays the transport wrote are left as current:
  // nothing else wrote their records since `appendTransported`.
  for (Wave* w : waves) {
    if (!transportedKind(*w)) continue;
    auto* springs = dynamic_cast<SpringsWave*>(w);
    if (springs == nullptr || springs->verticalArrays().heights == nullptr) w->recordsChanged();
  }
}

void WaveSurface::sw_Destroy() {
  EliminaOlas();
  bodyLists.clear();
}

void WaveSurface::EliminaOlas() {
  // Bodies that drive one of these waves as their wake let go of it first.
  SwWorkspace& workspace = lookupWorkspace();
  SwBody* first = workspace.rootBody != nullptr ? workspace.rootBody->next : nullptr;
  for (Wave* wave : waves)
    for (SwBody* b = first; b != nullptr; b = b->next)
      if (b->refWake() == wave) b->setWakeId(VT_String());
  deleteAllWaves();
}

void WaveSurface::sw_Reset(bool keepInitial, double t) {
  dt = 0.0;
  time = t;
  transportClock = 0.0;
  SwWorkspace& workspace = lookupWorkspace();
  for (SwBody* b = workspace.rootBody != nullptr ? workspace.rootBody->next : nullptr; b != nullptr; b = b->next) {
    if (b->refWake() != nullptr) {
      b->floatLine.clear();
      b->floatLine2.clear();
    }
    if (keepInitial)
      for (int k = 0; k < 3; ++k) {
        b->force[k] = b->initialForce[k];
        b->torque[k] = b->initialTorque[k];
      }
    b->CalculaBariSurf();
    b->UpdatePertur2(true);
  }
  mesh.flags.set(SWMalla::PLACEMENT_CHANGED);
  for (auto& vertex : mesh.vertices) vertex.velocity = Vector3<double>{};
  for (Wave* wave : waves) wave->reset(keepInitial, t);
  mesh.clearFoam();
}

void WaveSurface::setSurface_IDC_SW_POSITION(const Vector3<double>& p) {
  mesh.pos = p;
  mesh.flags.set(SWMalla::PLACEMENT_CHANGED | SWMalla::XFORM_INVALID);
  mesh.updateXformLocal();
}

void WaveSurface::setSurface_IDC_SW_ANGLES(const Vector3<double>& a) {
  mesh.angles = a;
  mesh.flags.set(SWMalla::PLACEMENT_CHANGED | SWMalla::XFORM_INVALID);
  mesh.updateXformLocal();
}

void WaveSurface::setSurface_IDC_SW_Position_and_Angles(const Vector3<double>& p, const Vector3<double>& a) {
  mesh.pos = p;
  mesh.angles = a;
  mesh.flags.set(SWMalla::PLACEMENT_CHANGED | SWMalla::XFORM_INVALID);
  mesh.updateXformLocal();
}

bool WaveSurface::setSurface_IDC_SW_SIZE(const Vector2<double>& size) {
  if (!mesh.resetSize(size.x, size.y)) return false;
  for (Wave* wave : waves) wave->resetWaveSurface();
  return true;
}

bool WaveSurface::setPoligonSize(const double& side) {
  if (!mesh.resetMeshHexaPoligonSide(side)) return false;
  for (Wave* wave : waves) wave->resetWaveSurface();
  return true;
}

void WaveSurface::setSurface_IDC_SW_TEXRES(const int& res) { mesh.resetTextureResolution(res); }

void WaveSurface::setSurface_IDC_SW_MATRIX(const Matrix4<double>& m) {
  Matrix4<double> normalised = m;
  for (int r = 0; r < 3; ++r) {
    double* row = normalised.m[r];
    const double squared = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    // A (near) zero row has no direction to keep; it stays as given.
    if (squared > 1.0e-56) {
      const double inv = 1.0 / std::sqrt(squared);
      row[0] *= inv;
      row[1] *= inv;
      row[2] *= inv;
    }
  }
  mesh.xform = normalised;
  mesh.flags.clear(SWMalla::XFORM_INVALID);
  mesh.flags.set(SWMalla::PLACEMENT_CHANGED);
}

void WaveSurface::setSurface_IDC_SW_TEXPROP(const float& v) { mesh.foamDiffusion = v; }

void WaveSurface::setSurface_IDC_SW_TEXDIE(const float& v) { mesh.foamDissipation = v; }

void WaveSurface::sw_EnableTexture(bool on) {
  textureEnabled = on;
  if (on) mesh.resetFoamMesh();
}

void WaveSurface::sw_SetSubObject(int v) { subObject = v; }

bool WaveSurface::sw_CustomMeshSetVertex(const Vector3<double>& p, int i) {
  if (i < 0 || i >= mesh.numVrtx || static_cast<unsigned>(i) >= mesh.vertices.size()) return false;
  // A box grid the last step left pending lists the vertices where the step left them.
  (void)mesh.boxGrid();
  SWMalla::VertexSw& vertex = mesh.vertices[static_cast<unsigned>(i)];
  vertex.position = p;
  vertex.index = static_cast<unsigned>(i);
  vertex.initPos = p;
  return true;
}

bool WaveSurface::sw_CustomMeshSetVertex(const Vector3<float>& p, int i) {
  return sw_CustomMeshSetVertex(Vector3<double>(p), i);
}

bool WaveSurface::sw_CustomMeshSetFace(int* const v, int f) {
  if (v == nullptr || f < 0 || f >= mesh.numFaces || static_cast<unsigned>(f) >= mesh.faces.size()) return false;
  for (int k = 0; k < 3; ++k) {
    if (v[k] < 0 || v[k] >= mesh.numVrtx || static_cast<unsigned>(v[k]) >= mesh.vertices.size()) return false;
  }
  // The host's second and third corners swap: the library winds its faces the other way.
  FaceMeshSw& face = mesh.faces[static_cast<unsigned>(f)];
  face.vrtx[0] = &mesh.vertices[static_cast<unsigned>(v[0])];
  face.vrtx[1] = &mesh.vertices[static_cast<unsigned>(v[2])];
  face.vrtx[2] = &mesh.vertices[static_cast<unsigned>(v[1])];
  return true;
}

void WaveSurface::sw_CalculateDepthAndIndex(const Vector3<double>& p, double& depth, int& index) const {
  CalculateDepthAndIndex(p, depth, index);
}

void WaveSurface::CalculateDepthAndIndex(const Vector3<double>& p, double& depth, int& index) const {
  mesh.CalculateDepthAndIndex(p, depth, index);
}

void WaveSurface::debugPrint() const {
  std::printf(" Waves : num = %u\n", waves.size());
  for (const Wave* wave : waves) std::printf("%s\n\n", wave->getCharNameId());
}

}  // namespace vantor
