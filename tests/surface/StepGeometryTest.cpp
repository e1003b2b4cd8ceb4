#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/MeshTestSupport.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMallaGeometryPass.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveFactory.h"
#include "waves/TestWave.h"
#include "support/WorkerCount.h"

using swtest::WorkerCount;
// The step's derived geometry (face normals, normal sums, normals, up
// directions, box) computed over worker ranges must be the bytes of the
// serial SWMalla functions, whatever the worker count.

using swtest::TestWave;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

constexpr unsigned int kDerived = SWMalla::FACE_NORMALS_INVALID | SWMalla::VERTEX_NORMALS_INVALID |
                                  SWMalla::UP_DIRS_INVALID | SWMalla::BBOX_INVALID;

// Every byte the derived geometry writes, plus the positions it was derived from and the flag word.
std::vector<unsigned char> geometryBytes(const SWMalla& mesh) {
  std::vector<unsigned char> out;
  auto append = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (const auto& v : mesh.vertices) {
    append(&v.position, sizeof(v.position));
    append(&v.normalSum, sizeof(v.normalSum));
    append(&v.normal, sizeof(v.normal));
    append(&v.upDir, sizeof(v.upDir));
  }
  for (const auto& f : mesh.faces) append(&f.faceNormal, sizeof(f.faceNormal));
  append(&mesh.bbox, sizeof(mesh.bbox));
  const unsigned int flags = mesh.flags.value();
  append(&flags, sizeof(flags));
  return out;
}

// A tilted, displaced surface: a rotated placement makes the up directions
// differ from the normals, two waves make the faces differ from each other.
void addWaves(WaveSurface& s) {
  s.setSurface_IDC_SW_Position_and_Angles({0.5, -1.0, 2.0}, {10.0, 25.0, -5.0});
  auto* ripple = new TestWave();
  ripple->setNameId("Ripple");
  ASSERT_FALSE(s.addWave(ripple).empty());
  Wave* swell = vantor::WaveFactory().create(Wave::TYPE_GERSTNER);
  ASSERT_FALSE(s.addWave(swell).empty());
  s.sw_Reset(false, 0.0);
}

void stepFew(WaveSurface& s) {
  for (int k = 0; k < 3; ++k) s.sw_SurfaceGo(k, 0.05);
}

// Faces re-pointed after the face-sharing table was built: the table no
// longer describes the mesh and the step must not trust it.
// Rest positions changed keep the table right but give degenerate faces.
struct Tamper {
  const char* why;
  bool tableHolds;
  void (*apply)(SWMalla&);
};
const Tamper kTampers[] = {
    {"untouched grid", true, [](SWMalla&) {}},
    {"collapsed vertices: degenerate faces take (1, 0, 0)", true,
     [](SWMalla& m) {
       for (std::uint32_t i = 20; i < 26; ++i) m.vertices[i].initPos = m.vertices[19].initPos;
     }},
    {"a vertex at NaN: its faces take (1, 0, 0), the box skips it", true,
     [](SWMalla& m) { m.vertices[33].initPos.y = std::numeric_limits<double>::quiet_NaN(); }},
    {"no face-sharing table", false, [](SWMalla& m) { m.connectivity.destroy(); }},
    {"a face's corner moved to another vertex", false,
     [](SWMalla& m) { m.faces[7].vrtx[2] = &m.vertices[static_cast<std::uint32_t>(m.numVrtx - 1)]; }},
    {"a face with a repeated corner", false, [](SWMalla& m) { m.faces[3].vrtx[1] = m.faces[3].vrtx[0]; }},
    {"two faces swapped (rows out of face order)", false,
     [](SWMalla& m) {
       FaceMeshSw a = m.faces[10];
       m.faces[10].vrtx[0] = m.faces[11].vrtx[0];
       m.faces[10].vrtx[1] = m.faces[11].vrtx[1];
       m.faces[10].vrtx[2] = m.faces[11].vrtx[2];
       m.faces[11].vrtx[0] = a.vrtx[0];
       m.faces[11].vrtx[1] = a.vrtx[1];
       m.faces[11].vrtx[2] = a.vrtx[2];
     }},
};

}  // namespace

// Two identical surfaces stepped alike, one through the serial functions (its
// face-sharing table removed): the same bytes with 1, 2 and 3 workers, also
// when the faces were changed behind the table's back.
TEST(StepGeometry, GridMatchesTheSerialFunctionsByteForByte) {
  // The larger grid has several bands of faces per worker range, and
  // vertices at every range's ends that wait for the second pass.
  struct Size {
    double x, z;
  };
  const Size sizes[] = {{1.3, 0.9}, {4.1, 3.3}};
  for (const Tamper& tamper : kTampers) {
    for (int workerCount : {1, 2, 3}) {
      for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << tamper.why << ", workers " << workerCount << ", " << size.x << " m");
        WorkerCount workers(workerCount);
        WaveSurface ranged, serial;
        for (WaveSurface* s : {&ranged, &serial}) {
          s->mesh.resetToHexaMesh(size.x, size.z, 0.05);
          addWaves(*s);
          tamper.apply(s->mesh);
        }
        serial.mesh.connectivity.destroy();
        stepFew(ranged);
        stepFew(serial);
        EXPECT_EQ(ranged.mesh.flags.value() & kDerived, 0u);
        const auto a = geometryBytes(ranged.mesh);
        const auto b = geometryBytes(serial.mesh);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
        ranged.sw_Destroy();
        serial.sw_Destroy();
      }
    }
  }
}

// The stepped grid really is not flat, and the gathered path really runs on
// it: the table built with the grid lists each vertex's faces in increasing
// order and exactly the faces' corners; a tampered mesh is refused.
TEST(StepGeometry, GatheredPathAcceptsTheGridAndRefusesATamperedOne) {
  for (const Tamper& tamper : kTampers) {
    SCOPED_TRACE(tamper.why);
    WaveSurface s;
    s.mesh.resetToHexaMesh(0.9, 0.7, 0.05);
    addWaves(s);
    stepFew(s);
    SWMalla& m = s.mesh;
    double lowest = 1.0;
    for (const auto& v : m.vertices) lowest = std::min(lowest, v.normal.y);
    EXPECT_LT(lowest, 0.99);  // the waves tilt the faces
    EXPECT_NE(std::memcmp(&m.vertices[0].normal, &m.vertices[0].upDir, sizeof(m.vertices[0].normal)), 0);

    tamper.apply(m);
    m.flags.set(kDerived);
    vantor::GeometryPass pass;
    const bool untouched = tamper.tableHolds;
    if (!vantor::prepareGeometryPass(m, 3, pass)) {
      EXPECT_EQ(m.connectivity.getFacesSharingVertex().getRows(), 0u);  // only a missing table stops it here
      s.sw_Destroy();
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      int first, last;
      vantor::workerRange(m.numFaces, 3, i, first, last);
      vantor::faceNormalsRange(m, first, last);
    }
    for (int i = 0; i < 3; ++i) {
      int first, last;
      vantor::workerRange(m.numVrtx, 3, i, first, last);
      vantor::vertexGeometryRange(m, first, last, pass.toLocal, pass.results[i]);
    }
    EXPECT_EQ(vantor::finishGeometryPass(m, pass), untouched);
    EXPECT_EQ(m.flags.value() & kDerived, untouched ? 0u : kDerived);
    s.sw_Destroy();
  }
}

// A custom mesh has no face-sharing table: the step keeps the serial
// functions, whose result a fresh serial run over the same positions repeats.
TEST(StepGeometry, CustomMeshUsesTheSerialFunctions) {
  meshtest::HostMesh host({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, 0.2f, 1}, {2, 0, 1},
                           {0, 0, 2}, {1, 0, 2}, {2, 0.1f, 2}, {5, 5, 5}},  // the last vertex belongs to no face
                          {{0, 3, 1}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}, {3, 6, 4}, {4, 6, 7}, {4, 7, 5}, {5, 7, 8}});
  for (int workerCount : {1, 2, 3}) {
    SCOPED_TRACE(workerCount);
    WorkerCount workers(workerCount);
    WaveSurface s;
    s.mesh.refMeshType() = SWMalla::MESH_CUSTOM;
    ASSERT_TRUE(s.mesh.resetCustomMesh(host.vertexHandle, host.faceHandle));
    s.mesh.resetMeshCustomConnectivity();
    addWaves(s);
    stepFew(s);
    EXPECT_EQ(s.mesh.flags.value() & kDerived, 0u);
    const auto stepped = geometryBytes(s.mesh);

    // Poison what the serial functions write, then let them write it again.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto& v : s.mesh.vertices) v.normalSum = v.normal = v.upDir = {nan, nan, nan};
    for (auto& f : s.mesh.faces) f.faceNormal = {nan, nan, nan};
    s.mesh.bbox = {};
    s.mesh.flags.set(kDerived);
    s.mesh.calculateFaceNormals(0, s.mesh.numFaces - 1);
    s.mesh.calculateVertexNormals();
    s.mesh.calculateVertexUpDir();
    s.mesh.CalculateBBox();
    const auto again = geometryBytes(s.mesh);
    ASSERT_EQ(stepped.size(), again.size());
    EXPECT_EQ(std::memcmp(stepped.data(), again.data(), stepped.size()), 0);

    // The ranged face pass negates a custom mesh's normals as the serial one does.
    std::vector<FaceMeshSw> serialFaces(s.mesh.faces.begin(), s.mesh.faces.end());
    for (auto& f : s.mesh.faces) f.faceNormal = {nan, nan, nan};
    vantor::faceNormalsRange(s.mesh, 0, s.mesh.numFaces);
    for (int k = 0; k < s.mesh.numFaces; ++k)
      EXPECT_EQ(std::memcmp(&serialFaces[k].faceNormal, &s.mesh.faces[k].faceNormal, sizeof(FaceMeshSw::faceNormal)), 0)
          << k;
    s.sw_Destroy();
  }
}

// A pool worker that cannot start stops the step before its first pass,
// whatever the geometry passes would do: no box or fresh flag is reported.
// The passes after the first start no threads of their own.
TEST(StepGeometry, ThreadStartFailureStopsTheStep) {
  struct Case {
    int workers, allowed;
    bool completes;
  };
  const Case cases[] = {{2, 0, false}, {2, 1, true}, {3, 1, false}, {3, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.allowed << " starts");
    WorkerCount workers(c.workers);
    WaveSurface s;
    s.mesh.resetToHexaMesh(0.6, 0.5, 0.05);
    addWaves(s);
    s.mesh.flags.assign(0);
    const vantor::Box3<double> marker{{-7, -7, -7}, {7, 7, 7}};
    s.mesh.bbox = marker;
    vantor::detail::threadStartsBeforeFailure = c.allowed;
    s.sw_SurfaceGo(1, 0.05);
    vantor::detail::threadStartsBeforeFailure = -1;
    if (c.completes) {
      EXPECT_TRUE(s.mesh.flags.test(SWMalla::STATIC_POINTS_INVALID));  // the sum was reported
      EXPECT_FALSE(s.mesh.flags.test(SWMalla::VOXELS_INVALID)) << "and the box grid rebuilt after the geometry";
      EXPECT_EQ(s.mesh.flags.value() & kDerived, 0u);
    } else {
      EXPECT_EQ(s.mesh.flags.value(), 0u);
    }
    EXPECT_EQ(std::memcmp(&s.mesh.bbox, &marker, sizeof(marker)) == 0, !c.completes);
    s.sw_Destroy();
  }
}
