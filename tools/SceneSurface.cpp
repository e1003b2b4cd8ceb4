#include "tools/SceneSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "swcore/foam/FoamMesh.h"
#include "swcore/host/DameRandom.h"
#include "swcore/host/VT_Image.h"
#include "swcore/host/HostServices.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/Wave.h"
#include "tools/ExpressionWave.h"

namespace swtool {

SceneSurface::SceneSurface() = default;

SceneSurface::~SceneSurface() {
  // The registry deletes the waves; the surface itself does not.
  if (surface_) surface_->sw_Destroy();
}

bool SceneSurface::build(const Scene& scene) {
  error_.clear();
  waves_.clear();
  foldingOceans_.clear();
  expressions_.clear();
  bakedOcean_ = nullptr;
  foam_ = scene.foam;
  if (surface_) surface_->sw_Destroy();
  surface_ = std::make_unique<vantor::WaveSurface>();
  vantor::WaveSurface& surface = *surface_;
  const SurfaceSettings& s = scene.surface;

  // The spectrum's phases and directions come from the process-wide random
  // source, drawn while its parameters are set below; seeding first makes
  // the run repeat exactly.
  vantor::SeedDameRandom(scene.seed);

  vantor::lookupWorkspace().sw_SetAxis(s.axis);
  surface.sw_Init(s.frameRate, s.workers);
  dt_ = 1.0 / s.frameRate;
  surface.setSurface_IDC_SW_Position_and_Angles({s.position[0], s.position[1], s.position[2]},
                                                {s.angles[0], s.angles[1], s.angles[2]});
  // Size and side together in one build: setting the size first would build
  // the grid once at the default 0.1 m side, which for a large surface is
  // far more vertices than the scene asks for.
  SWMalla& mesh = *surface.sw_GetSurface();
  mesh.resetToHexaMesh(s.sizeX, s.sizeZ, s.polygonSize);
  if (mesh.numVrtx <= 0 || mesh.numFaces <= 0) {
    error_ = "the library built no grid for the surface";
    return false;
  }
  // The triangles and UVs follow from the grid alone (the UVs from the rest
  // positions and their box); nothing below moves a rest position or a face.
  computeTopology();
  if (topologyReady_) topologyReady_();

  for (std::size_t i = 0; i < scene.waves.size(); ++i) {
    const WaveSettings& settings = scene.waves[i];
    // A wave without its own seed gets one from the scene's seed and its place.
    const std::uint32_t derivedSeed = (scene.seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u) & 0x7FFFFFFFu;
    const std::string path = "$.waves[" + std::to_string(i) + "]";
    const WaveKindInfo* kind = findWaveKind(settings.kind);
    SceneError problem;
    vantor::Wave* wave = nullptr;
    if (kind == nullptr || kind->create == nullptr)
      problem.message = "the wave kind '" + settings.kind + "' is not built into this tool";
    else
      wave = kind->create(settings, {derivedSeed, &scene}, problem);
    if (wave == nullptr) {
      error_ = path + problem.path + ": " + problem.message;
      return false;
    }
    wave->setWeight(static_cast<float>(settings.weight));
    wave->setIsActive(settings.active);
    vantor::VT_String name;
    if (settings.name.empty()) {
      name = surface.addWave(wave, vantor::VT_ASSIGN_ID);
    } else {
      wave->setNameId(vantor::VT_String(settings.name));
      name = surface.addWave(wave);
    }
    if (name.empty()) {
      delete wave;
      error_ = path + ": the surface refused the wave '" + settings.name + "'";
      return false;
    }
    // From here the surface owns the wave.
    if (kind->attached != nullptr && !kind->attached(*wave, settings, mesh, problem)) {
      error_ = path + problem.path + ": " + problem.message;
      return false;
    }
    waves_.emplace_back(name.str(), settings.kind);
    if (const auto* expression = dynamic_cast<const ExpressionWave*>(wave)) expressions_.emplace_back(i, expression);
    // An FFT ocean tile (of whichever kind carries one) feeds the ocean
    // outputs and the folding foam.
    if (auto* ocean = dynamic_cast<vantor::DVStatisticalOceanWave*>(wave)) {
      if (oceanBake_ && bakedOcean_ == nullptr) {
        ocean->setFoldingMeasure(true);
        bakedOcean_ = ocean;
      }
      if (foam_.enabled && foam_.folding.amount > 0.0) {
        ocean->setFoldingMeasure(true);
        foldingOceans_.push_back(ocean);
      }
    }
  }

  if (foam_.enabled) {
    surface.setSurface_IDC_SW_TEXRES(foam_.resolution);
    surface.setSurface_IDC_SW_TEXPROP(static_cast<float>(foam_.diffusion));
    surface.setSurface_IDC_SW_TEXDIE(static_cast<float>(foam_.dissipation));
    surface.sw_EnableTexture(true);
    if (mesh.getFoam2() == nullptr) {
      error_ = "$.foam: the library built no foam layer";
      return false;
    }
    if (!foam_.depthMap.empty() && !mesh.applyDepthMap(foam_.depthMap.c_str())) {
      error_ = "$.foam.depthMap: cannot read '" + foam_.depthMap +
               "' as a PNG or JPEG image (missing, not a regular file, damaged, or larger than " +
               std::to_string(vantor::VT_Image::kMaxSide) + " pixels a side)";
      return false;
    }
  }

  surface.sw_Reset(false, 0.0);
  // A formula that is not finite at t = 0 is found before any frame.
  if (!checkExpressions()) return false;
  return true;
}

bool SceneSurface::checkExpressions() {
  for (const auto& [index, wave] : expressions_) {
    ExpressionProblem problem;
    if (!wave->fault(problem)) continue;
    error_ = "$.waves[" + std::to_string(index) + "]." + problem.where + ": " + problem.message;
    return false;
  }
  return true;
}

void SceneSurface::computeTopology() {
  const SWMalla& mesh = *surface_->sw_GetSurface();
  const std::uint32_t vertexCount = static_cast<std::uint32_t>(mesh.numVrtx);
  const vantor::sw::VertexSw* first = mesh.vertices.data();

  // The library winds its faces so that (p2 − p0) × (p1 − p0) is the front
  // normal; OBJ and PLY readers take (p1 − p0) × (p2 − p0), so corners 1 and
  // 2 are swapped to keep the faces facing the way the normals point.
  triangles_.resize(3 * std::size_t(mesh.numFaces));
  for (int f = 0; f < mesh.numFaces; ++f) {
    const FaceMeshSw& face = mesh.faces[static_cast<std::uint32_t>(f)];
    const int order[3] = {0, 2, 1};
    for (int c = 0; c < 3; ++c) {
      const std::ptrdiff_t index = face.vrtx[order[c]] - first;
      // Corners point into the vertex array; anything else would be a library fault.
      triangles_[3 * std::size_t(f) + c] =
          (index >= 0 && index < std::ptrdiff_t(vertexCount)) ? static_cast<std::uint32_t>(index) : 0u;
    }
  }

  // Planar UVs over the rest box, u along x and v along z: the library's own.
  uvs_.resize(2 * std::size_t(vertexCount));
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const vantor::Vector3<float>& uvw = mesh.vertices[i].uvw;
    uvs_[2 * i] = uvw.x;
    uvs_[2 * i + 1] = uvw.z;
  }

  // Signed rest areas of the faces in the x–z plane, for the crest foam
  // (8 bytes a face: not held when the scene deposits none).
  if (!(foam_.enabled && foam_.crests.amount > 0.0)) {
    std::vector<double>().swap(restFaceAreas_);
    return;
  }
  restFaceAreas_.resize(std::size_t(mesh.numFaces));
  for (int f = 0; f < mesh.numFaces; ++f) {
    const FaceMeshSw& face = mesh.faces[static_cast<std::uint32_t>(f)];
    const vantor::Vector3<double>& a = face.vrtx[0]->initPos;
    const vantor::Vector3<double>& b = face.vrtx[1]->initPos;
    const vantor::Vector3<double>& c = face.vrtx[2]->initPos;
    restFaceAreas_[std::size_t(f)] = 0.5 * ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
  }
}

void SceneSurface::step(int frame) {
  surface_->sw_SurfaceGo(frame, dt_);
  if (!foam_.enabled) return;
  if (foam_.folding.amount > 0.0) depositFoldingFoam();
  if (foam_.crests.amount > 0.0) depositCrestFoam();
}

void SceneSurface::setClockAfter(int frames) {
  double t = 0.0;
  for (int f = 0; f < frames; ++f) t += dt_;
  surface_->time = t;
  surface_->transportClock = t;
  surface_->frame = frames;
  surface_->dt = frames > 0 ? dt_ : 0.0;
}

void SceneSurface::depositFoldingFoam() {
  SWMalla& mesh = *surface_->sw_GetSurface();
  auto* foam = mesh.refFoam2();
  if (foam == nullptr) return;
  const auto& field = foam->getDensityField();
  const std::uint32_t nx = field.nx(), nz = field.nz();
  if (nx < 2 || nz < 2) return;
  for (const vantor::DVStatisticalOceanWave* ocean : foldingOceans_) {
    const vantor::StatisticalOceanSurface_OwnFFT* tile = ocean->getOceanTile();
    if (tile == nullptr || !tile->isValid() || !ocean->isActive()) continue;
    // The ocean lays its tile once over the rest box, as the foam layer lies:
    // node i of nx − 1 cells sits at tile cell i · M / (nx − 1).
    const double cellsPerNodeX = double(tile->getM()) / double(nx - 1);
    const double cellsPerNodeZ = double(tile->getN()) / double(nz - 1);
    const double scale = foam_.folding.amount * dt_ * ocean->getWeight();
    for (std::uint32_t i = 0; i < nx; ++i)
      for (std::uint32_t j = 0; j < nz; ++j) {
        float measure = 0.0f;
        tile->texture_ij(int(i * cellsPerNodeX + 0.5), int(j * cellsPerNodeZ + 0.5), measure);
        if (measure > foam_.folding.threshold) foam->addDensity(i, j, scale * (measure - foam_.folding.threshold));
      }
  }
}

void SceneSurface::depositCrestFoam() {
  SWMalla& mesh = *surface_->sw_GetSurface();
  auto* foam = mesh.refFoam2();
  if (foam == nullptr || restFaceAreas_.size() != std::size_t(mesh.numFaces)) return;
  const auto& field = foam->getDensityField();
  const std::uint32_t nx = field.nx(), nz = field.nz();
  if (nx == 0 || nz == 0) return;
  // Faces are measured in the mesh frame: the current positions taken back through the placement.
  const vantor::Matrix4<double> toLocal = mesh.getXform().inverse();
  const double scale = foam_.crests.amount * dt_;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const double restArea = restFaceAreas_[std::size_t(f)];
    if (!(std::fabs(restArea) > 0.0)) continue;
    const FaceMeshSw& face = mesh.faces[static_cast<std::uint32_t>(f)];
    const vantor::Vector3<double> a = toLocal.transformPoint(face.vrtx[0]->position);
    const vantor::Vector3<double> b = toLocal.transformPoint(face.vrtx[1]->position);
    const vantor::Vector3<double> c = toLocal.transformPoint(face.vrtx[2]->position);
    // A face squeezed to a fraction J of its rest area has the folding
    // measure 1 − J (J ≤ 0 once it has folded over).
    const double signedArea = 0.5 * ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
    const double measure = 1.0 - signedArea / restArea;
    if (!(measure > foam_.crests.threshold)) continue;
    // Deposited at every node that the face covers at rest, so that the
    // foam does not depend on how the grid's faces fall among the nodes.
    const double amount = scale * (measure - foam_.crests.threshold);
    const vantor::Vector3<double>& p0 = face.vrtx[0]->initPos;
    const vantor::Vector3<double>& p1 = face.vrtx[1]->initPos;
    const vantor::Vector3<double>& p2 = face.vrtx[2]->initPos;
    const auto& inverse = field.inverseSpacing();
    const auto& min = field.box().min;
    auto nodeSpan = [](double lo, double hi, double origin, double inv, std::uint32_t count, std::uint32_t& first,
                       std::uint32_t& last) {
      const double a = std::ceil((lo - origin) * inv), b = std::floor((hi - origin) * inv);
      if (!(b >= 0.0 && a < double(count) && a <= b)) return false;
      first = std::uint32_t(std::max(0.0, a));
      last = std::uint32_t(std::min(double(count - 1), b));
      return true;
    };
    std::uint32_t i0, i1, j0, j1;
    if (!nodeSpan(std::min({p0.x, p1.x, p2.x}), std::max({p0.x, p1.x, p2.x}), min.x, inverse.x, nx, i0, i1) ||
        !nodeSpan(std::min({p0.z, p1.z, p2.z}), std::max({p0.z, p1.z, p2.z}), min.y, inverse.y, nz, j0, j1))
      continue;
    const auto& spacing = field.spacing();
    for (std::uint32_t i = i0; i <= i1; ++i)
      for (std::uint32_t j = j0; j <= j1; ++j) {
        const double x = min.x + i * spacing.x, z = min.y + j * spacing.y;
        const double e0 = (p1.x - p0.x) * (z - p0.z) - (p1.z - p0.z) * (x - p0.x);
        const double e1 = (p2.x - p1.x) * (z - p1.z) - (p2.z - p1.z) * (x - p1.x);
        const double e2 = (p0.x - p2.x) * (z - p2.z) - (p0.z - p2.z) * (x - p2.x);
        const bool inside = (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
        if (inside) foam->addDensity(i, j, amount);
      }
  }
}

void SceneSurface::readOceanTile(OceanTileFrame& tile) const {
  const vantor::StatisticalOceanSurface_OwnFFT* ocean = bakedOcean_ ? bakedOcean_->getOceanTile() : nullptr;
  if (ocean == nullptr || !ocean->isValid()) {
    tile = OceanTileFrame{};
    return;
  }
  tile.M = static_cast<std::uint32_t>(ocean->getM());
  tile.N = static_cast<std::uint32_t>(ocean->getN());
  tile.sizeX = ocean->getSizeX();
  tile.sizeZ = ocean->getSizeZ();
  const std::size_t cells = std::size_t(tile.M) * tile.N;
  tile.displacement.resize(3 * cells);
  tile.folding.resize(cells);
  for (std::uint32_t i = 0; i < tile.M; ++i)
    for (std::uint32_t j = 0; j < tile.N; ++j) {
      const std::size_t k = std::size_t(i) * tile.N + j;
      vantor::Vector3<float> d;
      ocean->disp_ij(int(i), int(j), d);
      tile.displacement[3 * k] = d.x;
      tile.displacement[3 * k + 1] = d.y;
      tile.displacement[3 * k + 2] = d.z;
      ocean->texture_ij(int(i), int(j), tile.folding[k]);
    }
}

void SceneSurface::readFoam(vantor::VT_Image& image) const {
  SWMalla& mesh = *surface_->sw_GetSurface();
  if (!foam_.enabled || mesh.refFoam2() == nullptr) {
    image.destroy();
    return;
  }
  image = mesh.refFoam2()->getImgTexture();
}

bool SceneSurface::readFrame(std::vector<float>& positions, std::vector<float>& normals, bool withNormals) {
  const SWMalla& mesh = *surface_->sw_GetSurface();
  const std::uint32_t n = static_cast<std::uint32_t>(mesh.numVrtx);
  positions.resize(3 * std::size_t(n));
  if (withNormals)
    normals.resize(3 * std::size_t(n));
  else
    normals.clear();
  bool finite = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    const vantor::sw::VertexSw& v = mesh.vertices[i];
    const double values[6] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z};
    for (int c = 0; c < 6; ++c) finite = finite && std::isfinite(values[c]);
    float* position = &positions[3 * std::size_t(i)];
    for (int c = 0; c < 3; ++c) position[c] = static_cast<float>(values[c]);
    if (!withNormals) continue;
    float* normal = &normals[3 * std::size_t(i)];
    for (int c = 0; c < 3; ++c) normal[c] = static_cast<float>(values[3 + c]);
  }
  if (!checkExpressions()) return false;
  if (!finite) {
    error_ = "the surface has a non-finite vertex position or normal at t = " + std::to_string(time()) +
             " s (a wave parameter drives the simulation out of range)";
    return false;
  }
  return true;
}

void SceneSurface::readRestPositions(std::vector<float>& positions) const {
  const SWMalla& mesh = *surface_->sw_GetSurface();
  const std::uint32_t n = static_cast<std::uint32_t>(mesh.numVrtx);
  const vantor::Matrix4<double>& xform = mesh.getXform();
  positions.resize(3 * std::size_t(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    const vantor::Vector3<double> p = xform.transformPoint(mesh.vertices[i].initPos);
    positions[3 * std::size_t(i)] = static_cast<float>(p.x);
    positions[3 * std::size_t(i) + 1] = static_cast<float>(p.y);
    positions[3 * std::size_t(i) + 2] = static_cast<float>(p.z);
  }
}

void SceneSurface::readRestPose(FrameBuffers& frame) const {
  readRestPositions(frame.positions);
  frame.normals.clear();
  frame.uvs = uvs_;
  frame.triangles = triangles_;
}

const SWMalla& SceneSurface::mesh() const { return surface_->mesh; }

std::uint32_t SceneSurface::vertexCount() const {
  return static_cast<std::uint32_t>(surface_->sw_GetSurface()->numVrtx);
}
std::uint32_t SceneSurface::faceCount() const {
  return static_cast<std::uint32_t>(surface_->sw_GetSurface()->numFaces);
}
double SceneSurface::time() const { return surface_->time; }

}  // namespace swtool
