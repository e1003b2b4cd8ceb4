/*
 * Tests how SWMalla builds a custom mesh from host vertex and face arrays held by the array
 * server: copying vertices, swapping each face's last two corners, linking neighbours along face
 * edges, normals, resizing, and refusing bad input. HostMesh holds the host arrays as server
 * handles. resetCustomMesh takes two handles directly, and resetMeshCustomConnectivity and
 * recalculateHexaMesh derive links and normals afterwards. Each refusal is checked against the
 * mesh's state before the call, flags included.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MeshTestSupport.h"

using meshtest::HostMesh;
using vantor::Vector3;

namespace {

// Two triangles sharing the edge 1–2 of a unit square in the x–z plane.
HostMesh squareOfTwoFaces() {
  // The vertices are 0 (0,0,0), 1 (1,0,0), 2 (0,0,1) and 3 (1,0,1); the two faces share vertices 1
  // and 2.
  return HostMesh({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 1.f}}, {{0, 1, 2}, {1, 3, 2}});
}

TEST(CustomMesh, CopiesHostVerticesAndSwapsTheLastTwoCorners) {
  // These float values are exact in double, so exact equality holds after the copy.
  HostMesh host({{0.25f, 1.5f, -2.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  ASSERT_EQ(mesh.numVrtx, 3);
  ASSERT_EQ(mesh.numFaces, 1);
  EXPECT_EQ(mesh.vertices[0].position, (Vector3<double>{0.25, 1.5, -2.0}));
  EXPECT_EQ(mesh.vertices[0].initPos, mesh.vertices[0].position);
  EXPECT_EQ(mesh.vertices[2].index, 2u);
  const FaceMeshSw& f = mesh.faces[0];
  // Host corners {0, 1, 2} are stored as vertices 0, 2, 1.
  EXPECT_EQ(f.vrtx[0], &mesh.vertices[0]);
  EXPECT_EQ(f.vrtx[1], &mesh.vertices[2]);
  EXPECT_EQ(f.vrtx[2], &mesh.vertices[1]);
  EXPECT_EQ(f.faceIndex, -1) << "custom faces are not numbered";
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::GRID_INVALID | SWMalla::GRID_SIDE_INVALID));
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::CONNECTIVITY_INVALID));
}

TEST(CustomMesh, SharedEdgeLinksEachEndOnce) {
  HostMesh host = squareOfTwoFaces();
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  // Running the pass again must not duplicate links. Vertex 1 shares faces with 0, 2 and 3, so it
  // has three neighbours; vertex 0 has only 1 and 2, and never 3.
  mesh.resetMeshCustomConnectivity();  // a second pass adds nothing
  auto linked = [&](int a, int b) {
    int count = 0;
    for (std::uint16_t j = 0; j < mesh.vertices[a].numNeighbors; ++j) count += mesh.vertices[a].neighbors[j] == &mesh.vertices[b];
    return count;
  };
  EXPECT_EQ(linked(1, 2), 1);
  EXPECT_EQ(linked(2, 1), 1);
  EXPECT_EQ(mesh.vertices[1].numNeighbors, 3);
  EXPECT_EQ(mesh.vertices[0].numNeighbors, 2);
  EXPECT_EQ(linked(0, 3), 0);
  for (const auto& v : mesh.vertices) {
    EXPECT_EQ(v.neighbors.size(), v.numNeighbors);
    EXPECT_TRUE(v.neighborDist.empty()) << "no rest distances on a custom mesh";
  }
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::CONNECTIVITY_INVALID));
}

// The corner swap and the negated normal cancel: a custom face gets the
// normal that the grid's rule (p2 − p0) × (p1 − p0) gives for the host's own
// corner order.
TEST(CustomMesh, FaceNormalsAreNegatedToUndoTheSwap) {
  HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}}, {{0, 1, 2}});
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  // (0,0,1) × (1,0,0) = (0·0 − 1·0, 1·1 − 0·0, 0·0 − 0·1) = (0,1,0).
  const Vector3<double> hostOrderNormal = (Vector3<double>{0, 0, 1}).cross({1, 0, 0});  // (v2 − v0) × (v1 − v0)
  ASSERT_EQ(hostOrderNormal, (Vector3<double>{0, 1, 0}));
  EXPECT_EQ(mesh.faces[0].faceNormal, hostOrderNormal);
  // With a single face, vertex 0's normal is that face's normal.
  EXPECT_EQ(mesh.vertices[0].normal, hostOrderNormal);
}

TEST(CustomMesh, ResetSizeKeepsTheShapeAndReplacesIt) {
  HostMesh host = squareOfTwoFaces();
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  // With a translation of 10 along x, vertex 3 at (1,0,1) reads (11,0,1) after resetSize: the host
  // shape is kept, not scaled to 5 × 7.
  mesh.setXform(vantor::Matrix4<double>::translation({10.0, 0.0, 0.0}));
  ASSERT_TRUE(mesh.resetSize(5.0, 7.0));
  EXPECT_EQ(mesh.numVrtx, 4);
  EXPECT_EQ(mesh.numFaces, 2);
  EXPECT_EQ(mesh.getMeshType(), SWMalla::MESH_CUSTOM);
  EXPECT_EQ(mesh.vertices[3].position, (Vector3<double>{11.0, 0.0, 1.0}));
  EXPECT_EQ(mesh.faces[1].vrtx[0], &mesh.vertices[1]);
}

TEST(CustomMesh, InvalidHandleGivesAnEmptyMeshWithBuildFlags) {
  HostMesh host = squareOfTwoFaces();
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  mesh.recalculateHexaMesh();
  // A valid vertex handle with an invalid face handle is accepted and empties the mesh; the flags
  // under the MESH_RESET mask then read exactly MESH_BUILT.
  EXPECT_TRUE(mesh.resetCustomMesh(host.vertexHandle, vantor::kInvalidArrayHandle));
  EXPECT_EQ(mesh.numVrtx, 0);
  EXPECT_EQ(mesh.numFaces, 0);
  EXPECT_TRUE(mesh.vertices.empty());
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_EQ(mesh.getFlags().value() & SWMalla::MESH_RESET, SWMalla::MESH_BUILT);
}

TEST(CustomMesh, OnlyForACustomMeshType) {
  HostMesh host = squareOfTwoFaces();
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3);
  // On a grid-type mesh the call is refused and the grid's vertices stay.
  EXPECT_FALSE(mesh.resetCustomMesh(host.vertexHandle, host.faceHandle));
  EXPECT_EQ(mesh.numVrtx, 10);
}

// Host buffers that would make a corner point outside the vertices, or that
// are not the records they claim to be, refuse the whole mesh: the mesh in
// place stays exactly as it was.
TEST(CustomMesh, RefusesBadHostBuffersAndKeepsTheMeshItHad) {
  HostMesh good = squareOfTwoFaces();
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, good));
  mesh.recalculateHexaMesh();
  const unsigned int flagsBefore = mesh.getFlags().value();

  auto& server = vantor::VT_ArrayServer::instance();
  // The float buffer has the wrong record type, and freed is a handle the server has already
  // destroyed.
  const vantor::ArrayHandle floats = server.create(sizeof(float), 12);
  const vantor::ArrayHandle freed = server.create(sizeof(vantor::drovic::Face), 1);
  server.destroy(freed);

  struct BadFace {
    std::array<std::int32_t, 3> corners;
    const char* why;
  };
  // With four host vertices, only indices 0 to 3 are valid.
  const BadFace badFaces[] = {
      {{0, 1, 4}, "index one past the last vertex"},
      {{-1, 1, 2}, "negative index"},
      {{0, 0x7FFFFFFF, 2}, "huge index"},
  };
  for (const BadFace& bad : badFaces) {
    HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 1.f}}, {{0, 1, 2}, bad.corners});
    EXPECT_FALSE(mesh.resetCustomMesh(host.vertexHandle, host.faceHandle)) << bad.why;
  }
  struct BadHandles {
    vantor::ArrayHandle vertices, faces;
    const char* why;
  };
  // Each pair has one handle that either does not resolve or resolves to the wrong record type.
  const BadHandles badHandles[] = {
      {floats, good.faceHandle, "vertex buffer of floats"},
      {good.vertexHandle, good.vertexHandle, "vertex records given as faces"},
      {good.vertexHandle, freed, "face buffer already freed"},
      {123456789u, good.faceHandle, "handle the server never gave"},
  };
  for (const BadHandles& bad : badHandles) EXPECT_FALSE(mesh.resetCustomMesh(bad.vertices, bad.faces)) << bad.why;
  server.destroy(floats);

  // The good second face {1, 3, 2} was stored as 1, 2, 3, so its corner 1 must still be vertex 2
  // after all the refusals.
  EXPECT_EQ(mesh.numVrtx, 4);
  EXPECT_EQ(mesh.numFaces, 2);
  EXPECT_EQ(mesh.getFlags().value(), flagsBefore);
  EXPECT_EQ(mesh.faces[1].vrtx[1], &mesh.vertices[2]);
  EXPECT_EQ(mesh.vertices[1].numNeighbors, 3);
}

TEST(CustomMesh, AddNeighborIgnoresWhatIsNotAFaceEdge) {
  // The face's edges are 0–1 and 1–0 and a link from vertex 1 to itself, which is skipped; vertex
  // 0 gets one neighbour and vertex 2 none.
  HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}}, {{0, 1, 1}});  // a repeated corner
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, host));
  for (const auto& v : mesh.vertices)
    for (std::uint16_t j = 0; j < v.numNeighbors; ++j) EXPECT_NE(v.neighbors[j], &v) << "vertex linked to itself";
  EXPECT_EQ(mesh.vertices[0].numNeighbors, 1);
  mesh.addNeighbor(1, 0, 1);   // no face 1
  mesh.addNeighbor(-1, 0, 1);  // no face -1
  mesh.addNeighbor(0, 0, 3);   // no corner slot 3
  // The three calls with a bad face or corner slot added no links.
  EXPECT_EQ(mesh.vertices[0].numNeighbors, 1);
  EXPECT_EQ(mesh.vertices[2].numNeighbors, 0);
}

// The neighbour count is 16 bits wide; a fan around one vertex with more
// rim vertices than that must stop at the largest count instead of wrapping.
TEST(CustomMesh, NeighbourCountStopsAtSixteenBits) {
  // kRim is 65538 rim vertices, more than the 0xFFFF a 16-bit count can hold, so vertex 0 would
  // have one more neighbour than fits.
  constexpr int kRim = 0x10000 + 2;
  auto& server = vantor::VT_ArrayServer::instance();
  const auto vertexHandle = server.create(sizeof(vantor::drovic::Vertex), kRim + 1);
  const auto faceHandle = server.create(sizeof(vantor::drovic::Face), kRim - 1);
  auto* faces = server.data<vantor::drovic::Face>(faceHandle);
  // Face k is {0, k+1, k+2}, so the last face, k = 65536, reaches vertex 65538 = kRim.
  for (int k = 0; k < kRim - 1; ++k) {
    faces[k].index[0] = 0;
    faces[k].index[1] = k + 1;
    faces[k].index[2] = k + 2;
  }
  SWMalla mesh;
  // The type is set directly so that the raw handles can be used without buildCustom; the vertex
  // records are zero from create.
  mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  ASSERT_TRUE(mesh.resetCustomMesh(vertexHandle, faceHandle));
  mesh.resetMeshCustomConnectivity();
  const auto& hub = mesh.vertices[0];
  EXPECT_EQ(hub.numNeighbors, 0xFFFF);
  EXPECT_EQ(hub.neighbors.size(), hub.numNeighbors);
  // The last rim vertex gets 1 link and not 2: its link to the full hub is not added.
  EXPECT_EQ(mesh.vertices[kRim].numNeighbors, 1) << "the last rim vertex still links to its rim neighbour";
  // The server is a process-wide instance, so the handles are destroyed here.
  server.destroy(vertexHandle);
  server.destroy(faceHandle);
}

}  // namespace
