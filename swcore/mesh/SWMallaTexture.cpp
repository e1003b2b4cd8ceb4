#include <algorithm>
#include <cmath>

#include "swcore/foam/FoamMesh.h"
#include "swcore/foam/FoamMeshRasterizer.h"
#include "swcore/host/VT_Image.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/mesh/WaterlineSource.h"

// Texture coordinates, the texture gizmo, depth maps and the foam layer's
// life on the mesh.

namespace {

float clampUnitFloat(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 1 / extent, or 0 where the extent is zero or not finite (so that the
// coordinate along that axis is 0, not 0 · ∞).
double inverseExtent(double extent) {
  const double inverse = 1.0 / extent;
  return std::isfinite(inverse) ? inverse : 0.0;
}

}  // namespace

void SWMalla::calculateUV() {
  if (!flags.test(UV_INVALID)) return;
  const vantor::Box3<double>& box = initLocBBox;
  const double inverseX = inverseExtent(box.max.x - box.min.x);
  const double inverseZ = inverseExtent(box.max.z - box.min.z);
  const float minX = static_cast<float>(box.min.x);
  const float minZ = static_cast<float>(box.min.z);
  for (VertexSw& v : vertices) {
    // The offset in single precision, the scale in double.
    const double u = static_cast<double>(static_cast<float>(v.initPos.x) - minX) * inverseX;
    const double w = static_cast<double>(static_cast<float>(v.initPos.z) - minZ) * inverseZ;
    v.uvw = {clampUnitFloat(static_cast<float>(u)), 0.0f, clampUnitFloat(static_cast<float>(w))};
  }
  flags.clear(UV_INVALID);
}

void SWMalla::FitTextureGizmo() {
  float minX = 9999.0f, minZ = 9999.0f, maxX = -9999.0f, maxZ = -9999.0f;
  for (const VertexSw& v : vertices) {
    const float x = static_cast<float>(v.initPos.x);
    const float z = static_cast<float>(v.initPos.z);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
  textureGizmo.box.min.x = minX;
  textureGizmo.box.min.z = minZ;
  textureGizmo.box.max.x = maxX;
  textureGizmo.box.max.z = maxZ;
  textureGizmo.centre.y = static_cast<double>(0.001f);
  textureGizmo.sizeU = maxX - minX;
  textureGizmo.sizeV = maxZ - minZ;
  textureGizmo.centre.x = (maxX + minX) / 2.0f;
  textureGizmo.centre.z = (maxZ + minZ) / 2.0f;
}

void SWMalla::AffectTexture(const vantor::Vector3<double>& p, float amount) {
  if (foamMesh == nullptr) return;
  // q = p · xform⁻¹ in single precision; only x and z are used.
  const vantor::Matrix4<double> inverse = xform.inverse();
  float m[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = static_cast<float>(inverse.m[r][c]);
  const float px = static_cast<float>(p.x), py = static_cast<float>(p.y), pz = static_cast<float>(p.z);
  const float qx = px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0];
  const float qz = px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2];
  if (!std::isfinite(qx) || !std::isfinite(qz) || !std::isfinite(amount)) return;
  const float a = clampUnitFloat(0.1f * amount);
  const float radius = std::clamp(0.1f * amount, 0.0f, 0.1f);
  // The rasteriser derives the lower value clamp(a − 0.2·a − 0.1, 0, 1) itself.
  vantor::sw::FoamMeshRasterizer rasterizer(*foamMesh);
  rasterizer.rasterizeCircle({qx, qz, radius}, a);
}

namespace {

// Paints each stroke it is handed into the mesh's foam layer.
class WakeFoamPainter final : public vantor::WaterlineVisitor {
 public:
  WakeFoamPainter(const SWMalla& mesh, vantor::sw::FoamMesh<SWMalla>& foam, double dt)
      : mesh(mesh), rasterizer(foam), box(foam.getDensityField().box()), toLocal(mesh.getXform().inverse()), dt(dt) {}

  void stroke(const vantor::WaterlineStroke& s) override {
    using vantor::Vector2;
    using vantor::Vector3;
    const float* n = s.faceNormal;
    const float* v = s.velocity;
    const float k = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
    const float strength = std::clamp(std::fabs(k) / 5.0f * s.strength, 0.0f, 1.0f);
    if (!std::isfinite(strength)) return;
    Vector2<double> uvA, uvB;
    if (!mesh.glb3DimProyToUV2Dim(Vector3<double>(s.p1[0], s.p1[1], s.p1[2]), uvA)) return;
    if (!mesh.glb3DimProyToUV2Dim(Vector3<double>(s.p2[0], s.p2[1], s.p2[2]), uvB)) return;
    const Vector2<double> extent{box.max.x - box.min.x, box.max.y - box.min.y};
    const Vector2<double> a{box.min.x + extent.x * uvA.x, box.min.y + extent.y * uvA.y};
    const Vector2<double> b{box.min.x + extent.x * uvB.x, box.min.y + extent.y * uvB.y};
    // Where the water line will have moved to over the step, in the mesh frame.
    const Vector3<double> drift = toLocal.transformVector(Vector3<double>(v[0], v[1], v[2])) * dt;
    const Vector2<double> d{drift.x, drift.z};
    if (!(std::sqrt(d.x * d.x + d.y * d.y) >= 0.001)) return;
    const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (!(length > 0.0)) return;
    const Vector2<double> e{(b.x - a.x) / length, (b.y - a.y) / length};
    const Vector2<double> a1{a.x + d.x - 0.1 * e.x, a.y + d.y - 0.1 * e.y};
    const Vector2<double> b1{b.x + d.x + 0.1 * e.x, b.y + d.y + 0.1 * e.y};
    using Triangle = vantor::sw::TRIANGLE2<vantor::sw::Triang2<double>>;
    rasterizer.rasterizeTriangle(Triangle{{a, a1, b1}}, strength);
    rasterizer.rasterizeTriangle(Triangle{{a, b1, b}}, strength);
  }

 private:
  const SWMalla& mesh;
  vantor::sw::FoamMeshRasterizer rasterizer;
  vantor::Box2<double> box;
  vantor::Matrix4<double> toLocal;
  double dt;
};

}  // namespace

void SWMalla::CalculateTexture3() {
  if (foamMesh == nullptr || waterlineSource == nullptr) return;
  // Strokes are placed through the texture coordinates, which must be current.
  calculateUV();
  WakeFoamPainter painter(*this, *foamMesh, waterlineSource->waterlineStepTime());
  waterlineSource->visitWaterlines(painter);
}

bool SWMalla::applyDepthMap(const char* path) {
  vantor::VT_Image image;
  if (!image.read(path)) return false;
  return applyDepthMap(image);
}

bool SWMalla::applyDepthMap(const vantor::VT_Image& source) {
  vertexAttributesChanged();
  const std::uint32_t width = source.width();
  const std::uint32_t height = source.height();
  if (width == 0 || height == 0 || source.empty()) return false;
  // The map is addressed by texture coordinates, which must be current.
  if (flags.test(INIT_BBOX_INVALID)) CalculateInitLocBBox(false);
  calculateUV();
  // Rows are counted from the image's bottom (v = 0 at the bottom, as a
  // texture is laid on the surface): row r of the flipped image.
  auto cell = [](float t, std::uint32_t count) -> std::uint32_t {
    const double scaled = static_cast<double>(t) * count;
    if (!(scaled > 0.0)) return 0;
    return scaled >= count - 1.0 ? count - 1 : static_cast<std::uint32_t>(scaled);
  };
  for (VertexSw& v : vertices) {
    const std::uint32_t column = cell(v.uvw.x, width);
    const std::uint32_t row = height - 1 - cell(v.uvw.z, height);
    // First channel of the pixel the column and row name (the grey value of a grey map).
    const unsigned char grey = source.pixel(column, row)[0];
    v.depthFactor = 1.0 - grey / 255.0;
  }
  return true;
}

void SWMalla::resetFoamMesh() {
  if (!flags.test(FOAM_INVALID)) return;
  if (foamMesh == nullptr) foamMesh = new vantor::sw::FoamMesh<SWMalla>(this);
  foamMesh->setMesh(this);
  foamMesh->clear();
  const double x0 = std::min(initLocBBox.min.x, initLocBBox.max.x);
  const double x1 = std::max(initLocBBox.min.x, initLocBBox.max.x);
  const double z0 = std::min(initLocBBox.min.z, initLocBBox.max.z);
  const double z1 = std::max(initLocBBox.min.z, initLocBBox.max.z);
  const auto r = static_cast<unsigned int>(textureResolution);
  foamMesh->setDensityFieldResolution(r, r, {{x0, z0}, {x1, z1}});
  foamMesh->setTextureResolution(r, r);
  flags.clear(FOAM_INVALID);
}

void SWMalla::clearFoam() {
  if (foamMesh != nullptr) foamMesh->clear();
}
