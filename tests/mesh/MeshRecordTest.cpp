/*
 * Tests SWMalla and VertexSw Load and Save against the binary records of the host's scene file.
 * Every load reads from the process-wide global file and follows the layout of the current file
 * version, so each test installs both through GlobalFileGuard and FileVersionGuard. recordBytes
 * builds a mesh record for any version from Fields, with junk in the retired fields. The tests
 * round-trip saved meshes, read every older layout, and check that damaged, truncated or oversized
 * records are refused and leave the mesh exactly as Snapshot captured it. Vertex counts are also
 * weighed against the bytes the file still holds.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "mesh/MeshTestSupport.h"
#include "swcore/common/FileIO.h"
#include "waves/StreamTestUtil.h"

// The mesh and vertex records in the host's scene file, at every layout version.

using meshtest::HostMesh;
using swtest::appendBytes;
using swtest::FileVersionGuard;
using swtest::ScratchFile;

namespace {

// The newest file version, whose record has no retired fields.
constexpr std::int32_t kNewest = 2025;

// Makes `file` the host's current scene file for the guard's life.
class GlobalFileGuard {
 public:
  // Keeps the file already in place and restores it on destruction, so nested guards unwind in
  // reverse order.
  explicit GlobalFileGuard(std::FILE* file) : previous(vantor::GetGlobalFile()) { vantor::SetGlobalFile(file); }
  ~GlobalFileGuard() { vantor::SetGlobalFile(previous); }
  // A copy would restore the earlier file twice.
  GlobalFileGuard(const GlobalFileGuard&) = delete;
  GlobalFileGuard& operator=(const GlobalFileGuard&) = delete;

 private:
  std::FILE* previous;
};

// The fields a record carries, for hand-built records.
struct Fields {
  // The defaults form a valid grid record; tests change only the fields they damage or need.
  signed char meshType = SWMalla::MESH_GRID;
  std::int32_t numVrtx = 0;
  double dimX = 4.0, dimZ = 2.5;
  std::int32_t numFaces = 0;
  double side = 0.5;
  double pos[3] = {1.5, -0.25, 3.0};
  double stateFactor = 0.75;
  std::int32_t textureResolution = 128;
  float dissipation = 0.02f, diffusion = 0.5f;
  // Three corner indices per face, written after the fixed part.
  std::vector<std::int32_t> corners;
};

// 0xCD fills every retired field, so a reader that used one would get wrong values.
void junk(std::vector<unsigned char>& out, std::size_t n) { out.insert(out.end(), n, 0xCD); }

// A record as a writer of file version `v` laid it out; the fields that
// version carried and the mesh no longer uses hold junk.
std::vector<unsigned char> recordBytes(std::int32_t v, const Fields& f) {
  std::vector<unsigned char> b;
  // Before 2017 the record still carried the retired fields between the kept ones.
  const bool old = v < 2017;
  appendBytes(b, f.meshType);
  appendBytes(b, f.numVrtx);
  appendBytes(b, f.dimX);
  appendBytes(b, f.dimZ);
  appendBytes(b, f.numFaces);
  appendBytes(b, f.side);
  if (old) junk(b, 8);
  for (double p : f.pos) appendBytes(b, p);
  if (old) junk(b, 4);
  appendBytes(b, f.stateFactor);
  if (old) {
    junk(b, 1);
    // From 2002 on, the old layout has four more bytes here.
    if (v >= 2002) junk(b, 4);
    junk(b, 1 + 1 + 50 + 256 + 50 + 256);
    junk(b, 4);
  }
  appendBytes(b, f.textureResolution);
  appendBytes(b, f.dissipation);
  appendBytes(b, f.diffusion);
  // Before 2023 one extra byte follows the diffusion value, even in the newer layouts.
  if (v < 2023) junk(b, 1);
  if (old) junk(b, 4 + 8 + 8 + 8 + 1 + 1);
  // In the newest layout this sits at offset 77, after 1 + 4 + 8 + 8 + 4 + 8 + 24 + 8 + 4 + 4 + 4
  // bytes, and the record ends 4 bytes later at 81.
  appendBytes(b, std::int32_t{0x5A5A5A5A});  // reserved
  if (old) {
    junk(b, 1);
    // The group count tells the reader how many 32-byte blocks to skip.
    appendBytes(b, std::int32_t{2});  // two retired groups
    junk(b, 2 * 32);
  }
  for (std::int32_t c : f.corners) appendBytes(b, c);
  return b;
}

bool loadBytes(SWMalla& mesh, std::int32_t version, const std::vector<unsigned char>& bytes) {
  ScratchFile file(bytes);
  GlobalFileGuard global(file.get());
  FileVersionGuard guard(version);
  // The guards are destroyed in reverse order once Load returns, restoring the earlier file and
  // version.
  return mesh.Load();
}

// What a refused record must leave exactly as it was.
struct Snapshot {
  explicit Snapshot(const SWMalla& m)
      : meshType(m.meshType), numVrtx(m.numVrtx), numFaces(m.numFaces), vertexCount(m.vertices.size()),
        faceCount(m.faces.size()), firstFace(m.faces.empty() ? nullptr : m.faces[0].vrtx[0]), dimX(m.dimX),
        side(m.poligonSide), posX(m.pos.x), resolution(m.textureResolution), flags(m.flags.value()) {}
  bool operator==(const Snapshot&) const = default;
  signed char meshType;
  int numVrtx, numFaces;
  std::uint32_t vertexCount, faceCount;
  const vantor::sw::VertexSw* firstFace;
  double dimX, side, posX;
  int resolution;
  unsigned int flags;
};

// Two triangles sharing an edge, built from host buffers.
struct TwoTriangles {
  // Faces (0, 1, 2) and (1, 3, 2) share the edge from vertex 1 to vertex 2.
  HostMesh host{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 1, 2}, {1, 3, 2}}};
};

}  // namespace

TEST(MeshRecord, GridRoundTripRebuildsTheSameGrid) {
  SWMalla source;
  meshtest::buildGrid(source, 9, 5, 0.5);
  source.setpos({2.0, 0.5, -1.0});
  source.vrtxStateFactor = 0.3;
  source.textureResolution = 96;
  source.foamDissipation = 0.04f;
  source.foamDiffusion = 0.7f;
  ScratchFile file;
  {
    GlobalFileGuard global(file.get());
    ASSERT_TRUE(source.Save());
  }
  const std::vector<unsigned char> bytes = file.bytes();
  // 81 bytes is the fixed part of the newest layout.
  EXPECT_EQ(bytes.size(), 81u) << "a grid record has no face section";

  SWMalla loaded;
  // Init gives an empty mesh, so nothing from an earlier grid can survive in the loaded one.
  loaded.Init(nullptr);
  ASSERT_TRUE(loadBytes(loaded, kNewest, bytes));
  EXPECT_EQ(loaded.meshType, SWMalla::MESH_GRID);
  EXPECT_EQ(loaded.dimX, source.dimX);
  EXPECT_EQ(loaded.dimZ, source.dimZ);
  EXPECT_EQ(loaded.poligonSide, source.poligonSide);
  EXPECT_EQ(loaded.pos.x, 2.0);
  EXPECT_EQ(loaded.pos.z, -1.0);
  EXPECT_EQ(loaded.vrtxStateFactor, 0.3);
  EXPECT_EQ(loaded.textureResolution, 96);
  EXPECT_EQ(loaded.foamDissipation, 0.04f);
  EXPECT_EQ(loaded.foamDiffusion, 0.7f);
  // The counts describe the arrays that exist until the grid is rebuilt.
  EXPECT_EQ(loaded.numVrtx, static_cast<int>(loaded.vertices.size()));
  EXPECT_EQ(loaded.numFaces, static_cast<int>(loaded.faces.size()));
  // Rebuilding from the loaded size and side reproduces the source grid.
  loaded.recalculateHexaMesh();
  ASSERT_EQ(loaded.numVrtx, source.numVrtx);
  ASSERT_EQ(loaded.numFaces, source.numFaces);
  for (std::uint32_t i = 0; i < loaded.vertices.size(); ++i)
    EXPECT_EQ(loaded.vertices[i].initPos.x, source.vertices[i].initPos.x);
  EXPECT_EQ(loaded.vertices[0].position.x, source.vertices[0].position.x) << "placed by the loaded position";
}

TEST(MeshRecord, CustomRoundTripKeepsCornersAndNeighbours) {
  TwoTriangles two;
  SWMalla source;
  ASSERT_TRUE(meshtest::buildCustom(source, two.host));
  ScratchFile file;
  {
    GlobalFileGuard global(file.get());
    ASSERT_TRUE(source.Save());
  }
  const std::vector<unsigned char> bytes = file.bytes();
  // 81 fixed bytes plus three 4-byte corners for each of the two faces.
  ASSERT_EQ(bytes.size(), 81u + 2 * 12);

  SWMalla loaded;
  // The target starts as a different grid, so success shows that Load replaced the arrays.
  meshtest::buildGrid(loaded, 5, 3);
  ASSERT_TRUE(loadBytes(loaded, kNewest, bytes));
  EXPECT_EQ(loaded.meshType, SWMalla::MESH_CUSTOM);
  ASSERT_EQ(loaded.numVrtx, 4);
  ASSERT_EQ(loaded.numFaces, 2);
  ASSERT_EQ(loaded.vertices.size(), 4u);
  ASSERT_EQ(loaded.faces.size(), 2u);
  // Load rebuilds the connectivity itself and leaves its invalid bit clear.
  EXPECT_FALSE(loaded.getFlags().test(SWMalla::CONNECTIVITY_INVALID));
  for (std::uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(loaded.faces[k].faceIndex, static_cast<int>(k));
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(meshtest::slotOf(loaded, loaded.faces[k].vrtx[c]), meshtest::slotOf(source, source.faces[k].vrtx[c]))
          << "face " << k << " corner " << c << ": the stored order, no swap";
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.vertices[i].index, i);
    ASSERT_EQ(loaded.vertices[i].numNeighbors, source.vertices[i].numNeighbors) << i;
    for (std::uint16_t j = 0; j < loaded.vertices[i].numNeighbors; ++j)
      EXPECT_EQ(meshtest::slotOf(loaded, loaded.vertices[i].neighbors[j]),
                meshtest::slotOf(source, source.vertices[i].neighbors[j]));
  }
}

TEST(MeshRecord, OlderLayoutsReadTheSameFields) {
  Fields f;
  f.meshType = SWMalla::MESH_CUSTOM;
  f.numVrtx = 4;
  f.numFaces = 2;
  f.corners = {0, 1, 2, 2, 1, 3};
  // Each version gate of the record, on both sides.
  const std::int32_t versions[] = {1999, 2001, 2002, 2016, 2017, 2022, 2023, kNewest};
  for (const std::int32_t v : versions) {
    const std::vector<unsigned char> bytes = recordBytes(v, f);
    ScratchFile file(bytes);
    GlobalFileGuard global(file.get());
    FileVersionGuard guard(v);
    SWMalla mesh;
    mesh.Init(nullptr);
    ASSERT_TRUE(mesh.Load()) << v;
    // ftell at the end of the record shows that Load skipped every junk byte and read nothing
    // more.
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size())) << v << ": the whole record is consumed";
    EXPECT_EQ(mesh.dimX, 4.0) << v;
    EXPECT_EQ(mesh.poligonSide, 0.5) << v;
    EXPECT_EQ(mesh.pos.y, -0.25) << v;
    EXPECT_EQ(mesh.vrtxStateFactor, 0.75) << v;
    EXPECT_EQ(mesh.textureResolution, 128) << v;
    EXPECT_EQ(mesh.foamDiffusion, 0.5f) << v;
    ASSERT_EQ(mesh.numFaces, 2) << v;
    // Face 1 is (2, 1, 3), so its third corner must point at vertex 3.
    EXPECT_EQ(meshtest::slotOf(mesh, mesh.faces[1].vrtx[2]), 3) << v;
  }
  // The newest layout is what Save writes.
  SWMalla mesh;
  ASSERT_TRUE(loadBytes(mesh, kNewest, recordBytes(kNewest, f)));
  ScratchFile out;
  {
    GlobalFileGuard global(out.get());
    ASSERT_TRUE(mesh.Save());
  }
  std::vector<unsigned char> expected = recordBytes(kNewest, f);
  // Bytes 77 to 80 hold the reserved int.
  std::fill(expected.begin() + 77, expected.begin() + 81, 0);  // the reserved int is written as 0
  EXPECT_EQ(out.bytes(), expected);
}

TEST(MeshRecord, RefusedRecordsLeaveTheMeshAsItWas) {
  Fields good;
  good.meshType = SWMalla::MESH_CUSTOM;
  good.numVrtx = 4;
  good.numFaces = 2;
  good.corners = {0, 1, 2, 2, 1, 3};
  struct Case {
    const char* why;
    void (*damage)(Fields&);
  };
  // Each case damages one field of a good custom record.
  const Case cases[] = {
      {"corner index past the vertices", [](Fields& f) { f.corners[4] = 4; }},
      {"negative corner index", [](Fields& f) { f.corners[0] = -1; }},
      {"negative vertex count", [](Fields& f) { f.numVrtx = -4; }},
      {"vertex count above the bound", [](Fields& f) { f.numVrtx = (1 << 26) + 1; }},
      {"face count beyond the file", [](Fields& f) { f.numFaces = 0x7FFFFFFF; }},
      {"one face more than the file holds", [](Fields& f) { f.numFaces = 3; }},
      {"2^26 vertices and no face: a record of 81 bytes",
       [](Fields& f) { f.numVrtx = 1 << 26; f.numFaces = 0; f.corners.clear(); }},
      {"one vertex more than the corners name, nothing after the record", [](Fields& f) { f.numVrtx = 7; }},
      {"a million vertices behind two faces", [](Fields& f) { f.numVrtx = 1000000; }},
      {"negative face count", [](Fields& f) { f.numFaces = -1; }},
      {"unknown mesh type", [](Fields& f) { f.meshType = 5; }},
      {"texture resolution 0", [](Fields& f) { f.textureResolution = 0; }},
      {"texture resolution too large", [](Fields& f) { f.textureResolution = 46340; }},
      {"non-finite position", [](Fields& f) { f.pos[1] = std::numeric_limits<double>::quiet_NaN(); }},
      {"grid of no size", [](Fields& f) { f.meshType = SWMalla::MESH_GRID; f.corners.clear(); f.dimX = -1.0; }},
      {"grid of NaN side",
       [](Fields& f) { f.meshType = SWMalla::MESH_GRID; f.corners.clear(); f.side = std::nan(""); }},
  };
  TwoTriangles two;
  SWMalla mesh;
  ASSERT_TRUE(meshtest::buildCustom(mesh, two.host));
  mesh.recalculateHexaMesh();
  // The mesh has real arrays, flags and fields, so any partial update would show up in the
  // Snapshot.
  const Snapshot before(mesh);
  for (const Case& c : cases) {
    Fields f = good;
    c.damage(f);
    EXPECT_FALSE(loadBytes(mesh, kNewest, recordBytes(kNewest, f))) << c.why;
    EXPECT_TRUE(Snapshot(mesh) == before) << c.why;
  }
  // Every truncation of a good record, old and new layouts.
  for (const std::int32_t v : {2016, kNewest}) {
    const std::vector<unsigned char> bytes = recordBytes(v, good);
    const Snapshot kept(mesh);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // Every prefix, from 0 bytes up to one byte short, has to fail.
      EXPECT_FALSE(loadBytes(mesh, v, std::vector<unsigned char>(bytes.begin(), bytes.begin() + n))) << v << " " << n;
      ASSERT_TRUE(Snapshot(mesh) == kept) << v << " cut at " << n;
    }
    // The whole record still loads, so the refusals above came from the cut alone.
    EXPECT_TRUE(loadBytes(mesh, v, bytes));
  }
  EXPECT_FALSE(mesh.Load()) << "no scene file";
}

TEST(MeshRecord, CountsAreBoundedByTheFile) {
  // Two faces name six corners: a vertex count up to six is backed by them.
  Fields f;
  f.meshType = SWMalla::MESH_CUSTOM;
  f.numVrtx = 6;
  f.numFaces = 2;
  f.corners = {0, 1, 2, 2, 1, 3};
  SWMalla mesh;
  ASSERT_TRUE(loadBytes(mesh, kNewest, recordBytes(kNewest, f)));
  EXPECT_EQ(mesh.numVrtx, 6);
  // Vertices 4 and 5 exist in the array although no face uses them.
  EXPECT_EQ(mesh.vertices.size(), 6u);

  // Vertices named by no face need the file to go on by a byte each (the
  // host's vertex records follow the mesh record).
  f.numVrtx = 10;
  std::vector<unsigned char> bytes = recordBytes(kNewest, f);
  // 10 vertices against 6 corners leaves 4 unnamed vertices, and only 3 bytes follow.
  bytes.insert(bytes.end(), 3, 0);
  const Snapshot before(mesh);
  EXPECT_FALSE(loadBytes(mesh, kNewest, bytes)) << "three bytes for four unnamed vertices";
  EXPECT_TRUE(Snapshot(mesh) == before);
  bytes.push_back(0);
  ScratchFile file(bytes);
  {
    GlobalFileGuard global(file.get());
    FileVersionGuard guard(kNewest);
    ASSERT_TRUE(mesh.Load());
    // Load checks the remaining length but leaves the file position just after the record, where
    // the host's vertex records would start.
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size() - 4)) << "the position is kept";
  }
  EXPECT_EQ(mesh.numVrtx, 10);
  EXPECT_EQ(mesh.vertices.size(), 10u);
  EXPECT_EQ(meshtest::slotOf(mesh, mesh.faces[1].vrtx[2]), 3);

  // A grid record's counts are not taken: they describe the arrays that exist.
  Fields grid;
  // Counts this large would be refused in a custom record.
  grid.numVrtx = 0x7FFFFFFF;
  grid.numFaces = 0x7FFFFFFF;
  ASSERT_TRUE(loadBytes(mesh, kNewest, recordBytes(kNewest, grid)));
  // The stored counts are dropped and replaced by the array sizes.
  EXPECT_EQ(mesh.numVrtx, static_cast<int>(mesh.vertices.size()));
  EXPECT_EQ(mesh.numFaces, static_cast<int>(mesh.faces.size()));
}

TEST(MeshRecord, AStreamThatCannotTellItsLengthAllowsOnlyNamedVertices) {
  Fields f;
  f.meshType = SWMalla::MESH_CUSTOM;
  f.numFaces = 2;
  f.corners = {0, 1, 2, 2, 1, 3};
  struct Case {
    std::int32_t numVrtx;
    bool accepted;
  };
  for (const Case c : {Case{6, true}, Case{7, false}}) {
    f.numVrtx = c.numVrtx;
    std::vector<unsigned char> bytes = recordBytes(kNewest, f);
    bytes.insert(bytes.end(), 64, 0);  // a pipe does not show these
    int ends[2];
    // A pipe reports no length, so unnamed vertices cannot be backed by the bytes that follow.
    ASSERT_EQ(pipe(ends), 0);
    // These 169 bytes fit in the pipe's buffer, so writing them all before any read does not
    // block.
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closing the write end lets the reader see end-of-file after the bytes.
    close(ends[1]);
    std::FILE* in = fdopen(ends[0], "rb");
    ASSERT_NE(in, nullptr);
    SWMalla mesh;
    {
      GlobalFileGuard global(in);
      FileVersionGuard guard(kNewest);
      EXPECT_EQ(mesh.Load(), c.accepted) << c.numVrtx;
    }
    // A refused load leaves a fresh mesh's count at 0.
    EXPECT_EQ(mesh.numVrtx, c.accepted ? c.numVrtx : 0);
    std::fclose(in);
  }
}

TEST(VertexRecord, RoundTripAndOlderLayouts) {
  vantor::sw::VertexSw v;
  v.position = {1, 2, 3};
  v.initPos = {4, 5, 6};
  v.normal = {0, 1, 0};
  v.uvw = {0.25f, 0.0f, 0.75f};
  v.state = vantor::sw::VertexSw::STATIC_POINT;
  v.velocity = {7, 8, 9};
  v.depthFactor = 0.5;
  v.upDir = {0.1, 0.9, 0.2};
  ScratchFile file;
  {
    GlobalFileGuard global(file.get());
    ASSERT_TRUE(v.Save());
  }
  const std::vector<unsigned char> bytes = file.bytes();
  // 9 doubles for position, initPos and normal, 12 bytes for the three uvw floats, 1 state byte,
  // 16 bytes for velocity.y and depthFactor, and 24 for upDir.
  ASSERT_EQ(bytes.size(), 9u * 8 + 12 + 1 + 16 + 24);
  // state sits at offset 84, after 72 bytes of vectors and 12 of uvw.
  EXPECT_EQ(bytes[9 * 8 + 12], vantor::sw::VertexSw::STATIC_POINT);

  vantor::sw::VertexSw loaded;
  // Fields the record does not carry are preset, so the test can check that Load leaves them
  // alone.
  loaded.index = 17;
  loaded.normalSum = {3, 3, 3};
  ScratchFile in(bytes);
  {
    GlobalFileGuard global(in.get());
    FileVersionGuard guard(kNewest);
    ASSERT_TRUE(loaded.Load());
  }
  EXPECT_EQ(loaded.position.z, 3.0);
  EXPECT_EQ(loaded.initPos.x, 4.0);
  EXPECT_EQ(loaded.uvw.z, 0.75f);
  EXPECT_EQ(loaded.state, vantor::sw::VertexSw::STATIC_POINT);
  EXPECT_EQ(loaded.velocity.y, 8.0);
  EXPECT_EQ(loaded.velocity.x, 0.0) << "only velocity.y is in the record";
  EXPECT_EQ(loaded.depthFactor, 0.5);
  EXPECT_EQ(loaded.upDir.z, 0.2);
  EXPECT_EQ(loaded.index, 17u) << "fields outside the record are kept";
  EXPECT_EQ(loaded.normalSum.x, 3.0);

  // Version 2017: a spare double after `state` and a spare int after velocity.y.
  std::vector<unsigned char> v2017(bytes.begin(), bytes.begin() + 85);
  junk(v2017, 8);
  // Bytes 85 to 92 hold velocity.y.
  v2017.insert(v2017.end(), bytes.begin() + 85, bytes.begin() + 93);
  junk(v2017, 4);
  v2017.insert(v2017.end(), bytes.begin() + 93, bytes.end());
  // Version 50: the spare fields and no upDir, which becomes the normal.
  std::vector<unsigned char> v50(v2017.begin(), v2017.end() - 24);
  struct Case {
    std::int32_t version;
    const std::vector<unsigned char>* bytes;
    double upDirZ;
  };
  // For version 50, upDir.z is 0 because upDir is taken from the normal (0, 1, 0).
  const Case cases[] = {{2017, &v2017, 0.2}, {50, &v50, 0.0}};
  for (const Case& c : cases) {
    vantor::sw::VertexSw old;
    ScratchFile oldFile(*c.bytes);
    GlobalFileGuard global(oldFile.get());
    FileVersionGuard guard(c.version);
    ASSERT_TRUE(old.Load()) << c.version;
    EXPECT_EQ(std::ftell(oldFile.get()), static_cast<long>(c.bytes->size()));
    EXPECT_EQ(old.velocity.y, 8.0) << c.version;
    EXPECT_EQ(old.depthFactor, 0.5) << c.version;
    EXPECT_EQ(old.upDir.z, c.upDirZ) << c.version;
    if (c.version == 50) {
      EXPECT_EQ(old.upDir.y, 1.0) << "upDir is the loaded normal";
    }
  }

  // A short record changes nothing.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    vantor::sw::VertexSw kept;
    // position is marked so that any partial read would show.
    kept.position = {-1, -1, -1};
    ScratchFile cut(std::vector<unsigned char>(bytes.begin(), bytes.begin() + n));
    GlobalFileGuard global(cut.get());
    FileVersionGuard guard(kNewest);
    EXPECT_FALSE(kept.Load()) << n;
    EXPECT_EQ(kept.position.x, -1.0) << n;
    // A default-constructed vertex's depthFactor of 1.0 is also left alone by the failed load.
    EXPECT_EQ(kept.depthFactor, 1.0) << n;
  }
}
