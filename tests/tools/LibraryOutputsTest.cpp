// The outputs written by the library's own writers: SWC caches, LWO2 and
// LWOB objects, from a run of the built swcore program.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "swcore/waves/SwcFile.h"
#include "tools/ToolTestSupport.h"
#include "support/ByteReaders.h"

using swtest::be32;
namespace swtool {
namespace {

namespace fs = std::filesystem;
using test::readBytes;

// 2 m × 2 m, 0.25 m triangles: 76 vertices, 120 triangles; one Gerstner swell.
constexpr const char* kScene = R"({
  "frames": 3,
  "surface": {"size": [2, 2], "polygonSize": 0.25, "frameRate": 25},
  "waves": [{"kind": "gerstner", "name": "Swell", "amplitude": 0.1, "wavelength": 1.5, "speed": 1.53}],
  "outputs": {"name": "sea", "formats": ["obj"]}
})";

// Adds nothing to test::ToolRunTest; the tests below use its path() and swcore() helpers.
class LibraryOutputs : public test::ToolRunTest {};

}  // namespace

TEST_F(LibraryOutputs, SwcAndLwoFilesPerFrame) {
  test::writeText(path("sea.json"), kScene);
  std::string output;
  // The --format list replaces the scene's ["obj"], so one run writes all four kinds; the
  // program's output is shown only when it exits nonzero.
  ASSERT_EQ(swcore("run sea.json --out out --format obj,swc,lwo,lwob --quiet", &output), 0) << output;
  for (int f = 1; f <= 3; ++f) {
    const std::string n = std::to_string(f);
    // SWC names pad the frame to five digits, so "0000" plus one digit holds only for frames 1 to
    // 9, which covers the three frames here.
    const std::string swc = path("out/sea.0000" + n + ".swc");
    ASSERT_TRUE(fs::exists(swc)) << swc;
    const std::vector<unsigned char> bytes = readBytes(swc);
    // A 65-byte header and 48 bytes per vertex: 65 + 48 × 76 = 3713 bytes.
    ASSERT_EQ(bytes.size(), 65u + 48u * 76u) << "header and one record per vertex";
    std::int32_t count = 0;
    // The vertex count sits at byte 5 in host byte order; memcpy avoids an unaligned read.
    std::memcpy(&count, &bytes[5], 4);
    EXPECT_EQ(count, 76);

    for (const std::string& lwo : {"out/sea.000" + n + ".lwo", "out/sea.lwob.000" + n + ".lwo"}) {
      const std::vector<unsigned char> b = readBytes(path(lwo));
      ASSERT_GT(b.size(), 12u) << lwo;
      // Both LWO files are IFF forms whose big-endian length at byte 4 counts everything after the
      // first 8 bytes.
      EXPECT_EQ(be32(b, 4), b.size() - 8) << lwo;
    }
    // The LWOB size grows by 12 bytes per vertex and 10 per triangle: 100 + 912 + 1200 = 2212
    // bytes.
    EXPECT_EQ(readBytes(path("out/sea.lwob.000" + n + ".lwo")).size(), 100u + 12u * 76u + 10u * 120u);
  }
  // Three frames were asked for, so nothing is numbered past frame 3.
  EXPECT_FALSE(fs::exists(path("out/sea.00004.swc")));
  for (const auto& entry : fs::directory_iterator(path("out")))
    EXPECT_NE(entry.path().extension(), ".partial") << "no temporary file is left";

  // The SWC file's positions are those of the OBJ of the same frame.
  const std::vector<unsigned char> bytes = readBytes(path("out/sea.00002.swc"));
  std::int32_t columns = 0, rows = 0;
  // Columns and rows fill the last 8 bytes of the 65-byte header, at bytes 57 and 61.
  std::memcpy(&columns, &bytes[57], 4);
  std::memcpy(&rows, &bytes[61], 4);
  vantor::SwcFile cache;
  ASSERT_EQ(cache.read(path("out/sea.00002.swc").c_str(), 76, columns, rows), vantor::SwcFile::ReadResult::kRead);
  // read checks the grid it is given against the file, so one column too many is refused.
  EXPECT_EQ(cache.read(path("out/sea.00002.swc").c_str(), 76, columns + 1, rows),
            vantor::SwcFile::ReadResult::kGridMismatch);
  std::istringstream obj(test::readText(path("out/sea.0002.obj")));
  std::uint32_t k = 0;
  for (std::string line; std::getline(obj, line);) {
    // Only lines starting "v " are positions; "vt", "vn" and face lines are skipped.
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream fields(line.substr(2));
    double x = 0, y = 0, z = 0;
    fields >> x >> y >> z;
    // Stops before position() is asked for a vertex past the 76 the cache holds.
    ASSERT_LT(k, 76u);
    const vantor::Vector3<double> p = cache.position(k++);
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
  }
  EXPECT_EQ(k, 76u);

  // The assimp check runs only where that tool is installed; elsewhere the test passes without it.
  if (test::assimpAvailable()) {
    std::string report;
    ASSERT_EQ(test::runShell("assimp info '" + path("out/sea.0003.lwo") + "'", report), 0) << report;
    EXPECT_EQ(test::assimpCount(report, "Faces:"), 120) << report;
  }
}

TEST_F(LibraryOutputs, LwobRefusesLargeSurfacesBeforeTheRun) {
  test::writeText(path("big.json"), R"({
    "frames": 1,
    "surface": {"size": [30, 30], "polygonSize": 0.1},
    "waves": [{"kind": "gerstner"}],
    "outputs": {"name": "big", "formats": ["lwob"]}
  })");
  std::string output;
  // The run must fail before writing anything, its message naming the LWOB limit and pointing to
  // the lwo format instead.
  EXPECT_NE(swcore("run big.json --out out --quiet", &output), 0);
  EXPECT_NE(output.find("LWOB holds at most 65535 vertices"), std::string::npos) << output;
  EXPECT_NE(output.find("--format lwo"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(path("out/big.lwob.1.lwo")));
}

}  // namespace swtool
