#include "tools/SceneSurface.h"

#include <cmath>
#include <limits>

#include "swcore/host/DameRandom.h"
#include "swcore/host/HostServices.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/DVStatisticalOceanWave.h"
#include "swcore/waves/Wave.h"

namespace swtool {

namespace {

// The largest resolutionPower the scene format takes.
std::int32_t largestOceanResolution() {
  if (const WaveKindInfo* ocean = findWaveKind("ocean"))
    for (const ParamInfo& p : ocean->params)
      if (p.key == "resolutionPower") return static_cast<std::int32_t>(p.max);
  return vantor::DVStatisticalOceanWave::kMaxResolutionPower;
}

}  // namespace

SceneSurface::SceneSurface() = default;

SceneSurface::~SceneSurface() {
  // The registry deletes the waves; the surface itself does not.
  if (surface_) surface_->sw_Destroy();
}

bool SceneSurface::build(const Scene& scene) {
  error_.clear();
  waves_.clear();
  if (surface_) surface_->sw_Destroy();
  surface_ = std::make_unique<vantor::WaveSurface>();
  vantor::WaveSurface& surface = *surface_;
  const SurfaceSettings& s = scene.surface;

  // The spectrum's phases and directions come from the process-wide random
  // source, drawn while its parameters are set below; seeding first makes
  // the run repeat exactly.
  vantor::SeedDameRandom(scene.seed);

  vantor::lookupWorkspace().sw_SetAxis(s.axis);
  // No tile larger than the scene format allows (2^11 cells a side, about
  // 300 MB): the library's own ceiling is higher.
  vantor::DVStatisticalOceanWave::setResolutionCeiling(largestOceanResolution());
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

  for (std::size_t i = 0; i < scene.waves.size(); ++i) {
    const WaveSettings& settings = scene.waves[i];
    // A wave without its own seed gets one from the scene's seed and its place.
    const std::uint32_t derivedSeed = (scene.seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u) & 0x7FFFFFFFu;
    std::string problem;
    vantor::Wave* wave = createSceneWave(settings, derivedSeed, problem);
    if (wave == nullptr) {
      error_ = "$.waves[" + std::to_string(i) + "]: " + problem;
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
      error_ = "$.waves[" + std::to_string(i) + "]: the surface refused the wave '" + settings.name + "'";
      return false;
    }
    waves_.emplace_back(name.str(), settings.kind);
  }

  surface.sw_Reset(false, 0.0);
  computeTopology();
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

  // Planar UVs over the rest box: u along x, v along z. The library's own
  // texture coordinates are not built yet, so the tool computes them the
  // same way from the rest positions.
  double minX = std::numeric_limits<double>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const vantor::Vector3<double>& p = mesh.vertices[i].initPos;
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  const double spanX = maxX > minX ? maxX - minX : 1.0;
  const double spanZ = maxZ > minZ ? maxZ - minZ : 1.0;
  uvs_.resize(2 * std::size_t(vertexCount));
  for (std::uint32_t i = 0; i < vertexCount; ++i) {
    const vantor::Vector3<double>& p = mesh.vertices[i].initPos;
    uvs_[2 * i] = static_cast<float>((p.x - minX) / spanX);
    uvs_[2 * i + 1] = static_cast<float>((p.z - minZ) / spanZ);
  }
}

void SceneSurface::step(int frame) { surface_->sw_SurfaceGo(frame, dt_); }

bool SceneSurface::readFrame(FrameBuffers& frame) {
  const SWMalla& mesh = *surface_->sw_GetSurface();
  const std::uint32_t n = static_cast<std::uint32_t>(mesh.numVrtx);
  frame.positions.resize(3 * std::size_t(n));
  frame.normals.resize(3 * std::size_t(n));
  bool finite = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    const vantor::sw::VertexSw& v = mesh.vertices[i];
    const double values[6] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z};
    for (int c = 0; c < 6; ++c) finite = finite && std::isfinite(values[c]);
    float* position = &frame.positions[3 * std::size_t(i)];
    float* normal = &frame.normals[3 * std::size_t(i)];
    for (int c = 0; c < 3; ++c) {
      position[c] = static_cast<float>(values[c]);
      normal[c] = static_cast<float>(values[3 + c]);
    }
  }
  frame.uvs = uvs_;
  frame.triangles = triangles_;
  if (!finite) {
    error_ = "the surface has a non-finite vertex position or normal at t = " + std::to_string(time()) +
             " s (a wave parameter drives the simulation out of range)";
    return false;
  }
  return true;
}

void SceneSurface::readRestPose(FrameBuffers& frame) const {
  const SWMalla& mesh = *surface_->sw_GetSurface();
  const std::uint32_t n = static_cast<std::uint32_t>(mesh.numVrtx);
  const vantor::Matrix4<double>& xform = mesh.getXform();
  frame.positions.resize(3 * std::size_t(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    const vantor::Vector3<double> p = xform.transformPoint(mesh.vertices[i].initPos);
    frame.positions[3 * std::size_t(i)] = static_cast<float>(p.x);
    frame.positions[3 * std::size_t(i) + 1] = static_cast<float>(p.y);
    frame.positions[3 * std::size_t(i) + 2] = static_cast<float>(p.z);
  }
  frame.normals.clear();
  frame.uvs = uvs_;
  frame.triangles = triangles_;
}

std::uint32_t SceneSurface::vertexCount() const {
  return static_cast<std::uint32_t>(surface_->sw_GetSurface()->numVrtx);
}
std::uint32_t SceneSurface::faceCount() const {
  return static_cast<std::uint32_t>(surface_->sw_GetSurface()->numFaces);
}
double SceneSurface::time() const { return surface_->time; }

}  // namespace swtool
