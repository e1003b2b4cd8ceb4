// End-to-end runs of the built swcore program: exit codes, the files of a
// short run read back by an independent reader, the point-cache layouts,
// and byte-identical results whatever the worker count.

#include <bit>
#include <numbers>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/OutputFormats.h"
#include "tools/StaleOutputs.h"
#include "tools/ToolTestSupport.h"
#include "support/ByteReaders.h"

using swtest::be32;
using swtest::le32;

namespace swtool {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::readText;

// A small surface (2 m x 2 m, 0.25 m triangles: 76 vertices) with one wave of every kind.
constexpr const char* kSmallScene = R"({
  "seed": 7,
  "frames": 4,
  "surface": {"size": [2, 2], "polygonSize": 0.25, "frameRate": 25},
  "waves": [
    {"kind": "spectrum", "name": "Chop", "trains": 8, "minFrequency": 0.3, "maxFrequency": 1.5, "heightScale": 0.05},
    {"kind": "gerstner", "name": "Swell", "amplitude": 0.1, "wavelength": 1.5, "speed": 1.53, "direction": 30},
    {"kind": "fractal", "name": "Ripples", "amplitude": 0.02, "speed": 0.5},
    {"kind": "ocean", "name": "Ocean", "resolutionPower": 4, "patchSize": 2, "windSpeed": 4, "heightScale": 2}
  ],
  "outputs": {"name": "sea", "formats": ["obj", "ply", "mdd", "pc2"]}
})";

// Fixture over the tool-run base; it adds only a reader for the vertex positions of an OBJ file,
// so the tests can compare frames as numbers instead of as text.
class CliRun : public test::ToolRunTest {
 protected:
  // Returns the x, y, z of every vertex line in file order, flattened into one vector; for "v 1 2
  // 3\nvn 0 1 0\nf 1 2 3" it gives {1, 2, 3}.
  static std::vector<float> objPositions(const std::string& text) {
    std::vector<float> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // rfind with position 0 is a prefix test; "vn" and "vt" lines fail it because their second
      // character is not a space.
      if (line.rfind("v ", 0) != 0) continue;
      std::istringstream fields(line.substr(2));
      // strtof with no end pointer turns a token that is not a number into 0 instead of failing,
      // so the count still equals the number of tokens.
      for (std::string number; fields >> number;) values.push_back(std::strtof(number.c_str(), nullptr));
    }
    return values;
  }
};

// Each case pairs a command line with its exit code (0 for success, 2 for a usage or scene error)
// and a piece of text the output must contain.
TEST_F(CliRun, ExitCodesOfTheCommandLine) {
  writeScene("good.json", kSmallScene);
  // The bad scene breaks a range rule and names an output folder, so the test can show that
  // validation refuses it before that folder is made.
  writeScene("bad.json", R"({"waves": [{"kind": "gerstner", "amplitude": -1}], "outputs": {"directory": "never"}})");
  struct Case {
    const char* arguments;
    int code;
    const char* says;
    const char* comment;
  } cases[] = {
      {"--help", 0, "validate", "help lists the commands"},
      {"--version", 0, "swcore ", "version"},
      {"run --help", 0, "--frames", "help of a command"},
      {"", 2, "subcommand", "no command"},
      {"frobnicate", 2, "", "unknown command"},
      {"run --frobnicate", 2, "frobnicate", "unknown option"},
      {"validate", 2, "scene", "validate needs a scene"},
      {"validate good.json", 0, "valid", "a good scene"},
      {"validate bad.json", 2, "$.waves[0].amplitude: must be at least 0", "a bad scene, with its path"},
      {"validate missing.json", 2, "cannot open", "no such file"},
      {"info good.json", 0, "76 vertices", "info gives the mesh size"},
      {"info", 0, "built-in default scene", "info of the default scene"},
      {"run bad.json", 2, "nothing was written", "a bad scene is refused before any output"},
      {"run good.json --frames 0", 2, "--frames", "no frames"},
      {"run good.json --frames 5-2", 2, "--frames", "inverted range"},
      {"run good.json --threads 0", 2, "--threads", "no worker"},
      {"run good.json --format obj,fbx", 2, "fbx", "unknown format"},
      {"run good.json --threads two", 2, "threads", "non-numeric option"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(swcore(c.arguments, &output), c.code) << c.comment << ": swcore " << c.arguments << "\n" << output;
    // An empty expected text is found at position 0 of any output, so the unknown-command case
    // checks only its exit code.
    EXPECT_NE(output.find(c.says), std::string::npos) << c.comment << ": swcore " << c.arguments << "\n" << output;
  }
  // Nothing at all is written for a refused scene or command line.
  EXPECT_FALSE(fs::exists(path("never")));
  // These checks run after every case, so any refused command that created either folder fails the
  // test.
  EXPECT_FALSE(fs::exists(path("swcore-out")));
}

TEST_F(CliRun, AShortRunWritesEveryFileInItsPublishedLayout) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  // Quiet mode must leave the captured output empty on success, which the next check requires.
  ASSERT_EQ(swcore("run sea.json --out out --quiet", &output), 0) << output;
  EXPECT_EQ(output, "") << "--quiet prints nothing on success";

  // The vertex and triangle counts come from the run's own summary and size every binary layout
  // below.
  const nlohmann::json summary = nlohmann::json::parse(readText(path("out/run.json")));
  const std::uint32_t vertices = summary["mesh"]["vertices"];
  const std::uint32_t triangles = summary["mesh"]["triangles"];
  // 76 matches the count given in the comment on the small scene.
  EXPECT_EQ(vertices, 76u);
  EXPECT_EQ(summary["frames"]["count"], 4);
  for (const char* name : {"sea.0001.obj", "sea.0004.obj", "sea.0001.ply", "sea.0004.ply", "sea.mdd", "sea.pc2",
                           "sea.rest.obj", "preview.png"})
    EXPECT_TRUE(fs::exists(path(std::string("out/") + name))) << name;
  // A finished run must leave no temporary .partial file behind.
  for (const auto& entry : fs::directory_iterator(path("out")))
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();

  // MDD: big-endian frame count, point count, a time per frame (f / 25 s), then the frames.
  const std::vector<unsigned char> mdd = readBytes(path("out/sea.mdd"));
  // 8 header bytes, one 4-byte time per frame, then per frame 12 bytes per vertex (three floats):
  // 8 + 16 + 4 × 76 × 12 = 3672 bytes.
  ASSERT_EQ(mdd.size(), 8u + 4 * 4 + 4 * std::size_t{vertices} * 12);
  EXPECT_EQ(be32(mdd, 0), 4u);
  EXPECT_EQ(be32(mdd, 4), vertices);
  // Frame f + 1 is stored at (f + 1) / 25 s, so 0.04 s to 0.16 s; the expected value is computed
  // in double and then rounded to float, so the test demands the same rounding as the writer.
  for (std::uint32_t f = 0; f < 4; ++f)
    EXPECT_EQ(std::bit_cast<float>(be32(mdd, 8 + 4 * f)), static_cast<float>((f + 1) * (1.0 / 25))) << f;
  // PC2: 32-byte little-endian header, then the same frames.
  const std::vector<unsigned char> pc2 = readBytes(path("out/sea.pc2"));
  // 32 header bytes plus the same frame data: 32 + 3648 = 3680 bytes, with no per-frame times.
  ASSERT_EQ(pc2.size(), 32u + 4 * std::size_t{vertices} * 12);
  // The 12-byte signature includes its trailing NUL; the fields after it are the version, point
  // count, start frame, sample rate and sample count.
  EXPECT_EQ(std::memcmp(pc2.data(), "POINTCACHE2\0", 12), 0);
  EXPECT_EQ(le32(pc2, 12), 1u);
  EXPECT_EQ(le32(pc2, 16), vertices);
  EXPECT_EQ(std::bit_cast<float>(le32(pc2, 20)), 1.0f);  // first frame
  EXPECT_EQ(std::bit_cast<float>(le32(pc2, 24)), 1.0f);  // one sample per frame
  EXPECT_EQ(le32(pc2, 28), 4u);

  // Frame 3 is the same numbers in the OBJ, the MDD and the PC2.
  const std::vector<float> obj3 = objPositions(readText(path("out/sea.0003.obj")));
  ASSERT_EQ(obj3.size(), 3 * std::size_t{vertices});
  for (std::size_t i = 0; i < obj3.size(); ++i) {
    // Frame 3 is the third stored frame, so it starts after two frames of vertices × 12 bytes; for
    // 76 vertices and i = 0 that is 1824, read at 1848 in the MDD (after 8 + 16 header bytes) and
    // at 1856 in the PC2.
    const std::size_t at = 2 * std::size_t{vertices} * 12 + 4 * i;
    // Exact float equality: the OBJ's decimal text must read back to the very float stored in both
    // caches.
    ASSERT_EQ(std::bit_cast<float>(be32(mdd, 8 + 16 + at)), obj3[i]) << i;
    ASSERT_EQ(std::bit_cast<float>(le32(pc2, 32 + at)), obj3[i]) << i;
  }
  // The rest pose written beside the caches must have as many coordinates as a frame.
  EXPECT_EQ(objPositions(readText(path("out/sea.rest.obj"))).size(), obj3.size()) << "the caches' rest pose";

  // The checks above have already run; only the outside-reader check depends on the assimp
  // command.
  if (!test::assimpAvailable()) GTEST_SKIP() << "assimp (Debian assimp-utils) is not on PATH";
  for (const char* name : {"out/sea.0002.obj", "out/sea.0002.ply", "out/sea.rest.obj"}) {
    std::string report;
    ASSERT_EQ(test::runShell("assimp info '" + path(name) + "'", report), 0) << name << "\n" << report;
    // The vertex and face counts that assimp reports must equal the run's own summary for each
    // mesh format.
    EXPECT_EQ(test::assimpCount(report, "Vertices:"), long(vertices)) << name << "\n" << report;
    EXPECT_EQ(test::assimpCount(report, "Faces:"), long(triangles)) << name << "\n" << report;
  }
}

TEST_F(CliRun, TheSameSceneAndSeedGiveIdenticalBytesWhateverTheWorkerCount) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out one --threads 1 --quiet", &output), 0) << output;
  ASSERT_EQ(swcore("run sea.json --out two --threads 2 --quiet", &output), 0) << output;
  // Counts the compared files so that an output folder missing some files cannot pass the test.
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(path("one"))) {
    const std::string name = entry.path().filename().string();
    if (name == "run.json") continue;  // holds timings and the worker count
    EXPECT_EQ(readBytes(entry.path().string()), readBytes(path("two/" + name))) << name;
    ++compared;
  }
  // 4 OBJ + 4 PLY + MDD + PC2 + rest OBJ + preview = 12 files compared, with run.json skipped.
  EXPECT_EQ(compared, 4u * 2 + 4) << "4 OBJ, 4 PLY, MDD, PC2, the rest OBJ and the preview";

  // Changing only the seed must change frame 1, so the identical bytes above are not just a seed
  // that does nothing.
  ASSERT_EQ(swcore("run sea.json --out seeded --seed 8 --format obj --quiet", &output), 0) << output;
  EXPECT_NE(readBytes(path("one/sea.0001.obj")), readBytes(path("seeded/sea.0001.obj")))
      << "another seed draws other spectrum phases";
}

// The run reads the surface's normals only for the frames an output reads
// them of (the preview: the last frame); what each output writes does not
// depend on the other outputs of the run.
TEST_F(CliRun, EachOutputWritesTheSameBytesWhateverTheOtherOutputs) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  // The baseline run writes every format; each case below writes one format alone and must match
  // it byte for byte.
  ASSERT_EQ(swcore("run sea.json --out all --format obj,ply,mdd,pc2 --quiet", &output), 0) << output;
  struct Case {
    const char* formats;
    std::vector<const char*> files;  // compared with the run of every format
  } cases[] = {
      {"mdd", {"sea.mdd", "sea.rest.obj", "preview.png"}},
      {"pc2", {"sea.pc2", "sea.rest.obj", "preview.png"}},
      {"ply", {"sea.0001.ply", "sea.0004.ply", "preview.png"}},
      {"obj", {"sea.0004.obj", "preview.png"}},
  };
  for (const Case& c : cases) {
    // Labels every failure in this iteration with the format under test.
    SCOPED_TRACE(c.formats);
    // Each format gets its own folder, so no case reads another case's files.
    const std::string out = std::string("only-") + c.formats;
    ASSERT_EQ(swcore("run sea.json --out " + out + " --format " + c.formats + " --quiet", &output), 0) << output;
    for (const char* file : c.files)
      EXPECT_EQ(readBytes(path(out + "/" + file)), readBytes(path(std::string("all/") + file))) << file;
  }
}

TEST_F(CliRun, AFrameRangeWritesThoseFramesAsAFullRunWouldHaveThem) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out full --format obj,mdd --quiet", &output), 0) << output;
  // Only frames 3 and 4 are written; frame 2 must not appear, and the two frames must equal the
  // full run's.
  ASSERT_EQ(swcore("run sea.json --out part --frames 3-4 --format obj,mdd --quiet", &output), 0) << output;
  EXPECT_FALSE(fs::exists(path("part/sea.0002.obj")));
  EXPECT_EQ(readBytes(path("part/sea.0003.obj")), readBytes(path("full/sea.0003.obj")));
  EXPECT_EQ(readBytes(path("part/sea.0004.obj")), readBytes(path("full/sea.0004.obj")));
  const std::vector<unsigned char> mdd = readBytes(path("part/sea.mdd"));
  ASSERT_GE(mdd.size(), 16u);
  EXPECT_EQ(be32(mdd, 0), 2u) << "two frames";
  // The first stored time is 3 / 25 s, not 0, so a partial cache keeps the times of the full run.
  EXPECT_EQ(std::bit_cast<float>(be32(mdd, 8)), static_cast<float>(3 * (1.0 / 25))) << "frame 3 at 0.12 s";
}

// Each vertex of a Gerstner wave runs on a circle whose radius is the
// amplitude, around its rest position, with phase k·x0 − c·k·t.
TEST_F(CliRun, GerstnerVerticesRunOnCirclesOfTheAmplitude) {
  // Direction 0 puts the wave along x; wavelength 2 gives k = 2π / 2 = π, and speed 1.5 is the c
  // of the phase formula.
  writeScene("g.json", R"({
    "frames": 3,
    "surface": {"size": [3, 3], "polygonSize": 0.3, "frameRate": 25},
    "waves": [{"kind": "gerstner", "direction": 0, "amplitude": 0.2, "wavelength": 2.0, "speed": 1.5}],
    "outputs": {"name": "g", "formats": ["obj", "mdd"]}
  })");
  std::string output;
  ASSERT_EQ(swcore("run g.json --out o --quiet", &output), 0) << output;
  const std::vector<float> rest = objPositions(readText(path("o/g.rest.obj")));
  // Frame 3 is compared with the rest pose, vertex by vertex.
  const std::vector<float> moved = objPositions(readText(path("o/g.0003.obj")));
  ASSERT_EQ(rest.size(), moved.size());
  ASSERT_FALSE(rest.empty());
  // Positions pass through float: a few units in the last place of metre-scale values.
  constexpr double kFloatTolerance = 1e-5;
  const double k = 2 * std::numbers::pi / 2.0;
  // Frame 3 at 25 frames per second is t = 0.12 s.
  const double t = 3.0 / 25.0;
  // Steps over the flattened positions one vertex (x, y, z) at a time.
  for (std::size_t i = 0; i < rest.size(); i += 3) {
    const double dx = moved[i] - rest[i], dy = moved[i + 1] - rest[i + 1], dz = moved[i + 2] - rest[i + 2];
    // The displacement in the x–y plane has length 0.2, the amplitude, whatever the phase.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.2, kFloatTolerance) << "vertex " << i / 3;
    EXPECT_NEAR(dz, 0.0, kFloatTolerance) << "travel along x only";
    // With k = π and t = 0.12 the time term is 1.5 × π × 0.12 ≈ 0.565 rad, subtracted from k times
    // the rest x.
    const double phase = k * rest[i] - 1.5 * k * t;
    // Vertical offset is A cos(phase) and horizontal offset is −A sin(phase), which fixes the
    // direction of travel around the circle.
    EXPECT_NEAR(dy, 0.2 * std::cos(phase), kFloatTolerance) << "vertex " << i / 3;
    EXPECT_NEAR(dx, -0.2 * std::sin(phase), kFloatTolerance) << "vertex " << i / 3;
  }
}

TEST_F(CliRun, AFailedRunKeepsCompleteFramesAndLeavesNoPartialFile) {
  writeScene("sea.json", kSmallScene);
  // A folder where frame 2's OBJ must go makes that write fail mid-run.
  fs::create_directories(path("out/sea.0002.obj"));
  std::string output;
  // Exit code 1 marks a failure during the run, as against 2 for a refused command line or scene.
  EXPECT_EQ(swcore("run sea.json --out out --quiet", &output), 1) << output;
  // The error names the file that could not be written.
  EXPECT_NE(output.find("sea.0002.obj"), std::string::npos) << output;
  // Frame 1 finished before the failure and stays; frame 3, the caches and the summary are never
  // written, so the run stops at the first failed frame.
  EXPECT_TRUE(fs::exists(path("out/sea.0001.obj")));
  EXPECT_FALSE(fs::exists(path("out/sea.0003.obj")));
  EXPECT_FALSE(fs::exists(path("out/sea.mdd")));
  EXPECT_FALSE(fs::exists(path("out/sea.pc2")));
  EXPECT_FALSE(fs::exists(path("out/run.json")));
  for (const auto& entry : fs::directory_iterator(path("out")))
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(CliRun, AnInterruptedRunStopsCleanly) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  // Far more frames than a second allows; Ctrl-C (SIGINT) arrives after half
  // a second, and a kill after five more seconds bounds the test if it is ignored.
  const int code = test::runShell("cd '" + dir_.string() + "' && timeout --preserve-status -k 5 -s INT 0.5 '" +
                                      SWCORE_TOOL_PATH + "' run sea.json --out out --frames 100000 --format obj,mdd",
                                  output);
  // An interrupted run exits with 1 and says so in its output.
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("interrupted"), std::string::npos) << output;
  // The MDD and the summary are written only at the end of a run, so an interrupt leaves neither.
  EXPECT_FALSE(fs::exists(path("out/sea.mdd")));
  EXPECT_FALSE(fs::exists(path("out/run.json")));
  std::size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(path("out"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    // Counts only per-frame OBJ files, skipping the rest pose and the other formats.
    if (name.find(".obj") == std::string::npos || name == "sea.rest.obj") continue;
    ++frames;
    // Each frame file that exists holds all 76 vertices, so no frame was cut off midway.
    EXPECT_EQ(objPositions(readText(entry.path().string())).size(), 3u * 76) << name << " is complete";
  }
  // At least one frame must have finished within the half second.
  EXPECT_GT(frames, 0u);
}

TEST_F(CliRun, ProgressIsALinePerTenthWithoutATerminal) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  // With 20 frames and one line per tenth, a progress line is expected every 2 frames, 10 in all.
  ASSERT_EQ(swcore("run sea.json --out p --frames 20 --format mdd", &output), 0) << output;
  std::size_t progressLines = 0;
  // Searching again from one character past each match counts every occurrence of the progress
  // prefix.
  for (std::size_t at = output.find("swcore: frame"); at != std::string::npos; at = output.find("swcore: frame", at + 1))
    ++progressLines;
  EXPECT_EQ(progressLines, 10u) << output;
  EXPECT_NE(output.find("20 frames of 76 vertices"), std::string::npos) << "the closing summary\n" << output;
  // A carriage return would mean the redrawn bar, which belongs only on a terminal.
  EXPECT_EQ(output.find('\r'), std::string::npos) << "no bar outside a terminal";
}

}  // namespace
}  // namespace swtool

namespace swtool {
namespace {

TEST_F(CliRun, FilesOfAnEarlierRunThatWouldStayAreRefusedOrRemoved) {
  writeScene("sea.json", kSmallScene);
  std::string output;
  ASSERT_EQ(swcore("run sea.json --out o --frames 6 --format obj,mdd --quiet", &output), 0) << output;
  // Files the same run replaces are not stale, so repeating a command needs no --overwrite.
  ASSERT_EQ(swcore("run sea.json --out o --frames 6 --format obj,mdd --quiet", &output), 0)
      << "the same command twice just works\n" << output;
  // A leftover .partial and a file of another stem are planted: the first must be listed as stale,
  // the second left alone.
  test::writeText(path("o/sea.0002.obj.partial"), "left by a killed run");
  test::writeText(path("o/other.0009.obj"), "another stem: not this run's");

  // Fewer frames and no cache: frames 4-6, the MDD and its rest pose would stay.
  EXPECT_EQ(swcore("run sea.json --out o --frames 3 --format obj --quiet", &output), 1);
  // Each file the new run would leave behind is named in the refusal.
  for (const char* name : {"sea.0002.obj.partial", "sea.0004.obj", "sea.0006.obj", "sea.mdd", "sea.rest.obj"})
    EXPECT_NE(output.find(name), std::string::npos) << name << " is listed\n" << output;
  EXPECT_NE(output.find("--overwrite"), std::string::npos) << output;
  // Frame 1 would be rewritten by the new run, so it is not listed.
  EXPECT_EQ(output.find("sea.0001.obj"), std::string::npos) << "replaced frames are not listed\n" << output;
  // The summary still counts 6 frames, showing the refused run changed nothing.
  EXPECT_EQ(nlohmann::json::parse(readText(path("o/run.json")))["frames"]["count"], 6) << "nothing was written";

  // With --overwrite the stale files go and the run succeeds.
  ASSERT_EQ(swcore("run sea.json --out o --frames 3 --format obj --overwrite --quiet", &output), 0) << output;
  for (const char* name : {"sea.0002.obj.partial", "sea.0004.obj", "sea.0006.obj", "sea.mdd", "sea.rest.obj"})
    EXPECT_FALSE(fs::exists(path(std::string("o/") + name))) << name;
  // Replaced files and the other stem's file remain after the overwrite.
  for (const char* name : {"sea.0001.obj", "sea.0003.obj", "other.0009.obj", "run.json", "preview.png"})
    EXPECT_TRUE(fs::exists(path(std::string("o/") + name))) << name;
}

TEST(StaleOutputs, OnlyFilesTheRunWouldNotReplaceAreStale) {
  // The folder name carries the process id, so parallel test processes do not share it.
  const fs::path dir = fs::temp_directory_path() / ("swcore-stale-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The names mix frame files of this stem, a five-digit frame name, a non-numeric middle part,
  // another stem and files of no format, to show which names count as this run's.
  for (const char* name : {"s.0001.obj", "s.0002.obj", "s.00003.obj", "s.0001.ply", "s.mdd", "s.rest.obj", "s.pc2",
                           "s.x.obj", "t.0009.obj", "preview.png", "run.json", "s.notes.txt", "s.foam.0002.png"})
    test::writeText((dir / name).string(), "x");
  struct Case {
    const char* formats;
    int first, last;
    // Compared as a vector, so the expected list must be in the order staleOutputs returns, sorted
    // by name.
    std::vector<std::string> stale;  // sorted by name
    const char* why;
  };
  // In case 3 a last frame of 10000 widens the frame numbers to five digits, so the four-digit
  // files become stale and s.00003.obj becomes this run's frame 3.
  const Case cases[] = {
      {"obj,ply,mdd,pc2,foam", 1, 2, {"s.00003.obj"}, "a frame outside the range"},
      {"obj,ply,mdd,pc2,foam", 1, 3, {"s.00003.obj"}, "frame 3 is s.0003.obj in this run, not s.00003.obj"},
      {"obj,ply,mdd,pc2,foam", 1, 10000, {"s.0001.obj", "s.0001.ply", "s.0002.obj", "s.foam.0002.png"},
       "five-digit names replace these"},
      {"obj", 2, 2, {"s.00003.obj", "s.0001.obj", "s.0001.ply", "s.foam.0002.png", "s.mdd", "s.pc2", "s.rest.obj"},
       "fewer outputs"},
      {"ply,pc2,foam", 1, 1, {"s.00003.obj", "s.0001.obj", "s.0002.obj", "s.foam.0002.png", "s.mdd"},
       "the rest pose stays with pc2; foam frame 2 is outside"},
  };
  for (const Case& c : cases) {
    unsigned formats = 0;
    // An empty message means the list parsed; the bits of the formats are left in formats.
    ASSERT_EQ(parseFormatList(c.formats, formats), "");
    // The stale list is computed from the formats widened by withCompanions and the frame range;
    // in every case preview.png, run.json, s.x.obj, s.notes.txt and t.0009.obj are never listed.
    EXPECT_EQ(staleOutputs(dir.string(), "s", withCompanions(formats), c.first, c.last), c.stale) << c.why;
  }
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(staleOutputs((dir / "missing").string(), "s", defaultOutputs(), 1, 1).empty());
  fs::remove_all(dir);
}

TEST_F(CliRun, OutputsLargerThanTheFreeSpaceAreRefusedWithBothFigures) {
  // 16 million vertices for a million frames: far beyond any disk.
  writeScene("huge.json", R"({"frames": 1000000, "surface": {"size": [4000, 4000], "polygonSize": 1.1},
                              "waves": [{"kind": "gerstner"}]})");
  std::string output;
  // The run is refused with exit 1, giving both the estimated size and the free space, and naming
  // --force.
  EXPECT_EQ(swcore("run huge.json --out big --quiet", &output), 1);
  EXPECT_NE(output.find("need about"), std::string::npos) << output;
  EXPECT_NE(output.find("free"), std::string::npos) << output;
  EXPECT_NE(output.find("--force"), std::string::npos) << output;
  // The refusal comes before the output folder is created.
  EXPECT_FALSE(fs::exists(path("big"))) << "nothing was written";
  // Validate still accepts the scene and only warns about its size.
  EXPECT_EQ(swcore("validate huge.json", &output), 0);
  EXPECT_NE(output.find("warning: the run writes about"), std::string::npos) << output;
}

TEST_F(CliRun, AnInterruptDuringTheSetUpStopsAsOneBetweenFrames) {
  // About 400 000 vertices: building them takes longer than the signal's delay.
  writeScene("big.json", R"({"frames": 1000, "surface": {"size": [300, 300], "polygonSize": 0.5},
                             "waves": [{"kind": "gerstner"}], "outputs": {"formats": ["obj", "mdd"]}})");
  std::string output;
  // The interrupt comes after 0.2 s, while the mesh is still being built; --force, the option the
  // free-space refusal names, is passed on the command line.
  const int code = test::runShell("cd '" + dir_.string() + "' && timeout --preserve-status -k 20 -s INT 0.2 '" +
                                      SWCORE_TOOL_PATH + "' run big.json --out out --force",
                                  output);
  EXPECT_EQ(code, 1) << output;
  // The interrupt is reported against the next frame, even though no frame had started.
  EXPECT_NE(output.find("swcore: interrupted before frame "), std::string::npos) << output;
  // The output folder may not exist yet, so its contents are checked only if it does.
  if (fs::exists(path("out"))) {
    for (const auto& entry : fs::directory_iterator(path("out")))
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
  // No summary and no cache are written by a run that stops this early.
  EXPECT_FALSE(fs::exists(path("out/run.json")));
  EXPECT_FALSE(fs::exists(path("out/surface.mdd")));
}

}  // namespace
}  // namespace swtool
