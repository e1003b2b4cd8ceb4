/*
 * Checks SWMalla's two LightWave writers, GrabaLWO for LWOB and GrabaLWO2 for LWO2, against
 * expected files assembled by hand in big-endian order. makeMesh builds a small custom mesh whose
 * coordinates follow from each vertex number. Expect appends the expected bytes one chunk at a
 * time, and the LwoExport fixture gives each test its own scratch folder and a chunk walker. The
 * tests cover exact bytes for one triangle, the LWO2 switch to four-byte indices, the LWOB vertex
 * limit and refused inputs. When the assimp tool is installed, it also reads both formats back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "mesh/MeshTestSupport.h"
#include "support/ByteReaders.h"

using swtest::be32;
// LightWave export, byte for byte, and read back by an independent reader.

namespace {

using Bytes = std::vector<unsigned char>;

// A mesh of `count` vertices (vertex i at (i, 2i, -i), uvw (i/8, 0, 1 - i/8))
// and the given faces, corners in the mesh's own order.
void makeMesh(SWMalla& mesh, std::uint32_t count, const std::vector<std::array<std::uint32_t, 3>>& corners) {
  // Init clears the mesh before it is filled in by hand as a custom mesh.
  mesh.Init(nullptr);
  mesh.refMeshType() = SWMalla::MESH_CUSTOM;
  // The vertex array is sized once, before any face takes a pointer into it; a later resize could
  // move the vertices and leave face corners dangling.
  mesh.vertices.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    SWMalla::VertexSw& v = mesh.vertices[i];
    v.index = i;
    // Vertex 2, for example, sits at (2, 4, -2) with uvw (0.25, 0, 0.75).
    v.position = {double(i), 2.0 * i, -double(i)};
    v.uvw = {float(i) / 8.0f, 0.0f, 1.0f - float(i) / 8.0f};
  }
  mesh.faces.resize(static_cast<std::uint32_t>(corners.size()));
  for (std::uint32_t k = 0; k < corners.size(); ++k) {
    // Corners are pointers into mesh.vertices, so each writer has to turn them back into indices.
    for (int c = 0; c < 3; ++c) mesh.faces[k].vrtx[c] = &mesh.vertices[corners[k][static_cast<std::size_t>(c)]];
    mesh.faces[k].faceIndex = static_cast<int>(k);
  }
  // Here the counts agree with the arrays; one test later sets numVrtx to disagree and expects a
  // refusal.
  mesh.numVrtx = static_cast<int>(count);
  mesh.numFaces = static_cast<int>(corners.size());
}

// Big-endian pieces of an expected file.
struct Expect {
  // b holds the file so far; each helper appends to it and returns *this, so a whole chunk reads
  // as one chain.
  Bytes b;
  // Exactly four characters are copied from tag, with no terminator.
  Expect& id(const char* tag) { b.insert(b.end(), tag, tag + 4); return *this; }
  Expect& u16(std::uint32_t v) { b.push_back(std::uint8_t(v >> 8)); b.push_back(std::uint8_t(v)); return *this; }
  // Writes the high half first, so 138 becomes 00 00 00 8A.
  Expect& u32(std::uint32_t v) { u16(v >> 16); return u16(v & 0xFFFF); }
  // The float's bit pattern goes out big-endian through u32; memcpy avoids an aliasing cast.
  Expect& f32(float v) { std::uint32_t u; std::memcpy(&u, &v, 4); return u32(u); }
  Expect& raw(std::initializer_list<unsigned char> bytes) { b.insert(b.end(), bytes); return *this; }
  // Writes s, then zeros up to padded bytes, so padded must be at least strlen(s); "Meshsurf"
  // padded to 10 gives eight letters and two zero bytes.
  Expect& text(const char* s, std::size_t padded) {
    std::size_t n = std::strlen(s);
    b.insert(b.end(), s, s + n);
    b.insert(b.end(), padded - n, 0);
    return *this;
  }
};

class LwoExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test name, so tests never see each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("swcore-lwo-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing first stops leftovers from an earlier run from satisfying the exists() checks.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string path(const char* name) const { return (folder / name).string(); }
  static Bytes read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The chunks of a FORM: ID and size of each, checking that they tile the file.
  static std::vector<std::pair<std::string, std::uint32_t>> chunks(const Bytes& b) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    // Bytes 4 to 7 hold the FORM size, and the walk starts at offset 12, past the FORM ID, the
    // size and the form type.
    EXPECT_EQ(be32(b, 4), b.size() - 8) << "FORM size is the file length minus 8";
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
      const std::uint32_t size = be32(b, at + 4);
      out.emplace_back(std::string(b.begin() + long(at), b.begin() + long(at) + 4), size);
      // Each chunk is an 8-byte header, then its data, then one pad byte when the size is odd; a
      // size of 9 advances 18 bytes.
      at += 8 + size + (size & 1);
    }
    // EXPECT rather than ASSERT, so a bad tiling is reported and the caller still gets the chunks
    // found.
    EXPECT_EQ(at, b.size()) << "chunks end exactly at the end of the file";
    return out;
  }
  std::filesystem::path folder;
};

// Runs `assimp info` on a file: whether it loaded, and what it printed.
std::pair<bool, std::string> assimpInfo(const std::string& file) {
  // The path is single-quoted for the shell, and stderr is merged so assimp's error messages land
  // in the captured text.
  const std::string command = "assimp info '" + file + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {false, {}};
  std::string out;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
  // A zero exit status from pclose counts as a successful load.
  return {::pclose(pipe) == 0, out};
}

// The number after `label` in assimp's report.
long reported(const std::string& info, const std::string& label) {
  const std::size_t at = info.find(label);
  if (at == std::string::npos) return -1;
  // strtol skips the spaces after the label; a missing label gives -1, which no real face count
  // can match.
  return std::strtol(info.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace

TEST_F(LwoExport, LwobOfOneTriangleByteForByte) {
  SWMalla mesh;
  makeMesh(mesh, 3, {{0, 1, 2}});
  ASSERT_TRUE(mesh.GrabaLWO(path("t.lwo").c_str()));
  Expect e;
  // 138 is the 146-byte file minus the 8-byte FORM header.
  e.id("FORM").u32(138).id("LWOB");
  // 36 = 3 points × 3 floats × 4 bytes.
  e.id("PNTS").u32(36);
  for (int i = 0; i < 3; ++i) e.f32(float(i)).f32(2.0f * i).f32(-float(i));
  e.id("SRFS").u32(10).text("Meshsurf", 10);
  // Count 3, corners 0, 2, 1 (the winding reversed), then surface 1, the first name in SRFS.
  e.id("POLS").u32(10).u16(3).u16(0).u16(2).u16(1).u16(1);
  // 46 = the 10-byte name plus four sub-chunks, each with a 6-byte header and 4, 2, 2 and 4 bytes
  // of data; sub-chunk sizes are 16-bit.
  e.id("SURF").u32(46).text("Meshsurf", 10);
  e.id("COLR").u16(4).raw({200, 200, 200, 0});
  e.id("FLAG").u16(2).u16(0);
  e.id("DIFF").u16(2).u16(0x0100);
  e.id("VDIF").u16(4).raw({0x3F, 0x80, 0x00, 0x00});
  const Bytes bytes = read(path("t.lwo"));
  // 12 FORM bytes, then PNTS 44, SRFS 18, POLS 18 and SURF 54, headers included.
  EXPECT_EQ(bytes.size(), 146u);
  EXPECT_EQ(bytes, e.b);
}

TEST_F(LwoExport, Lwo2OfOneTriangleByteForByte) {
  SWMalla mesh;
  makeMesh(mesh, 3, {{0, 1, 2}});
  ASSERT_TRUE(mesh.GrabaLWO2(path("t.lwo").c_str()));
  Expect e;
  // The FORM size is not known until the body is complete, so it is written as 0 and patched at
  // the end.
  e.id("FORM").u32(0).id("LWO2");
  e.id("TAGS").u32(10).text("Meshsurf", 10);
  // Layer 0, flags 0, a pivot at the origin and an empty name padded to two bytes: 2 + 2 + 12 + 2
  // = 18.
  e.id("LAYR").u32(18).u16(0).u16(0).f32(0).f32(0).f32(0).raw({0, 0});
  e.id("PNTS").u32(36);
  for (int i = 0; i < 3; ++i) e.f32(float(i)).f32(2.0f * i).f32(-float(i));
  // 6 bytes for type and dimension, 16 for the 15-character map name plus terminator, then 14 per
  // vertex: a two-byte index and three floats.
  e.id("VMAP").u32(6 + 16 + 3 * 14).id("TXUV").u16(3).text("Swelmar Mapping", 16);
  // The UV written is (uvw.x, uvw.z, 0), not the stored order; vertex 1 gives 0.125, 0.875, 0.
  for (int i = 0; i < 3; ++i) e.u16(std::uint32_t(i)).f32(i / 8.0f).f32(1.0f - i / 8.0f).f32(0.0f);
  // The FACE type, then for each polygon a 16-bit vertex count and its corners, reversed to 0, 2,
  // 1.
  e.id("POLS").u32(4 + 8).id("FACE").u16(3).u16(0).u16(2).u16(1);
  // Polygon 0 gets tag 0, the only entry in TAGS.
  e.id("PTAG").u32(4 + 4).id("SURF").u16(0).u16(0);
  // 42 = name 10 + empty source name 2 + COLR 6 + 14 + SMAN 6 + 4.
  e.id("SURF").u32(42).text("Meshsurf", 10).raw({0, 0});
  e.id("COLR").u16(14).f32(1).f32(1).f32(1).u16(0);
  e.id("SMAN").u16(4).raw({0x3F, 0xC8, 0x00, 0x00});
  const std::uint32_t size = static_cast<std::uint32_t>(e.b.size() - 8);
  // Writes the body length into bytes 4 to 7, high byte first.
  for (int k = 0; k < 4; ++k) e.b[4 + std::size_t(k)] = std::uint8_t(size >> (24 - 8 * k));
  EXPECT_EQ(read(path("t.lwo")), e.b);
}

TEST_F(LwoExport, Lwo2IndicesWidenAt65280) {
  // 65281 vertices and 65281 faces: the last vertex and the last face are
  // the first numbers written as four-byte indices.
  constexpr std::uint32_t kCount = 65281;
  // Every face but the last reuses vertices 0, 1 and 2, so only the last face and vertex reach the
  // wide range.
  std::vector<std::array<std::uint32_t, 3>> corners(kCount, {0, 1, 2});
  corners.back() = {65280, 65279, 65278};
  SWMalla mesh;
  makeMesh(mesh, kCount, corners);
  ASSERT_TRUE(mesh.GrabaLWO2(path("big.lwo").c_str()));
  const Bytes b = read(path("big.lwo"));
  const auto list = chunks(b);
  // TAGS, LAYR, PNTS, VMAP, POLS, PTAG and SURF, in that order.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[3].first, "VMAP");
  // 65280 entries of 14 bytes with two-byte indices, then one entry of 16 bytes for vertex 65280.
  EXPECT_EQ(list[3].second, 6u + 16u + 65280u * 14u + 16u);
  EXPECT_EQ(list[4].first, "POLS");
  // Faces 0 to 65279 take 8 bytes each.
  EXPECT_EQ(list[4].second, 4u + 65280u * 8u + (2u + 4u + 2u + 2u)) << "the last face has one 4-byte corner";
  EXPECT_EQ(list[5].first, "PTAG");
  // 4 + 65280 × 4 for the faces with short indices + 6 for the last face, whose index takes four
  // bytes: 6 × 65281 − 130556 = 261130 is that sum.
  EXPECT_EQ(list[5].second, 6u * kCount - 130556u);

  // The VMAP entry of vertex 65280: FF 00 FF 00, then u, v, 0.
  const std::size_t vmap = 12 + 18 + 26 + 8 + 12 * kCount;  // FORM, TAGS, LAYR, PNTS
  const std::size_t entry = vmap + 8 + 6 + 16 + 65280 * 14;
  // 65280 is written as FF followed by 00 FF 00.
  EXPECT_EQ(be32(b, entry), 0xFF00FF00u);
  // The third value comes after the 4-byte index and the two floats u and v: 4 + 8 = 12.
  EXPECT_EQ(be32(b, entry + 12), 0u) << "the third value is 0";
  EXPECT_EQ(b[entry - 14], 0xFE) << "vertex 65279 still has a two-byte index, FE FF";
  EXPECT_EQ(b[entry - 13], 0xFF);
}

TEST_F(LwoExport, LwobRefusesMeshesItsIndicesCannotReach) {
  SWMalla mesh;
  // 65536 vertices, one more than the 65535 that the edge mesh below writes successfully.
  makeMesh(mesh, 65536, {{0, 65535, 1}});
  EXPECT_FALSE(mesh.GrabaLWO(path("too-big.lwo").c_str()));
  // The refusal comes before the file is created.
  EXPECT_FALSE(std::filesystem::exists(path("too-big.lwo"))) << "nothing written";
  EXPECT_TRUE(mesh.GrabaLWO2(path("fine.lwo").c_str())) << "LWO2 has no such limit";

  SWMalla edge;
  makeMesh(edge, 65535, {{0, 65534, 1}});
  ASSERT_TRUE(edge.GrabaLWO(path("edge.lwo").c_str()));
  const Bytes b = read(path("edge.lwo"));
  // 110 bytes of fixed chunks for one face, as in the one-triangle file, plus 12 bytes per point.
  EXPECT_EQ(b.size(), 100u + 12u * 65535u + 10u);
  // Offset of the first polygon: FORM 12, the PNTS header and data, SRFS 18, then the POLS header.
  const std::size_t pols = 12 + 8 + 12 * 65535 + 8 + 10 + 8;
  // The face (0, 65534, 1) is written as 3, corners 0, 2, 1, surface 1.
  const Bytes face(b.begin() + long(pols), b.begin() + long(pols) + 10);
  // Corner 65534 is the largest index written, as FF FE.
  EXPECT_EQ(face, (Bytes{0, 3, 0, 0, 0, 1, 0xFF, 0xFE, 0, 1}));
}

TEST_F(LwoExport, RefusesBrokenMeshesAndPaths) {
  SWMalla mesh;
  makeMesh(mesh, 3, {{0, 1, 2}});
  // The folder named "missing" does not exist, so the file cannot be opened.
  EXPECT_FALSE(mesh.GrabaLWO((folder / "missing" / "x.lwo").string().c_str())) << "unopenable path";
  EXPECT_FALSE(mesh.GrabaLWO2(nullptr));
  // A null corner makes the LWO2 writer refuse.
  mesh.faces[0].vrtx[1] = nullptr;
  EXPECT_FALSE(mesh.GrabaLWO2(path("broken.lwo").c_str()));
  // The corner is restored, so the next refusal can come only from numVrtx 4 against three
  // vertices.
  mesh.faces[0].vrtx[1] = &mesh.vertices[1];
  mesh.numVrtx = 4;
  EXPECT_FALSE(mesh.GrabaLWO(path("broken.lwo").c_str())) << "count disagrees with the array";
  // None of the failed calls left a file behind.
  EXPECT_FALSE(std::filesystem::exists(path("broken.lwo")));
}

TEST_F(LwoExport, AssimpReadsBothFormats) {
  if (std::system("assimp version >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp (Debian assimp-utils) not installed";
  SWMalla grid;
  meshtest::buildGrid(grid, 12, 9, 0.5);
  // A grid well past the one-triangle files.
  ASSERT_GT(grid.numVrtx, 100);

  const std::string lwo2 = path("grid2.lwo");
  ASSERT_TRUE(grid.GrabaLWO2(lwo2.c_str()));
  const auto [read2, info2] = assimpInfo(lwo2);
  ASSERT_TRUE(read2) << info2;
  // assimp's face count has to equal the mesh's, which shows every polygon was read.
  EXPECT_EQ(reported(info2, "Faces:"), grid.numFaces) << info2;
  EXPECT_EQ(reported(info2, "Meshes:"), 1) << info2;

  // assimp before 5.3 (Debian 12 ships 5.2.5) parses every LWOB chunk and
  // then fails to build a scene from any LWOB file at all (assimp issue
  // #1196). A damaged chunk is reported before that point ("Invalid chunk
  // length"), so with such an assimp the node-graph message is the sign
  // that the chunks were read; a fixed assimp must load the file.
  const std::string lwob = path("grid.lwo");
  ASSERT_TRUE(grid.GrabaLWO(lwob.c_str()));
  const auto [readB, infoB] = assimpInfo(lwob);
  if (readB) {
    EXPECT_EQ(reported(infoB, "Faces:"), grid.numFaces) << infoB;
  } else {
    // Without a load, the node-graph error must be present and no LWOB chunk error may be
    // reported.
    EXPECT_NE(infoB.find("LWO: Unable to build a valid node graph"), std::string::npos) << infoB;
    EXPECT_EQ(infoB.find("LWOB:"), std::string::npos) << infoB;
    // The same assimp does notice a damaged LWOB.
    std::ifstream in(lwob, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeping only half the file cuts a chunk short, so its declared length runs past the end.
    bytes.resize(bytes.size() / 2);
    std::ofstream(path("cut.lwo"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    const auto [readCut, infoCut] = assimpInfo(path("cut.lwo"));
    EXPECT_FALSE(readCut);
    EXPECT_NE(infoCut.find("LWOB: Invalid chunk length"), std::string::npos) << infoCut;
  }
}
