#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mesh/MeshTestSupport.h"
#include "swcore/common/FileIO.h"
#include "swcore/foam/FoamMesh.h"
#include "swcore/host/VT_Image.h"
#include "swcore/mesh/SWMalla.h"

using vantor::VT_Image;

namespace {

// A built 3 m × 3 m grid of side 0.1 (its rest box is centred on the origin).
void buildDefault(SWMalla& mesh) {
  mesh.Init(nullptr);
  mesh.resetToHexaMesh(3.0, 3.0, 0.1);
}

const SWMalla::VertexSw* vertexAt(const SWMalla& mesh, double x, double z) {
  for (const auto& v : mesh.vertices)
    if (v.initPos.x == x && v.initPos.z == z) return &v;
  return nullptr;
}

}  // namespace

TEST(TextureUV, RestBoxCornersMapToZeroAndOne) {
  SWMalla mesh;
  buildDefault(mesh);
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::UV_INVALID));
  const auto& box = mesh.initLocBBox;
  // The grid's first vertex sits on the box's minimum corner, its last even-row end on the maximum x.
  const SWMalla::VertexSw* low = vertexAt(mesh, box.min.x, box.min.z);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->uvw, vantor::Vector3<float>(0.0f, 0.0f, 0.0f));
  const SWMalla::VertexSw* high = vertexAt(mesh, box.max.x, box.max.z);
  ASSERT_NE(high, nullptr);
  EXPECT_FLOAT_EQ(high->uvw.x, 1.0f);
  EXPECT_FLOAT_EQ(high->uvw.z, 1.0f);
  EXPECT_EQ(high->uvw.y, 0.0f);
  // Everything in between is linear in the rest position and stays put when the surface moves.
  for (const auto& v : mesh.vertices) {
    EXPECT_NEAR(v.uvw.x, (v.initPos.x - box.min.x) / (box.max.x - box.min.x), 1e-6);
    EXPECT_NEAR(v.uvw.z, (v.initPos.z - box.min.z) / (box.max.z - box.min.z), 1e-6);
  }
}

TEST(TextureUV, AFlatRestBoxAxisGivesZero) {
  // Four vertices on a line along x: no extent along z.
  SWMalla mesh;
  mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  mesh.vertices.resize(4);
  mesh.numVrtx = 4;
  for (unsigned i = 0; i < 4; ++i) mesh.vertices[i].initPos = {double(i), 0.0, 5.0};
  mesh.CalculateInitLocBBox(true);
  mesh.refFlags().set(SWMalla::UV_INVALID);
  mesh.calculateUV();
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(mesh.vertices[i].uvw.x, i / 3.0f);
    EXPECT_EQ(mesh.vertices[i].uvw.z, 0.0f) << "finite, not 0 · ∞";
  }
  // Only while the bit is set.
  mesh.vertices[0].uvw.x = 0.5f;
  mesh.calculateUV();
  EXPECT_EQ(mesh.vertices[0].uvw.x, 0.5f);
}

TEST(TextureGizmo, FitsTheGridAndMovesAndScales) {
  SWMalla mesh;
  buildDefault(mesh);
  mesh.FitTextureGizmo();
  TextureGizmo& g = mesh.textureGizmo;
  double dx = 0, dz = 0;
  mesh.CalculateDimXDimZInit(dx, dz);
  EXPECT_NEAR(g.centre.x, 0.0, 1e-6);
  EXPECT_NEAR(g.centre.z, 0.0, 1e-6);
  EXPECT_EQ(g.centre.y, double(0.001f));
  EXPECT_NEAR(g.sizeU, dx, 1e-5);
  EXPECT_NEAR(g.sizeV, dz, 1e-5);

  g.Scale(10.0);  // both sizes grow by 1
  EXPECT_NEAR(g.sizeU, dx + 1.0, 1e-5);
  EXPECT_NEAR(g.box.max.x - g.box.min.x, dx + 1.0, 1e-5);

  // Move: the caller sets the centre, the rectangle follows, and the height follows the mesh.
  mesh.setpos({0.0, 2.5, 0.0});
  g.centre.x = 4.0;
  g.Move({});
  EXPECT_NEAR(g.box.min.x, 4.0 - g.sizeU / 2.0, 1e-5);
  EXPECT_DOUBLE_EQ(g.centre.y, 2.5 + double(0.001f));
  // A copied mesh owns its gizmo; a gizmo with no mesh sits at height 0.
  SWMalla copy(mesh);
  EXPECT_EQ(copy.textureGizmo.mesh, &copy);
  TextureGizmo loose;
  loose.Move({});
  EXPECT_DOUBLE_EQ(loose.centre.y, double(0.001f));
}

TEST(TextureGizmo, SaveAndLoadThroughTheSceneFileAllOrNothing) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  vantor::SetGlobalFile(file);
  TextureGizmo g;
  g.centre = {1.0, 2.0, 3.0};
  g.sizeU = 4.0f;
  g.sizeV = 5.0f;
  g.box = {{-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}};
  g.spare = 9;
  ASSERT_TRUE(g.Save());
  EXPECT_EQ(std::ftell(file), 8 * 4 + 3 * 8);
  std::rewind(file);
  TextureGizmo back;
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.centre, g.centre);
  EXPECT_EQ(back.sizeV, 5.0f);
  EXPECT_EQ(back.box.max.z, 3.0f);
  EXPECT_EQ(back.spare, 0) << "not stored";
  // A record cut short leaves the gizmo as it was.
  std::rewind(file);
  ASSERT_EQ(std::fflush(file), 0);
  std::FILE* shortFile = std::tmpfile();
  const float partial[3] = {7.0f, 7.0f, 7.0f};
  vantor::SetGlobalFile(shortFile);
  for (const float& f : partial) vantor::WriteFloat(&f, 1, nullptr);
  std::rewind(shortFile);
  EXPECT_FALSE(back.Load());
  EXPECT_EQ(back.sizeU, 4.0f);
  EXPECT_EQ(back.centre, g.centre);
  vantor::SetGlobalFile(nullptr);
  std::fclose(shortFile);
  std::fclose(file);
}

TEST(DepthMap, UniformMapsSetEveryFactor) {
  struct Case {
    unsigned char grey;
    double factor;
    const char* why;
  } cases[] = {{0, 1.0, "black"}, {255, 0.0, "white"}, {51, 0.8, "one fifth grey"}};
  for (const Case& c : cases) {
    SWMalla mesh;
    buildDefault(mesh);
    VT_Image map(1, 1, 8, 24);
    map.pixel(0, 0)[0] = c.grey;
    ASSERT_TRUE(mesh.applyDepthMap(map)) << c.why;
    for (const auto& v : mesh.vertices) ASSERT_DOUBLE_EQ(v.depthFactor, c.factor) << c.why;
  }
}

TEST(DepthMap, EachVertexReadsThePixelItsUVNames) {
  // A 4 × 2 map, every pixel different (first channel 10·x + 100·row-from-top,
  // other channels noise): rows count from the bottom for v, columns along u.
  VT_Image map(4, 2, 8, 24);
  for (unsigned x = 0; x < 4; ++x)
    for (unsigned y = 0; y < 2; ++y) {
      map.pixel(x, y)[0] = static_cast<unsigned char>(10 * x + 100 * y);
      map.pixel(x, y)[1] = 250;
      map.pixel(x, y)[2] = 3;
    }
  SWMalla mesh;
  buildDefault(mesh);
  ASSERT_TRUE(mesh.applyDepthMap(map));
  int seen[4][2] = {};
  for (const auto& v : mesh.vertices) {
    const unsigned column = std::min(3u, static_cast<unsigned>(v.uvw.x * 4));
    const unsigned rowFromBottom = std::min(1u, static_cast<unsigned>(v.uvw.z * 2));
    const unsigned rowFromTop = 1 - rowFromBottom;
    ASSERT_DOUBLE_EQ(v.depthFactor, 1.0 - (10 * column + 100 * rowFromTop) / 255.0);
    seen[column][rowFromTop]++;
  }
  for (auto& column : seen)
    for (int count : column) EXPECT_GT(count, 0) << "every pixel is used";

  // The same map as a grey PNG file gives the same factors.
  const std::string path = (std::filesystem::temp_directory_path() / "swcore-depth-map-test.png").string();
  ASSERT_TRUE(map.writeGrey(path.c_str()));
  SWMalla fromFile;
  buildDefault(fromFile);
  ASSERT_TRUE(fromFile.applyDepthMap(path.c_str()));
  for (unsigned k = 0; k < mesh.vertices.size(); ++k)
    ASSERT_EQ(fromFile.vertices[k].depthFactor, mesh.vertices[k].depthFactor);
  std::remove(path.c_str());
}

TEST(DepthMap, UnreadableMapsChangeNothing) {
  SWMalla mesh;
  buildDefault(mesh);
  VT_Image black(1, 1, 8, 24);
  ASSERT_TRUE(mesh.applyDepthMap(black));
  EXPECT_FALSE(mesh.applyDepthMap("/nonexistent/depth.png"));
  EXPECT_FALSE(mesh.applyDepthMap(std::filesystem::temp_directory_path().c_str()));
  EXPECT_FALSE(mesh.applyDepthMap(VT_Image()));
  for (const auto& v : mesh.vertices) ASSERT_EQ(v.depthFactor, 1.0);
}

TEST(FoamLayer, BuiltWithTheGridAndSizedByTheTextureResolution) {
  SWMalla mesh;
  buildDefault(mesh);
  ASSERT_NE(mesh.getFoam2(), nullptr);
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::FOAM_INVALID));
  auto& foam = *mesh.refFoam2();
  EXPECT_EQ(foam.getMesh(), &mesh);
  EXPECT_EQ(foam.getDensityField().nx(), 65u);
  EXPECT_EQ(foam.getDensityField().nz(), 65u);
  const VT_Image& image = foam.getImgTexture();
  EXPECT_EQ(image.width(), 64u);
  EXPECT_EQ(image.height(), 64u);
  // The node grid spans the rest box.
  EXPECT_NEAR(foam.getDensityField().box().max.x - foam.getDensityField().box().min.x,
              mesh.initLocBBox.max.x - mesh.initLocBBox.min.x, 1e-12);

  mesh.resetTextureResolution(16);
  EXPECT_EQ(foam.getDensityField().nx(), 17u);
  EXPECT_EQ(mesh.refFoam2(), &foam) << "rebuilt in place";
  foam.addDensity(3, 3, 1.0);
  mesh.clearFoam();
  EXPECT_EQ(foam.getDensityField()(3, 3), 0.0);
  EXPECT_TRUE(foam.getFlags().test(vantor::sw::FoamMesh<SWMalla>::IMAGE_INVALID));
  mesh.resetTextureResolution(8193);
  EXPECT_EQ(mesh.textureResolution, 16) << "an image of 8193² is refused";

  // A copy never shares the layer: it holds a clone, and assignment copies into its own.
  foam.addDensity(2, 5, 0.75);
  SWMalla copy(mesh);
  ASSERT_NE(copy.getFoam2(), nullptr);
  EXPECT_NE(copy.getFoam2(), mesh.getFoam2());
  EXPECT_EQ(copy.refFoam2()->getMesh(), &copy);
  EXPECT_EQ(copy.getFoam2()->getDensityField()(2, 5), 0.75);
  SWMalla assigned;
  buildDefault(assigned);
  auto* own = assigned.refFoam2();
  assigned = mesh;
  EXPECT_EQ(assigned.refFoam2(), own);
  EXPECT_EQ(own->getMesh(), &assigned);
  EXPECT_EQ(own->getDensityField()(2, 5), 0.75);
  assigned = SWMalla();
  EXPECT_EQ(assigned.getFoam2(), nullptr);
}

TEST(FoamLayer, AffectTextureDepositsAroundThePointInTheMeshFrame) {
  std::srand(21);
  SWMalla mesh;
  buildDefault(mesh);
  // The mesh is moved 10 m along x: the point (10, 0, 0) in the scene is the mesh's centre.
  mesh.setpos({10.0, 0.0, 0.0});
  mesh.refFlags().set(SWMalla::XFORM_INVALID);
  mesh.updateXformLocal();
  mesh.AffectTexture({10.0, 0.0, 0.0}, 10.0f);  // a = 1, radius 0.1 m, lower value 0.7
  const auto& field = mesh.getFoam2()->getDensityField();
  const unsigned centre = field.nx() / 2;
  EXPECT_GE(field(centre, centre), 0.7);
  double far = 0.0;
  unsigned touched = 0;
  for (unsigned i = 0; i < field.nx(); ++i)
    for (unsigned j = 0; j < field.nz(); ++j) {
      if (field(i, j) > 0.0) ++touched;
      const double x = field.box().min.x + i * field.spacing().x;
      const double z = field.box().min.y + j * field.spacing().y;
      if (std::hypot(x, z) > 0.3) far = std::max(far, field(i, j));
    }
  EXPECT_EQ(far, 0.0);
  EXPECT_GT(touched, 4u);
  // No amount, no foam; a point through a singular placement paints nothing.
  SWMalla other;
  buildDefault(other);
  other.AffectTexture({0.0, 0.0, 0.0}, 0.0f);
  other.xform.m[0][0] = other.xform.m[1][1] = other.xform.m[2][2] = 0.0;
  other.AffectTexture({0.0, 0.0, 0.0}, 10.0f);
  const auto& clean = other.getFoam2()->getDensityField();
  for (unsigned k = 0; k < clean.size(); ++k) ASSERT_EQ(clean.data()[k], 0.0);
}
