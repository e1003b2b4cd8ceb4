/*
 * Checks that copying an SWMalla, by construction or by assignment, repoints every face corner and
 * neighbour into the copy's own vertex array at the same slot. It also checks how the box grid and
 * foam layer are carried over, and that the copy is independent of the source. expectRepointed
 * compares pointers slot by slot in both meshes. The tests then edit, rebuild or destroy one side
 * and check the other.
 */
#include <gtest/gtest.h>

#include "MeshTestSupport.h"

using meshtest::slotOf;

namespace {

// Every face corner and every neighbour of `copy` points into its own vertex
// array, at the same slot as the corresponding pointer of `source`.
void expectRepointed(const SWMalla& copy, const SWMalla& source) {
  ASSERT_EQ(copy.faces.size(), source.faces.size());
  ASSERT_EQ(copy.vertices.size(), source.vertices.size());
  // Separate storage, so matching slots cannot come from shared pointers.
  ASSERT_NE(copy.vertices.data(), source.vertices.data());
  for (std::uint32_t k = 0; k < copy.faces.size(); ++k)
    for (int c = 0; c < 3; ++c) {
      const long long slot = slotOf(copy, copy.faces[k].vrtx[c]);
      // A negative slot is taken as a pointer outside the copy's array.
      ASSERT_GE(slot, 0) << "face " << k << " corner " << c << " points outside the copy";
      EXPECT_EQ(slot, slotOf(source, source.faces[k].vrtx[c]));
    }
  for (std::uint32_t i = 0; i < copy.vertices.size(); ++i) {
    const auto& v = copy.vertices[i];
    ASSERT_EQ(v.numNeighbors, source.vertices[i].numNeighbors);
    for (std::uint16_t j = 0; j < v.numNeighbors; ++j) {
      const long long slot = slotOf(copy, v.neighbors[j]);
      ASSERT_GE(slot, 0) << "vertex " << i << " neighbour " << j << " points outside the copy";
      EXPECT_EQ(slot, slotOf(source, source.vertices[i].neighbors[j]));
    }
  }
}

TEST(MeshCopy, CopyConstructorRepointsIntoItsOwnVertices) {
  SWMalla source;
  meshtest::buildGrid(source, 4, 5);
  source.recalculateHexaMesh();
  ASSERT_GT(source.vrtxBoxes.getCellCount(), 0);
  SWMalla copy(source);
  expectRepointed(copy, source);
  // The copy constructor leaves the box grid empty, while assignment (next test) copies it.
  EXPECT_EQ(copy.vrtxBoxes.getCellCount(), 0) << "a copy starts with an empty box grid";
  EXPECT_EQ(copy.getFlags().value(), source.getFlags().value() | SWMalla::VOXELS_INVALID)
      << "and marks it for a rebuild";
  EXPECT_EQ(copy.numVrtx, source.numVrtx);
  ASSERT_NE(copy.getFoam2(), nullptr) << "the copy clones the foam layer";
  // Separate foam objects, so foam state is not shared between the meshes.
  EXPECT_NE(copy.getFoam2(), source.getFoam2());

  // Working on the copy leaves the source alone.
  copy.vertices[6].position.y = 2.0;
  // A changed height plus the face-normal bit makes recalculateHexaMesh recompute only the copy's
  // normals.
  copy.refFlags().set(SWMalla::FACE_NORMALS_INVALID);
  copy.recalculateHexaMesh();
  EXPECT_NE(copy.vertices[6].normal, source.vertices[6].normal);
  EXPECT_EQ(source.vertices[6].normal, (vantor::Vector3<double>{0, 1, 0}));
  EXPECT_EQ(source.vertices[6].position.y, 0.0);
}

TEST(MeshCopy, AssignmentRepointsAndCopiesTheBoxGrid) {
  meshtest::HostMesh host({{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 1.f}}, {{0, 1, 2}, {1, 3, 2}});
  SWMalla source;
  ASSERT_TRUE(meshtest::buildCustom(source, host));
  source.recalculateHexaMesh();
  ASSERT_GT(source.vrtxBoxes.getCellCount(), 0);
  SWMalla target;
  meshtest::buildGrid(target, 6, 7);
  target = source;
  expectRepointed(target, source);
  EXPECT_EQ(target.vrtxBoxes.getCellCount(), source.vrtxBoxes.getCellCount());
  // The copied cells search the target's own vertices.
  target.vertices[3].position.y = 0.5;
  // Vertex 3 is raised only in the target, yet in both meshes it is still the nearest to the query
  // point.
  EXPECT_EQ(target.GetNearestPoint(vantor::Vector3<double>{1.0, 0.5, 1.0}), 3);
  EXPECT_EQ(source.GetNearestPoint(vantor::Vector3<double>{1.0, 0.5, 1.0}), 3);
  // The returned address has to lie in target.vertices; a cell still holding source pointers would
  // return an address in the source.
  EXPECT_EQ(target.vrtxBoxes.getNearestVertex({1.f, 0.5f, 1.f}, {{0.f, -1.f, 0.f}, {2.f, 1.f, 2.f}}),
            &target.vertices[3]);
  target.vertices[3].position.y = 0.0;
  EXPECT_EQ(target.getMeshType(), SWMalla::MESH_CUSTOM);

  // The source can be destroyed; the copy stands on its own.
  {
    SWMalla temporary(target);
    // temporary is destroyed right after this, so every pointer in target must lead into its own
    // vertices for the recompute below to work.
    target = temporary;
  }
  target.refFlags().set(SWMalla::FACE_NORMALS_INVALID);
  target.recalculateHexaMesh();
  EXPECT_EQ(target.vertices[1].normal, (vantor::Vector3<double>{0, 1, 0}));
}

TEST(MeshCopy, SelfAssignmentKeepsTheMesh) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3);
  SWMalla& alias = mesh;
  mesh = alias;
  EXPECT_EQ(mesh.numVrtx, 10);
  // The 3×3 grid keeps 10 vertices, and face 9 still has its third corner at slot 9.
  EXPECT_EQ(slotOf(mesh, mesh.faces[9].vrtx[2]), 9);
}

TEST(MeshCopy, PointersOutsideTheSourceBecomeNull) {
  SWMalla a;
  meshtest::buildGrid(a, 3, 3);
  SWMalla b;
  meshtest::buildGrid(b, 3, 3);
  a.vertices[0].neighbors[0] = &b.vertices[1];  // a stray pointer into another mesh
  SWMalla copy(a);
  // A pointer outside the source's array has no slot to map to, so it becomes null; the other
  // neighbours are still repointed.
  EXPECT_EQ(copy.vertices[0].neighbors[0], nullptr);
  EXPECT_EQ(slotOf(copy, copy.vertices[0].neighbors[1]), slotOf(a, a.vertices[0].neighbors[1]));
}

}  // namespace
