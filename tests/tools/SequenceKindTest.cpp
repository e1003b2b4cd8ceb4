// The scene kind `sequence`: a run baked to SWC files and played back on the
// same grid gives the baked positions again; the play modes pick the files
// they promise; paths are file paths only; files that do not fit are scene
// errors with their JSON path.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "swcore/waves/SwcFile.h"
#include "tools/ToolTestSupport.h"

namespace swtool {
namespace {

namespace fs = std::filesystem;

// 2 m × 2 m, 0.25 m triangles: 76 vertices. The placement is not the
// identity, so that playback has to take the recorded placement out.
constexpr const char* kSurface =
    R"("surface": {"size": [2, 2], "polygonSize": 0.25, "frameRate": 25, "position": [1, 0.5, -2], "angles": [0, 30, 0]})";
constexpr std::uint32_t kVertices = 76;
// Positions are stored as doubles; playback turns them into the mesh's frame
// and back, which costs a few units in the last place of metres-sized values.
constexpr double kRoundTrip = 1e-9;

class SequenceKind : public test::ToolRunTest {
 protected:
  // Bakes `frames` frames of a Gerstner swell into `folder` (sea.00001.swc, ...).
  void bake(const std::string& folder, int frames) {
    test::writeText(path("bake.json"), std::string(R"({"frames": )") + std::to_string(frames) + ", " + kSurface +
                                           R"(, "waves": [{"kind": "gerstner", "amplitude": 0.12, "wavelength": 1.5, "speed": 1.53}],
          "outputs": {"name": "sea", "formats": ["swc"]}})");
    std::string output;
    ASSERT_EQ(swcore("run bake.json --out '" + folder + "' --quiet", &output), 0) << output;
  }
  // Runs a scene whose only wave is the sequence wave `wave` (JSON object body), writing SWC files into `out`.
  int play(const std::string& wave, int frames, const std::string& out, std::string* output = nullptr,
           const char* surface = kSurface) {
    test::writeText(path("play.json"), std::string(R"({"frames": )") + std::to_string(frames) + ", " + surface +
                                           R"(, "waves": [{"kind": "sequence", )" + wave +
                                           R"(}], "outputs": {"name": "sea", "formats": ["swc"]}})");
    return swcore("run play.json --out '" + out + "' --quiet", output);
  }
  std::vector<double> positions(const std::string& file) {
    vantor::SwcFile swc;
    std::vector<double> out;
    const std::vector<unsigned char> bytes = test::readBytes(file);
    if (bytes.size() < 65) return out;
    std::int32_t columns = 0, rows = 0;
    std::memcpy(&columns, &bytes[57], 4);
    std::memcpy(&rows, &bytes[61], 4);
    if (swc.read(file.c_str(), kVertices, columns, rows) != vantor::SwcFile::ReadResult::kRead) return out;
    for (std::uint32_t k = 0; k < kVertices; ++k) {
      const vantor::Vector3<double> p = swc.position(k);
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  }
  static std::string frameFile(const std::string& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/sea.%05d.swc", frame);
    return folder + name;
  }
  // Largest distance between the positions of two SWC files; infinity when one cannot be read.
  double difference(const std::string& a, const std::string& b) {
    const std::vector<double> pa = positions(path(a)), pb = positions(path(b));
    if (pa.empty() || pa.size() != pb.size()) return INFINITY;
    double largest = 0.0;
    for (std::size_t i = 0; i < pa.size(); ++i) largest = std::max(largest, std::abs(pa[i] - pb[i]));
    return largest;
  }
};

}  // namespace

TEST_F(SequenceKind, BakedRunPlaysBackOnTheSameGrid) {
  bake("baked", 5);
  std::string output;
  ASSERT_EQ(play(R"("path": "baked")", 5, "played", &output), 0) << output;
  for (int f = 1; f <= 5; ++f) {
    EXPECT_LE(difference(frameFile("baked", f), frameFile("played", f)), kRoundTrip) << "frame " << f;
  }
  // The frames differ from each other (the swell moves), so the check above
  // could not pass by replaying one frame.
  EXPECT_GT(difference(frameFile("baked", 1), frameFile("baked", 3)), 0.01);

  // One file of the sequence names it as well as its folder.
  ASSERT_EQ(play(R"("path": "baked/sea.00003.swc")", 2, "fromFile", &output), 0) << output;
  EXPECT_LE(difference(frameFile("baked", 2), frameFile("fromFile", 2)), kRoundTrip);
}

TEST_F(SequenceKind, PlayModesPickTheirFiles) {
  bake("baked", 3);
  struct Case {
    const char* wave;
    std::vector<int> files;  // baked file shown at frames 1, 2, ...; 0: the rest pose
    const char* why;
  };
  const Case cases[] = {
      {R"("path": "baked", "playMode": "once")", {1, 2, 3, 3, 3}, "once: the last file stays"},
      {R"("path": "baked", "playMode": "loop")", {1, 2, 3, 1, 2, 3, 1}, "loop"},
      {R"("path": "baked", "playMode": "pingpong")", {1, 2, 3, 3, 2, 1, 1, 2}, "ping-pong shows each end twice"},
      {R"("path": "baked", "playMode": "loop", "reverse": true)", {3, 2, 1, 3, 2}, "loop backwards"},
      {R"("path": "baked", "startFrame": 3)", {0, 0, 1, 2, 3}, "nothing before the start frame"},
  };
  int run = 0;
  for (const Case& c : cases) {
    const std::string out = "play" + std::to_string(run++);
    std::string output;
    ASSERT_EQ(play(c.wave, static_cast<int>(c.files.size()), out, &output), 0) << c.why << "\n" << output;
    for (std::size_t f = 0; f < c.files.size(); ++f) {
      const std::string shown = frameFile(out, static_cast<int>(f) + 1);
      if (c.files[f] == 0) {
        // The rest pose: flat at the placement's height (the turn is about y).
        const std::vector<double> p = positions(path(shown));
        ASSERT_FALSE(p.empty());
        for (std::size_t k = 1; k < p.size(); k += 3) EXPECT_NEAR(p[k], 0.5, 1e-12) << c.why;
        continue;
      }
      EXPECT_LE(difference(frameFile("baked", c.files[f]), shown), kRoundTrip) << c.why << ", frame " << f + 1;
      for (int other = 1; other <= 3; ++other)
        if (other != c.files[f]) {
          EXPECT_GT(difference(frameFile("baked", other), shown), 1e-4) << c.why;
        }
    }
  }
}

TEST_F(SequenceKind, PathsAreFilePathsOnly) {
  // '%' sequences in a folder name are plain characters.
  bake("cache %s%n%d", 2);
  std::string output;
  ASSERT_EQ(play(R"("path": "cache %s%n%d")", 2, "played", &output), 0) << output;
  EXPECT_LE(difference(frameFile("cache %s%n%d", 2), frameFile("played", 2)), kRoundTrip);
}

TEST_F(SequenceKind, FilesThatDoNotFitAreSceneErrors) {
  bake("baked", 2);
  fs::create_directories(path("empty"));
  fs::create_directories(path("two"));
  fs::copy_file(path("baked/sea.00001.swc"), path("two/sea.00001.swc"));
  fs::copy_file(path("baked/sea.00001.swc"), path("two/other.00001.swc"));
  // Files are found when the surface is built (the run fails, exit 1); a
  // value the scene itself gets wrong is refused when it is read (exit 2).
  struct Case {
    const char* wave;
    const char* surface;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {R"("path": "missing")", kSurface, 1, "no file or folder"},
      {R"("path": "empty")", kSurface, 1, "holds no numbered SWC files"},
      {R"("path": "two")", kSurface, 1, "several sequences"},
      {R"("path": "baked")", R"("surface": {"size": [2, 2], "polygonSize": 0.2})", 1, "recorded from a grid"},
      {R"("path": "baked", "playMode": "bounce")", kSurface, 2, "playMode"},
      {R"("playMode": "loop")", kSurface, 2, "path"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(play(c.wave, 2, "out", &output, c.surface), c.exitCode) << c.says << "\n" << output;
    EXPECT_NE(output.find("$.waves[0]"), std::string::npos) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace swtool
