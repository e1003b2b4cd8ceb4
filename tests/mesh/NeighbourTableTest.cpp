/*
 * Checks the neighbour table and the faces-sharing-vertex table that a regular grid builds. A
 * fixture builds one 4 × 5 grid and compares each vertex class against a hand-written table of
 * neighbours in slot order and their stored distances. A geometry test on three grids checks
 * neighbours against face edges, symmetry and rest distances. The FacesSharingVertex tests check
 * per-vertex face lists, the table's size, its six-face limit, copying and destroy. The last test
 * checks that the table is not built when the counts disagree with the vertices.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "MeshTestSupport.h"

using meshtest::kPitch;

namespace {

constexpr double kCoordTolerance = 1e-12;  // rest positions are a few products of doubles

// Grid of 4 columns and 5 rows, side 1. Rows start at 0, 4, 9, 13 and 18
// (odd rows hold one vertex more); 22 vertices.
class NeighbourTable : public ::testing::Test {
 protected:
  // Each test gets a fresh mesh, so the table test reads the vertices exactly as resetToHexaMesh
  // left them.
  void SetUp() override { meshtest::buildGrid(mesh, 4, 5, 1.0); }
  SWMalla mesh;
};

// One row of the expected table: a vertex, its neighbours in the exact slot order the mesh stores,
// and a label that SCOPED_TRACE prints on failure.
struct Expected {
  int vertex;
  std::vector<std::pair<int, bool>> neighbours;  // (vertex, straight above/below: distance h)
  const char* vertexClass;
};

TEST_F(NeighbourTable, CountsOrdersAndDistancesPerVertexClass) {
  const double h = kPitch;
  // Worked row: vertex 9 opens row 2, and 13 and 4 open rows 3 and 1. They sit straight above and
  // below it, so they are marked true and expected at h; every other neighbour is expected at a
  // full side.
  const Expected table[] = {
      {10, {{9, false}, {14, false}, {15, false}, {11, false}, {6, false}, {5, false}}, "interior, even row"},
      {6, {{5, false}, {10, false}, {11, false}, {7, false}, {2, false}, {1, false}}, "interior, odd row"},
      {9, {{13, true}, {14, false}, {10, false}, {5, false}, {4, true}}, "even interior row, first column"},
      {12, {{11, false}, {16, false}, {17, true}, {8, true}, {7, false}}, "even interior row, last column"},
      {4, {{5, false}, {9, true}, {0, true}}, "odd row, first column"},
      {8, {{7, false}, {3, true}, {12, true}}, "odd row, last column"},
      {1, {{0, false}, {5, false}, {6, false}, {2, false}}, "row 0, inner column"},
      {19, {{18, false}, {14, false}, {15, false}, {20, false}}, "last row, inner column"},
      {0, {{1, false}, {5, false}, {4, true}}, "row 0, first column"},
      {3, {{2, false}, {7, false}, {8, true}}, "row 0, last column"},
      {18, {{19, false}, {14, false}, {13, true}}, "last row, first column"},
      {21, {{20, false}, {16, false}, {17, true}}, "last row, last column"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.vertexClass);
    const auto& v = mesh.vertices[e.vertex];
    // ASSERT rather than EXPECT: a size mismatch ends the test before the slot loop can read past
    // a shorter array.
    ASSERT_EQ(v.numNeighbors, e.neighbours.size());
    ASSERT_EQ(v.neighbors.size(), e.neighbours.size());
    ASSERT_EQ(v.neighborDist.size(), e.neighbours.size());
    for (std::size_t j = 0; j < e.neighbours.size(); ++j) {
      EXPECT_EQ(v.neighbors[j], &mesh.vertices[e.neighbours[j].first]) << "slot " << j;
      // Compared exactly: with side 1 each stored distance must be exactly h or exactly 1.0.
      EXPECT_EQ(v.neighborDist[j], e.neighbours[j].second ? h : 1.0) << "slot " << j;
    }
  }
}

// Geometry, independent of the table above: on several grids the neighbours
// are exactly the vertices that share a face edge, the relation is
// symmetric, and every stored distance is the true rest distance — except
// the horizontal neighbours of an odd row's edge vertices, half a side away
// but stored as a full side.
TEST(NeighbourTableGeometry, NeighboursAreTheFaceEdgesAtTheirRestDistance) {
  for (const auto& [columns, rows] : {std::pair{3, 3}, std::pair{4, 5}, std::pair{6, 9}}) {
    // Labels the grid as columns·100 + rows, so 405 means 4 columns and 5 rows.
    SCOPED_TRACE(columns * 100 + rows);
    SWMalla mesh;
    const double side = 0.4;
    meshtest::buildGrid(mesh, columns, rows, side);
    // Vertex indices below come from subtracting this pointer, so the vertex array must not be
    // reallocated during the loop.
    const SWMalla::VertexSw* base = mesh.vertices.data();

    // Each edge is stored as (smaller, larger) index, so an edge shared by two faces or walked in
    // either direction counts once.
    std::set<std::pair<long, long>> edges;
    for (const FaceMeshSw& f : mesh.faces)
      for (int a = 0; a < 3; ++a) {
        const long p = f.vrtx[a] - base;
        const long q = f.vrtx[(a + 1) % 3] - base;
        edges.insert({std::min(p, q), std::max(p, q)});
      }

    std::set<std::pair<long, long>> links;
    for (long i = 0; i < mesh.numVrtx; ++i) {
      const auto& v = mesh.vertices[i];
      for (std::uint16_t j = 0; j < v.numNeighbors; ++j) {
        const long k = v.neighbors[j] - base;
        links.insert({std::min(i, k), std::max(i, k)});
        const auto& other = mesh.vertices[k];
        bool backLink = false;
        // Symmetry: v must appear among the neighbours of each of its own neighbours.
        for (std::uint16_t m = 0; m < other.numNeighbors; ++m) backLink |= other.neighbors[m] == &v;
        EXPECT_TRUE(backLink) << i << " → " << k;

        const double rest = (other.initPos - v.initPos).length();
        // With side 0.4 such a pair lies 0.2 apart in rest positions but is expected to be stored
        // as 0.4.
        const bool halfSideOnEdge = std::abs(rest - side / 2.0) < kCoordTolerance;
        EXPECT_NEAR(v.neighborDist[j], halfSideOnEdge ? side : rest, kCoordTolerance) << i << " → " << k;
      }
    }
    // Set equality proves both directions: every neighbour link is a face edge, and every face
    // edge is a link.
    EXPECT_EQ(links, edges);
  }
}

TEST(FacesSharingVertex, SmallestGrid) {
  SWMalla mesh;
  // A 3 × 3 grid has rows of 3, 4 and 3 vertices; row 1 starts at vertex 3, so vertex 4 is its
  // second column.
  meshtest::buildGrid(mesh, 3, 3, 1.0);
  ASSERT_EQ(mesh.numVrtx, 10);
  ASSERT_EQ(mesh.numFaces, 10);
  vantor::Tuple6<unsigned int> out;
  EXPECT_EQ(mesh.connectivity.getFacesSharingVertex(4, out), 6u) << "row 1, second column";
  for (unsigned int corner : {0u, 2u, 7u, 9u}) EXPECT_EQ(mesh.connectivity.getFacesSharingVertex(corner, out), 2u);
  // Vertex 10 is one past the last, and the lookup answers 0xFFFFFFFF instead of a count.
  EXPECT_EQ(mesh.connectivity.getFacesSharingVertex(10, out), 0xFFFFFFFFu);
}

TEST(FacesSharingVertex, ListsExactlyTheFacesAtEachVertex) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 6, 9, 1.0);
  std::vector<std::set<unsigned int>> expected(mesh.numVrtx);
  for (const FaceMeshSw& f : mesh.faces)
    for (const auto* corner : f.vrtx) expected[corner->index].insert(static_cast<unsigned int>(f.faceIndex));
  for (int v = 0; v < mesh.numVrtx; ++v) {
    vantor::Tuple6<unsigned int> out;
    const unsigned int count = mesh.connectivity.getFacesSharingVertex(static_cast<unsigned int>(v), out);
    ASSERT_LE(count, 6u);
    // Only the first `count` entries of `out` are meaningful.
    std::set<unsigned int> listed(out.values.begin(), out.values.begin() + count);
    EXPECT_EQ(listed, expected[v]) << "vertex " << v;
    EXPECT_EQ(listed.size(), count) << "a face listed twice at vertex " << v;
  }
  const auto& table = mesh.connectivity.getFacesSharingVertex();
  EXPECT_EQ(table.getRows(), static_cast<unsigned int>(mesh.numVrtx));
  // Seven entries per row, one more than the six faces a row can list.
  EXPECT_EQ(table.getTotal(), 7u * mesh.numVrtx);
}

TEST(FacesSharingVertex, ResetAddAndDestroy) {
  SWMallaConnectivity::FacesSharingVertex table;
  table.reset(2);
  // After eight adds to row 1, the checks below show the first six (faces 0 to 5) are the ones
  // kept.
  for (unsigned int face = 0; face < 8; ++face) table.addFaceToVertex(1, face);  // the last two do not fit
  // Row 5 does not exist after reset(2); the add leaves rows 0 and 1 unchanged.
  table.addFaceToVertex(5, 3);                                                     // no such row
  vantor::Tuple6<unsigned int> out;
  EXPECT_EQ(table.getFacesSharingVertex(0, out), 0u);
  EXPECT_EQ(table.getFacesSharingVertex(1, out), 6u);
  EXPECT_EQ(out[5], 5u);

  SWMalla mesh;
  meshtest::buildGrid(mesh, 3, 3);
  // The copy is destroyed below while the original is still read, which shows the two do not share
  // storage.
  SWMallaConnectivity copy = mesh.connectivity;
  EXPECT_EQ(copy.getFacesSharingVertex(4, out), 6u);
  copy.destroy();
  // After destroy, a lookup answers like an out-of-range vertex and the table holds nothing.
  EXPECT_EQ(copy.getFacesSharingVertex(0, out), 0xFFFFFFFFu);
  EXPECT_EQ(copy.getFacesSharingVertex().getTotal(), 0u);
  EXPECT_EQ(mesh.connectivity.getFacesSharingVertex(4, out), 6u) << "copies own their table";
}

// A neighbour table laid over vertices that are not the grid it describes
// would point outside them; it is built only when counts and vertices agree.
TEST(NeighbourTableGeometry, NotBuiltOverVerticesThatAreNotTheGrid) {
  SWMalla mesh;
  meshtest::buildGrid(mesh, 4, 5);
  mesh.numVrtxZ = 41;  // a host poking the counts
  mesh.refFlags().set(SWMalla::CONNECTIVITY_INVALID);
  // The rebuild clears the invalid flag even though it builds no table; the lookup at vertex 0
  // then answers 0xFFFFFFFF.
  mesh.resetMeshHexaConnectivity();
  EXPECT_FALSE(mesh.getFlags().test(SWMalla::CONNECTIVITY_INVALID));
  vantor::Tuple6<unsigned int> out;
  EXPECT_EQ(mesh.connectivity.getFacesSharingVertex(0, out), 0xFFFFFFFFu);
}

}  // namespace
