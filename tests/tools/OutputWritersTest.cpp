#include <algorithm>
#include <bit>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tools/AtomicFile.h"
#include "tools/MddWriter.h"
#include "tools/MeshArrays.h"
#include "tools/ObjSink.h"
#include "tools/ObjWriter.h"
#include "tools/OutputPipeline.h"
#include "tools/Pc2Writer.h"
#include "tools/PlyWriter.h"
#include "tools/ToolTestSupport.h"
#include "support/ByteReaders.h"

using swtest::be32;
using swtest::le32;
namespace swtool {
namespace {

using test::readBytes;
using test::readText;

// A unit square in the x-z plane split into two triangles, wound
// counter-clockwise seen from +y.
struct Quad {
  std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  std::vector<float> normals{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  std::vector<float> uvs{0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<std::uint32_t> triangles{0, 2, 1, 0, 3, 2};
  MeshArrays arrays() const { return {positions, normals, uvs, triangles}; }
};

float beF32(const std::vector<unsigned char>& b, std::size_t at) { return std::bit_cast<float>(be32(b, at)); }
float leF32(const std::vector<unsigned char>& b, std::size_t at) { return std::bit_cast<float>(le32(b, at)); }

using OutputWriters = test::TempDirTest;

TEST_F(OutputWriters, ObjListsPositionsUvsNormalsAndOneBasedFaces) {
  Quad quad;
  ObjWriter writer;
  ASSERT_TRUE(writer.write(path("q.obj"), quad.arrays(), "test", "surface")) << writer.error();
  EXPECT_EQ(readText(path("q.obj")),
            "# test\no surface\n"
            "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
            "vn 0 1 0\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\n"
            "f 1/1/1 3/3/3 2/2/2\nf 1/1/1 4/4/4 3/3/3\n");
}

TEST_F(OutputWriters, ObjNumbersReadBackToTheSameFloats) {
  // Values whose decimal form is long or unusual: the text must still parse
  // back to the identical float, or caches and OBJ frames would disagree.
  const std::vector<float> positions{1.0f / 3.0f, -0.0f, 1e-7f, 123456.79f, -2.5e-38f, 0.1f};
  const std::vector<std::uint32_t> triangles{0, 1, 0};
  ObjWriter writer;
  ASSERT_TRUE(writer.write(path("n.obj"), {positions, {}, {}, triangles}, "n", "n")) << writer.error();
  std::istringstream in(readText(path("n.obj")));
  std::string tag;
  std::vector<float> readBack;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    fields >> tag;
    if (tag != "v") continue;
    for (std::string number; fields >> number;) readBack.push_back(std::strtof(number.c_str(), nullptr));
  }
  ASSERT_EQ(readBack.size(), positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(readBack[i]), std::bit_cast<std::uint32_t>(positions[i])) << i;
  EXPECT_NE(readText(path("n.obj")).find("\nf 1 2 1\n"), std::string::npos) << "faces without UVs or normals";
}

TEST_F(OutputWriters, PlyIsBinaryLittleEndianWithTheDeclaredRecords) {
  Quad quad;
  PlyWriter writer;
  ASSERT_TRUE(writer.write(path("q.ply"), quad.arrays(), "SWCore test")) << writer.error();
  const std::vector<unsigned char> bytes = readBytes(path("q.ply"));
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment SWCore test\nelement vertex 4\n"
      "property float x\nproperty float y\nproperty float z\n"
      "property float nx\nproperty float ny\nproperty float nz\n"
      "property float s\nproperty float t\n"
      "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  // 4 vertices of 8 floats, 2 faces of a count byte and three int32.
  ASSERT_EQ(bytes.size(), header.size() + 4 * 32 + 2 * 13);
  const std::size_t vertex2 = header.size() + 2 * 32;
  EXPECT_EQ(leF32(bytes, vertex2 + 0), 1.0f);   // x
  EXPECT_EQ(leF32(bytes, vertex2 + 8), 1.0f);   // z
  EXPECT_EQ(leF32(bytes, vertex2 + 16), 1.0f);  // ny
  EXPECT_EQ(leF32(bytes, vertex2 + 28), 1.0f);  // t
  const std::size_t face1 = header.size() + 4 * 32 + 13;
  EXPECT_EQ(bytes[face1], 3);
  EXPECT_EQ(le32(bytes, face1 + 1), 0u);
  EXPECT_EQ(le32(bytes, face1 + 5), 3u);
  EXPECT_EQ(le32(bytes, face1 + 9), 2u);
}

// MDD as Point Oven publishes it: big-endian int32 frame count and point
// count, a float time per frame, then every frame's points as float x, y, z.
TEST_F(OutputWriters, MddHeaderTimesAndFramesFollowThePublishedLayout) {
  Quad quad;
  const std::vector<float> times{0.04f, 0.08f, 0.12f};
  MddWriter writer;
  ASSERT_TRUE(writer.begin(path("q.mdd"), 3, 4, times)) << writer.error();
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<float> moved = quad.positions;
    for (std::size_t i = 1; i < moved.size(); i += 3) moved[i] = 0.5f * float(frame);  // y
    ASSERT_TRUE(writer.writeFrame(moved)) << writer.error();
  }
  ASSERT_TRUE(writer.finish()) << writer.error();

  const std::vector<unsigned char> bytes = readBytes(path("q.mdd"));
  ASSERT_EQ(bytes.size(), 8u + 3 * 4 + 3 * 4 * 12);
  EXPECT_EQ(bytes.size(), MddWriter::fileSize(3, 4));
  EXPECT_EQ(be32(bytes, 0), 3u);
  EXPECT_EQ(be32(bytes, 4), 4u);
  for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(beF32(bytes, 8 + 4 * f), times[f]);
  const std::size_t frame2 = 8 + 12 + 2 * 48;
  EXPECT_EQ(beF32(bytes, frame2 + 2 * 12 + 0), 1.0f);  // point 2 x
  EXPECT_EQ(beF32(bytes, frame2 + 2 * 12 + 4), 1.0f);  // point 2 y = 0.5 · 2
  EXPECT_EQ(beF32(bytes, frame2 + 2 * 12 + 8), 1.0f);  // point 2 z
}

// PC2 as 3ds Max publishes it: a 32-byte little-endian header
// "POINTCACHE2\0", version 1, point count, start frame, sample rate, sample
// count, then every sample's points as float x, y, z.
TEST_F(OutputWriters, Pc2HeaderAndSamplesFollowThePublishedLayout) {
  Quad quad;
  Pc2Writer writer;
  ASSERT_TRUE(writer.begin(path("q.pc2"), 4, 5.0f, 1.0f, 2)) << writer.error();
  ASSERT_TRUE(writer.writeFrame(quad.positions)) << writer.error();
  std::vector<float> moved = quad.positions;
  moved[3 * 3 + 1] = -0.25f;  // point 3 y
  ASSERT_TRUE(writer.writeFrame(moved)) << writer.error();
  ASSERT_TRUE(writer.finish()) << writer.error();

  const std::vector<unsigned char> bytes = readBytes(path("q.pc2"));
  ASSERT_EQ(bytes.size(), 32u + 2 * 4 * 12);
  EXPECT_EQ(bytes.size(), Pc2Writer::fileSize(2, 4));
  EXPECT_EQ(std::memcmp(bytes.data(), "POINTCACHE2\0", 12), 0);
  EXPECT_EQ(le32(bytes, 12), 1u);  // file version
  EXPECT_EQ(le32(bytes, 16), 4u);  // points
  EXPECT_EQ(leF32(bytes, 20), 5.0f);  // start frame
  EXPECT_EQ(leF32(bytes, 24), 1.0f);  // sample rate
  EXPECT_EQ(le32(bytes, 28), 2u);  // samples
  EXPECT_EQ(leF32(bytes, 32 + 48 + 3 * 12 + 4), -0.25f);
  EXPECT_EQ(leF32(bytes, 32 + 48 + 3 * 12 + 8), 1.0f);
}

TEST_F(OutputWriters, UnfinishedCachesLeaveNoFile) {
  Quad quad;
  {
    MddWriter mdd;
    const std::vector<float> times{0.0f, 1.0f};
    ASSERT_TRUE(mdd.begin(path("a.mdd"), 2, 4, times));
    ASSERT_TRUE(mdd.writeFrame(quad.positions));
    EXPECT_FALSE(mdd.finish()) << "one of two frames";
    EXPECT_NE(mdd.error().find("1 of 2"), std::string::npos) << mdd.error();
  }
  {
    Pc2Writer pc2;
    ASSERT_TRUE(pc2.begin(path("a.pc2"), 4, 1.0f, 1.0f, 3));
    ASSERT_TRUE(pc2.writeFrame(quad.positions));
    // Destroyed mid-run, as when a run stops on an error.
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "neither final nor temporary files may remain";
}

TEST_F(OutputWriters, CacheRefusesFramesOfTheWrongSizeOrCount) {
  Quad quad;
  MddWriter mdd;
  const std::vector<float> oneTime{0.0f};
  ASSERT_TRUE(mdd.begin(path("b.mdd"), 1, 4, oneTime));
  EXPECT_FALSE(mdd.writeFrame(std::span<const float>(quad.positions).first(9))) << "3 of 4 points";
  ASSERT_TRUE(mdd.writeFrame(quad.positions));
  EXPECT_FALSE(mdd.writeFrame(quad.positions)) << "more frames than announced";
  EXPECT_FALSE(mdd.begin(path("c.mdd"), 2, 4, oneTime)) << "two frames, one time";
  EXPECT_FALSE(mdd.begin(path("c.mdd"), 0, 4, {})) << "no frames";
  Pc2Writer pc2;
  EXPECT_FALSE(pc2.begin(path("c.pc2"), 4, 1.0f, 0.0f, 1)) << "zero sample rate";
  EXPECT_FALSE(pc2.begin(path("c.pc2"), 0x80000000u, 1.0f, 1.0f, 1)) << "count above int32";
  EXPECT_FALSE(std::filesystem::exists(path("c.mdd")));
  EXPECT_FALSE(std::filesystem::exists(path("c.pc2")));
}

TEST_F(OutputWriters, AFileAppearsOnlyWhenCommittedAndReplacesTheOldOneWhole) {
  test::writeText(path("f.obj"), "old");
  AtomicFile file;
  ASSERT_TRUE(file.open(path("f.obj")));
  file.append(std::string_view("new contents"));
  EXPECT_EQ(readText(path("f.obj")), "old") << "the final name is untouched while writing";
  EXPECT_TRUE(std::filesystem::exists(AtomicFile::temporaryPath(path("f.obj"))));
  file.abandon();
  EXPECT_EQ(readText(path("f.obj")), "old");
  EXPECT_FALSE(std::filesystem::exists(AtomicFile::temporaryPath(path("f.obj"))));

  ASSERT_TRUE(file.open(path("f.obj")));
  file.append(std::string_view("new contents"));
  ASSERT_TRUE(file.commit()) << file.error();
  EXPECT_EQ(readText(path("f.obj")), "new contents");
  EXPECT_FALSE(std::filesystem::exists(AtomicFile::temporaryPath(path("f.obj"))));
}

TEST_F(OutputWriters, AMissingFolderIsAReportedFailure) {
  Quad quad;
  ObjWriter obj;
  EXPECT_FALSE(obj.write(path("no/such/dir/q.obj"), quad.arrays(), "", "s"));
  EXPECT_NE(obj.error().find("no/such/dir"), std::string::npos) << obj.error();
  PlyWriter ply;
  EXPECT_FALSE(ply.write(path("no/such/dir/q.ply"), quad.arrays(), ""));
}

// A file of several blocks, appended in pieces of every size and formatted
// in place, must hold exactly the bytes given, across the block seams, the
// whole pages written past the page cache and the ragged tail, also after a
// flush has left the file at an odd length.
TEST_F(OutputWriters, ALargeFileHoldsExactlyWhatWasAppendedInAnyPieces) {
  std::vector<char> expected;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  AtomicFile file;
  ASSERT_TRUE(file.open(path("big.bin")));
  auto appendPieces = [&](std::size_t total) {
    for (std::size_t written = 0; written < total;) {
      const std::uint32_t r = next();
      std::vector<char> piece;
      if (r % 3 == 0) {
        // Formatted in place: anything up to the room offered.
        const std::span<char> room = file.room();
        ASSERT_GE(room.size(), AtomicFile::kRoomBytes);
        const std::size_t n = next() % (AtomicFile::kRoomBytes + 1);
        for (std::size_t i = 0; i < n; ++i) room[i] = static_cast<char>(next() >> 24);
        expected.insert(expected.end(), room.begin(), room.begin() + n);
        file.advance(n);
        written += n;
      } else {
        // Appended: from one byte to more than a block.
        const std::size_t n = r % 2 ? 1 + next() % 100 : next() % (AtomicFile::kBlockBytes + 4096);
        piece.resize(n);
        for (char& c : piece) c = static_cast<char>(next() >> 24);
        file.append(piece.data(), piece.size());
        expected.insert(expected.end(), piece.begin(), piece.end());
        written += n;
      }
    }
  };
  appendPieces(2 * AtomicFile::kBlockBytes + 12345);
  ASSERT_TRUE(file.flush()) << file.error();
  EXPECT_EQ(std::filesystem::file_size(AtomicFile::temporaryPath(path("big.bin"))), expected.size());
  appendPieces(AtomicFile::kBlockBytes + 777);
  ASSERT_TRUE(file.commit()) << file.error();
  const std::string written = readText(path("big.bin"));
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin())) << "bytes differ";
  EXPECT_FALSE(std::filesystem::exists(AtomicFile::temporaryPath(path("big.bin"))));
}

// OBJ text of a mesh large enough to span several blocks, formatted here
// line by line the plain way, is what the writer writes: with and without
// the once-formatted UV and face lines, and with the normals formatted beside.
TEST_F(OutputWriters, ALargeObjIsTheSameTextLineByLine) {
  constexpr std::uint32_t kVertices = 150000;
  std::vector<float> positions(3 * kVertices), normals(3 * kVertices), uvs(2 * kVertices);
  std::vector<std::uint32_t> triangles;
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Values of every kind the formatter meets: long fractions, tiny and large magnitudes, negative zero.
  auto value = [&] {
    const std::uint32_t r = next();
    switch (r % 4) {
      case 0: return static_cast<float>(next()) / 4294967296.0f;
      case 1: return std::bit_cast<float>(next() & 0xBFFFFFFFu);  // |x| < 2, any exponent below
      case 2: return -0.0f;
      default: return (static_cast<float>(next() % 2000001u) - 1000000.0f) / 1024.0f;
    }
  };
  for (float& x : positions) x = value();
  for (float& x : normals) x = value();
  for (float& x : uvs) x = static_cast<float>(next()) / 4294967296.0f;
  for (std::uint32_t i = 0; i < 2 * kVertices; ++i)
    for (int c = 0; c < 3; ++c) triangles.push_back(next() % kVertices);
  const MeshArrays mesh{positions, normals, uvs, triangles};

  std::string expected = "# big\no sea\n";
  auto number = [&expected](auto x) {
    char text[64];
    expected.append(text, std::to_chars(text, text + sizeof(text), x).ptr);
  };
  auto vectors = [&](const char* tag, const std::vector<float>& values, std::size_t width) {
    for (std::size_t i = 0; i < values.size(); i += width) {
      expected += tag;
      for (std::size_t c = 0; c < width; ++c) {
        expected += ' ';
        number(values[i + c]);
      }
      expected += '\n';
    }
  };
  vectors("v", positions, 3);
  vectors("vt", uvs, 2);
  vectors("vn", normals, 3);
  for (std::size_t i = 0; i < triangles.size(); i += 3) {
    expected += 'f';
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) {
        expected += k == 0 ? ' ' : '/';
        number(triangles[i + c] + 1);
      }
    }
    expected += '\n';
  }
  ASSERT_GT(expected.size(), 2 * AtomicFile::kBlockBytes);

  ObjWriter writer;
  ASSERT_TRUE(writer.write(path("plain.obj"), mesh, "big", "sea")) << writer.error();
  // Large enough for the UV lines to be formatted beside the face lines, and the normals beside the positions.
  static_assert(kVertices >= ObjWriter::kBesideVertices);
  const ObjWriter::FixedText fixed = ObjWriter::formatFixed(uvs, triangles, true);
  ASSERT_TRUE(writer.write(path("fixed.obj"), mesh, "big", "sea", &fixed)) << writer.error();
  writer.setNormalsBeside(true);
  ASSERT_TRUE(writer.write(path("beside.obj"), mesh, "big", "sea", &fixed)) << writer.error();
  ASSERT_TRUE(writer.write(path("beside-again.obj"), mesh, "big", "sea")) << writer.error();
  for (const char* name : {"plain.obj", "fixed.obj", "beside.obj", "beside-again.obj"}) {
    const std::string written = readText(path(name));
    ASSERT_EQ(written.size(), expected.size()) << name;
    EXPECT_TRUE(written == expected) << name << ": text differs";
  }
}

// Frame `f` of a mesh in a pipeline's slot.
void fillSlot(OutputPipeline::Slot& slot, const MeshArrays& mesh, int f) {
  slot.positions.assign(mesh.positions.begin(), mesh.positions.end());
  slot.normals.assign(mesh.normals.begin(), mesh.normals.end());
  slot.frame.frame = f;
  slot.frame.comment = "frame " + std::to_string(f);
  slot.frame.mesh = {slot.positions, slot.normals, mesh.uvs, mesh.triangles};
}

// The OBJ output writes frames on two lanes, each with writers of its own:
// every frame's file is what one writer alone makes of that frame, whether
// the UV and face lines were prepared before the run opened (with its
// arrays, or with others it must not use) or formatted when it opened.
TEST_F(OutputWriters, TheObjOutputsLanesWriteEachFrameAsOneWriterWould) {
  constexpr int kFrames = 9;
  Quad quad;
  const std::vector<float> otherUvs{0.5f, 0.5f, 1, 0, 1, 1, 0, 1};
  const std::vector<std::uint32_t> otherTriangles{0, 1, 2};
  for (const char* prepared : {"not prepared", "prepared", "prepared with other arrays"}) {
    SCOPED_TRACE(prepared);
    RunInfo run;
    run.directory = dir_.string();
    run.name = "sea";
    run.lastFrame = kFrames;
    run.restPose = quad.arrays();
    std::vector<std::unique_ptr<OutputSink>> sinks;
    sinks.push_back(std::make_unique<ObjSink>());
    if (std::string(prepared) == "prepared") sinks[0]->prepare(quad.uvs, quad.triangles);
    if (std::string(prepared) == "prepared with other arrays") sinks[0]->prepare(otherUvs, otherTriangles);
    ASSERT_TRUE(sinks[0]->open(run));
    ASSERT_GT(sinks[0]->lanes(), 1);
    auto positionsOf = [&quad](int f) {
      std::vector<float> positions = quad.positions;
      for (float& x : positions) x += 0.1f * static_cast<float>(f);
      return positions;
    };
    {
      OutputPipeline pipeline(sinks, static_cast<std::size_t>(sinks[0]->lanes()) + 1);
      for (int f = 1; f <= kFrames; ++f) {
        OutputPipeline::Slot* slot = pipeline.acquire();
        ASSERT_NE(slot, nullptr) << pipeline.error();
        const std::vector<float> positions = positionsOf(f);
        fillSlot(*slot, {positions, quad.normals, quad.uvs, quad.triangles}, f);
        pipeline.submit(slot);
      }
      ASSERT_TRUE(pipeline.close(true)) << pipeline.error();
    }
    ASSERT_TRUE(sinks[0]->finish());
    ObjWriter reference;
    for (int f = 1; f <= kFrames; ++f) {
      const std::vector<float> positions = positionsOf(f);
      ASSERT_TRUE(reference.write(path("reference.obj"), {positions, quad.normals, quad.uvs, quad.triangles},
                                  "frame " + std::to_string(f), "sea"));
      EXPECT_EQ(readText(path("sea.000" + std::to_string(f) + ".obj")), readText(path("reference.obj"))) << f;
    }
  }
}

// A write that fails once the file is large (here the file-size limit; on a
// real disk, a full one) is reported, and neither the final file nor the
// temporary one is left, for the blocks written beside the formatting too.
TEST_F(OutputWriters, AWriteFailureInALargeFileLeavesNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = path("full.obj");
  auto writeBeyondTheLimit = [&file] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{AtomicFile::kBlockBytes + 100, AtomicFile::kBlockBytes + 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<float> positions(3 * 2000000, 0.123456789f);
    const std::vector<std::uint32_t> triangles{0, 1, 2};
    ObjWriter writer;
    const bool written = writer.write(file, {positions, {}, {}, triangles}, "t", "s");
    const bool left = std::filesystem::exists(file) || std::filesystem::exists(AtomicFile::temporaryPath(file));
    const bool told = writer.error().find("cannot write") != std::string::npos;
    std::exit(!written && !left && told ? 0 : 1);
  };
  EXPECT_EXIT(writeBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(MeshArraysCheck, RefusesArraysThatDisagree) {
  const std::vector<float> fourPoints{0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  const std::vector<float> threeNormals{0, 1, 0, 0, 1, 0, 0, 1, 0};
  const std::vector<float> threeUvs{0, 0, 1, 0, 1, 1};
  const std::vector<float> eightValues(8, 0.0f);
  const std::vector<std::uint32_t> okFace{0, 1, 2};
  const std::vector<std::uint32_t> badFace{0, 1, 4};
  const std::vector<std::uint32_t> halfFace{0, 1};
  struct Case {
    MeshArrays mesh;
    const char* expected;
    const char* comment;
  } cases[] = {
      {{fourPoints, {}, {}, okFace}, "", "consistent"},
      {{fourPoints, {}, {}, badFace}, "refers to vertex 4", "index past the last vertex"},
      {{fourPoints, {}, {}, halfFace}, "whole triples", "a face with two corners"},
      {{fourPoints, threeNormals, {}, okFace}, "normal count", "one normal missing"},
      {{fourPoints, {}, threeUvs, okFace}, "UV count", "one UV missing"},
      {{eightValues, {}, {}, {}}, "whole x, y, z", "positions not in triples"},
  };
  for (const Case& c : cases) {
    const std::string problem = checkMeshArrays(c.mesh);
    if (std::string(c.expected).empty())
      EXPECT_EQ(problem, "") << c.comment;
    else
      EXPECT_NE(problem.find(c.expected), std::string::npos) << c.comment << ": " << problem;
  }
  ObjWriter obj;
  EXPECT_FALSE(obj.write("/nonexistent/never-written.obj", {fourPoints, {}, {}, badFace}, "", "s"));
  EXPECT_NE(obj.error().find("refers to vertex 4"), std::string::npos) << "checked before any file is made";
}

// An independent reader (assimp) must load both mesh formats with the same
// vertex and face counts and the same bounding box.
TEST_F(OutputWriters, AssimpReadsTheObjAndPlyFiles) {
  if (!test::assimpAvailable()) GTEST_SKIP() << "assimp (Debian assimp-utils) is not on PATH";
  Quad quad;
  ObjWriter obj;
  PlyWriter ply;
  ASSERT_TRUE(obj.write(path("q.obj"), quad.arrays(), "t", "surface"));
  ASSERT_TRUE(ply.write(path("q.ply"), quad.arrays(), "t"));
  for (const char* name : {"q.obj", "q.ply"}) {
    std::string report;
    ASSERT_EQ(test::runShell("assimp info '" + path(name) + "'", report), 0) << report;
    EXPECT_EQ(test::assimpCount(report, "Vertices:"), 4) << name << "\n" << report;
    EXPECT_EQ(test::assimpCount(report, "Faces:"), 2) << name << "\n" << report;
    EXPECT_NE(report.find("Maximum point      (1.000000 0.000000 1.000000)"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace swtool
