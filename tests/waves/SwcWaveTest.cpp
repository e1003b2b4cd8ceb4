/*
 * Checks `SwcWave` and `SwcFile` by baking frames to disk and playing them back on a second
 * surface. The `SwcSequence` fixture gives each test an empty folder of its own. Its `bake` helper
 * steps a surface carrying a Gerstner wave and writes one SWC file per frame. It also returns the
 * positions of every frame, so a playback surface built with the same placement can be compared
 * vertex by vertex. Playback either steps the surface with `sw_SurfaceGo` or sets `s.frame` and
 * calls `Integra` directly. `AxisGuard` and the stream helpers' `FileVersionGuard` change shared
 * workspace state, so each guard must stay alive for as long as the calls that read that state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "WaveKindsTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/CCallbackCenterBase.h"
#include "swcore/host/FileNameStitcher.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GerstnerWave.h"
#include "swcore/waves/SwcFile.h"
#include "swcore/waves/SwcWave.h"
#include "swcore/waves/WaveFactory.h"

// The sequence wave and its SWC files: the header and placement for every
// axis setting, the play modes, grid mismatches, damaged files and records.

using vantor::SwcFile;
using vantor::SwcWave;
using vantor::Vector3;

namespace {

// Positions come back through the recorded placement and its inverse.
constexpr double kPlacementRoundTrip = 1e-9;

// Sets the workspace's axis for the guard's life.
class AxisGuard {
 public:
  // Saves the current axis before overwriting it, and the destructor puts it back, so a failing
  // assertion that leaves the scope early still restores the workspace.
  explicit AxisGuard(int axis) : previous(vantor::lookupWorkspace().axis) { vantor::lookupWorkspace().axis = axis; }
  ~AxisGuard() { vantor::lookupWorkspace().axis = previous; }
  // Copying is disabled so that exactly one destructor restores the saved axis.
  AxisGuard(const AxisGuard&) = delete;
  AxisGuard& operator=(const AxisGuard&) = delete;

 private:
  int previous;
};

// The folder is named after the running test and cleared before it is created. Leftover files from
// an earlier run could otherwise widen the frame range that `setPath` discovers from the files
// present.
class SwcSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("swcore-swc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // A surface of 2 m × 1.5 m, side 0.25 m, placed at `pos` with `angles`.
  static void makeSurface(vantor::WaveSurface& s, const Vector3<double>& pos = {},
                          const Vector3<double>& angles = {}, double dimX = 2.0) {
    s.sw_Init(25, 1);
    s.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{dimX, 1.5});
    s.setPoligonSize(0.25);
    s.setSurface_IDC_SW_Position_and_Angles(pos, angles);
    // Rebuilt after the size, side and placement setters, as the last step of preparing the
    // surface.
    s.mesh.recalculateHexaMesh();
  }

  // Bakes `frames` frames of a Gerstner wave into name.00001.swc … and
  // returns the positions of each frame.
  std::vector<std::vector<Vector3<double>>> bake(int frames, const Vector3<double>& pos,
                                                 const Vector3<double>& angles, const std::string& name = "sea.") {
    vantor::WaveSurface s;
    makeSurface(s, pos, angles);
    // Both `bake` and the playback tests use the same `makeSurface` arguments, so the baked grid
    // matches the one read back, unless a test passes a different `dimX`.
    s.addWave(new vantor::GerstnerWave(), vantor::VT_ASSIGN_ID);
    s.sw_Reset(false, 0.0);
    std::vector<std::vector<Vector3<double>>> out;
    for (int f = 1; f <= frames; ++f) {
      s.sw_SurfaceGo(f, 0.04);
      // With the default name, frame 3 becomes folder/sea.00003.swc. These are the names the tests
      // later hand to `setPath`.
      const std::string file =
          vantor::FileNameStitcher::instance().composeFrameName((folder / name).string().c_str(), f, ".swc", 2, 5);
      EXPECT_TRUE(SwcFile::write(s.mesh, file.c_str()));
      std::vector<Vector3<double>> positions;
      // Positions are taken right after each step, so `out[f - 1]` holds frame `f`.
      for (const auto& v : s.mesh.vertices) positions.push_back(v.position);
      out.push_back(positions);
    }
    s.sw_Destroy();
    return out;
  }

  std::string file(const std::string& name) const { return (folder / name).string(); }
  std::filesystem::path folder;
};

}  // namespace

TEST(SwcPlay, IndexByModeForwardsAndBackwards) {
  struct Case {
    std::int32_t mode;
    bool reverse;
    std::int32_t frames;
    std::vector<int> expected;  // for elapsed 0, 1, 2, …
    const char* why;
  };
  // An expected value of -1 means no file is applied at that elapsed count. This happens after a
  // single play, for an unknown mode such as 3, and when there are no files.
  const Case cases[] = {
      {SwcWave::kPlayPingPong, false, 3, {0, 1, 2, 2, 1, 0, 0, 1, 2}, "each end shown twice"},
      {SwcWave::kPlayPingPong, true, 3, {2, 1, 0, 0, 1, 2, 2, 1}, "backwards"},
      {SwcWave::kPlayPingPong, false, 1, {0, 0, 0}, "one file"},
      {SwcWave::kPlayLoop, false, 4, {0, 1, 2, 3, 0, 1}, "loop"},
      {SwcWave::kPlayLoop, true, 4, {3, 2, 1, 0, 3}, "loop backwards"},
      {SwcWave::kPlayOnce, false, 3, {0, 1, 2, -1, -1}, "once, then nothing"},
      {SwcWave::kPlayOnce, true, 3, {2, 1, 0, -1}, "once backwards"},
      {3, false, 3, {-1, -1}, "unknown mode"},
      {SwcWave::kPlayLoop, false, 0, {-1}, "no files"},
  };
  for (const Case& c : cases)
    for (std::size_t d = 0; d < c.expected.size(); ++d)
      EXPECT_EQ(SwcWave::playIndex(c.mode, c.reverse, static_cast<std::int64_t>(d), c.frames), c.expected[d])
          << c.why << ", elapsed " << d;
  // A negative elapsed count stands for a frame before the start frame, and it yields no index in
  // any mode.
  EXPECT_EQ(SwcWave::playIndex(SwcWave::kPlayLoop, false, -1, 3), -1) << "before the start frame";
  // 4,000,000,000 does not fit in 32 bits. With 3 files the ping-pong period is 6 and the
  // remainder is 4, which the first table row maps to index 1.
  EXPECT_EQ(SwcWave::playIndex(SwcWave::kPlayPingPong, false, 4'000'000'000LL, 3), 1) << "64-bit elapsed frames";
}

TEST_F(SwcSequence, HeaderLayoutAndPlacementForEveryAxis) {
  const Vector3<double> pos{1.25, -0.5, 3.0};
  const Vector3<double> angles{10.0, 35.0, -20.0};
  for (const int axis : {0, 1, 2, 3}) {
    AxisGuard guard(axis);
    vantor::WaveSurface s;
    makeSurface(s, pos, angles);
    s.addWave(new vantor::GerstnerWave(), vantor::VT_ASSIGN_ID);
    s.sw_Reset(false, 0.0);
    s.sw_SurfaceGo(3, 0.04);
    const std::string path = file("h.00001.swc");
    ASSERT_TRUE(SwcFile::write(s.mesh, path.c_str()));
    const auto n = static_cast<std::uint64_t>(s.mesh.numVrtx);
    // The header is 65 bytes, followed by 48 bytes per vertex: two vectors of three doubles each.
    EXPECT_EQ(std::filesystem::file_size(path), 65 + 48 * n);

    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    // The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or more is
    // not shifted into the sign bit of an `int`.
    const auto i32 = [&b](std::size_t at) {
      return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
    };
    // `memcpy` reads a double at an unaligned offset, using the host's double layout.
    const auto f64 = [&b](std::size_t at) {
      double v;
      std::memcpy(&v, &b[at], 8);
      return v;
    };
    // Reading the offsets: the position occupies bytes 9–32 and the angles 33–56, so 33 + 8 is the
    // angles' y. The grid dimensions sit at 57 and 61 and fill the header up to 65. Vertex 1
    // starts at 113, its velocity at 137, and the velocity's y at 145.
    EXPECT_EQ(i32(0), 1);
    EXPECT_EQ(b[4], 2) << "grid";
    EXPECT_EQ(i32(5), s.mesh.numVrtx);
    EXPECT_EQ(f64(9), 1.25);
    EXPECT_EQ(f64(25), 3.0);
    EXPECT_EQ(f64(33 + 8), 35.0);
    EXPECT_EQ(i32(57), s.mesh.numVrtxX);
    EXPECT_EQ(i32(61), s.mesh.numVrtxZ);
    EXPECT_EQ(f64(65 + 48 + 24 + 8), s.mesh.vertices[1].velocity.y) << "the second vector is the velocity";

    // Through the recorded placement, the cached positions are the local ones.
    SwcFile reader;
    // The reader is given the vertex count and grid dimensions it must find in the file, and
    // `kRead` reports a match.
    ASSERT_EQ(reader.read(path.c_str(), s.mesh.vertices.size(), s.mesh.numVrtxX, s.mesh.numVrtxZ),
              SwcFile::ReadResult::kRead);
    // The translation sits in the last row, so points are transformed as row vectors. The inverse
    // takes a stored world position back to the surface's local frame.
    const vantor::Matrix4<double> m = SWMalla::placementMatrix(pos, angles, axis);
    EXPECT_EQ(m.m[3][0], 1.25) << "translation in the last row";
    const vantor::Matrix4<double> toLocal = m.inverse();
    const vantor::Wave& wave = *s.getAllWaves()[0];
    // Every seventh vertex samples the whole grid without checking each one.
    for (std::uint32_t k = 0; k < s.mesh.vertices.size(); k += 7) {
      const Vector3<double> local = toLocal.transformPoint(reader.position(k));
      const Vector3<double> expected = s.mesh.vertices[k].initPos + wave.getCurDeform()[k].displacement;
      EXPECT_NEAR(local.x, expected.x, kPlacementRoundTrip) << "axis " << axis << " vertex " << k;
      EXPECT_NEAR(local.y, expected.y, kPlacementRoundTrip) << "axis " << axis << " vertex " << k;
      EXPECT_NEAR(local.z, expected.z, kPlacementRoundTrip) << "axis " << axis << " vertex " << k;
    }
    // A fresh surface is built for each axis and destroyed before the next one.
    s.sw_Destroy();
  }
}

TEST_F(SwcSequence, BakedSequencePlaysBackTheSamePositions) {
  // `bake` runs under this same axis guard, so writer and reader share one placement.
  AxisGuard guard(2);
  const Vector3<double> pos{0.5, 0.25, -1.0};
  const Vector3<double> angles{0.0, 30.0, 5.0};
  const auto baked = bake(4, pos, angles);

  vantor::WaveSurface s;
  makeSurface(s, pos, angles);
  auto* wave = new SwcWave();
  s.addWave(wave, vantor::VT_ASSIGN_ID);
  // Opening the first file finds the range 1–4 from the files present and derives the zero-padded
  // format from the name.
  ASSERT_TRUE(wave->setPath(file("sea.00001.swc")));
  EXPECT_EQ(wave->getFirstFrame(), 1);
  EXPECT_EQ(wave->getLastFrame(), 4);
  EXPECT_EQ(wave->getNumFrames(), 4);
  EXPECT_STREQ(wave->getFormat().c_str(), "%s%05d%s");
  // With start frame 1, surface frame `f` is elapsed count `f - 1`. No play mode is set, so the
  // sequence plays once, which makes that count the file index.
  wave->setStartFrame(1);
  s.sw_Reset(false, 0.0);
  for (int f = 1; f <= 4; ++f) {
    s.sw_SurfaceGo(f, 0.04);
    EXPECT_EQ(wave->getLoadedFrame(), f);
    for (std::uint32_t k = 0; k < s.mesh.vertices.size(); ++k) {
      const Vector3<double>& p = s.mesh.vertices[k].position;
      const Vector3<double>& q = baked[static_cast<std::size_t>(f - 1)][k];
      ASSERT_NEAR(p.x, q.x, kPlacementRoundTrip) << "frame " << f << " vertex " << k;
      ASSERT_NEAR(p.y, q.y, kPlacementRoundTrip) << "frame " << f << " vertex " << k;
      ASSERT_NEAR(p.z, q.z, kPlacementRoundTrip) << "frame " << f << " vertex " << k;
    }
  }
  // Once mode: past the end nothing more is applied, the last file stays.
  s.sw_SurfaceGo(5, 0.04);
  EXPECT_EQ(wave->getLoadedFrame(), 4);
  s.sw_Destroy();
}

TEST_F(SwcSequence, LoadsEachFrameOnceAndRefusesDamagedFiles) {
  bake(2, {}, {});
  vantor::WaveSurface s;
  makeSurface(s);
  auto* wave = new SwcWave();
  s.addWave(wave, vantor::VT_ASSIGN_ID);
  ASSERT_TRUE(wave->setPath(file("sea.00001.swc")));
  wave->setStartFrame(1);
  wave->setPlayMode(SwcWave::kPlayLoop);
  s.sw_Reset(false, 0.0);
  // The frame is set by hand because `Integra` is called directly here instead of going through
  // `sw_SurfaceGo`.
  s.frame = 1;
  wave->Integra(0.0, 0, 10);
  ASSERT_EQ(wave->getLoadedFrame(), 1);
  const auto records = [&] {
    std::vector<Vector3<double>> out;
    for (const auto& r : wave->getCurDeform()) out.push_back(r.displacement);
    return out;
  };
  const auto first = records();

  // Calling again for the same frame does not read the file again.
  std::filesystem::copy_file(file("sea.00002.swc"), file("sea.00001.swc"),
                             std::filesystem::copy_options::overwrite_existing);
  wave->Integra(0.0, 10, 20);
  EXPECT_EQ(records(), first);

  // Damaged files change no record and leave the frame unapplied.
  const std::uintmax_t size = std::filesystem::file_size(file("sea.00002.swc"));
  // One byte short of 65 + 48·n is enough for the file to be refused.
  std::filesystem::resize_file(file("sea.00002.swc"), size - 1);
  s.frame = 2;
  wave->Integra(0.0, 0, 10);
  EXPECT_EQ(wave->getLoadedFrame(), 1) << "truncated by one byte";
  EXPECT_EQ(records(), first);
  std::filesystem::remove(file("sea.00002.swc"));
  wave->Integra(0.0, 0, 10);
  EXPECT_EQ(wave->getLoadedFrame(), 1) << "missing";
  EXPECT_EQ(records(), first);
  // A null path is refused as well.
  EXPECT_FALSE(wave->loadSWC_FromFile(nullptr));
  s.sw_Destroy();
}

TEST_F(SwcSequence, GridMismatchIsReportedAs2086) {
  bake(1, {}, {});
  vantor::WaveSurface s;
  makeSurface(s, {}, {}, 2.5);  // one more column per row than the baked grid
  auto* wave = new SwcWave();
  // The name is set before loading because the error service reports it along with the code.
  wave->setNameId("Cached");
  ASSERT_FALSE(s.addWave(wave).empty());
  ASSERT_TRUE(wave->setPath(file("sea.00001.swc")));
  // The count is compared with its value before the load, so reports from earlier tests do not
  // affect the check of exactly one new report.
  const std::uint32_t before = vantor::lookupErrorService().getCount();
  EXPECT_FALSE(wave->loadSWC_FromFile(file("sea.00001.swc").c_str()));
  EXPECT_EQ(vantor::lookupErrorService().getCount(), before + 1);
  EXPECT_EQ(vantor::lookupErrorService().getLastCode(), 2086);
  EXPECT_EQ(vantor::lookupErrorService().getLastName(), "Cached");
  for (const auto& r : wave->getCurDeform()) ASSERT_EQ(r.displacement.y, 0.0) << "no record changed";
  s.sw_Destroy();
}

// A host that confines the stitcher to a folder: the sequence plays from
// names inside it, and a name that would leave it loads nothing.
TEST_F(SwcSequence, ConfinedHostLoadsOnlyInsideItsFolder) {
  bake(2, {}, {});
  vantor::WaveSurface s;
  makeSurface(s);
  auto* wave = new SwcWave();
  s.addWave(wave, vantor::VT_ASSIGN_ID);
  // The stitcher is a shared instance, so this destructor lifts the confinement even when an
  // `ASSERT` ends the test early.
  struct Reset {
    ~Reset() { vantor::FileNameStitcher::instance().setConfinement({}); }
  } reset;
  vantor::FileNameStitcher::instance().setConfinement(folder.string());
  // Refused although the absolute path points inside the confined folder.
  EXPECT_FALSE(wave->setPath(file("sea.00001.swc"))) << "an absolute path";
  EXPECT_EQ(wave->getNumFrames(), 0);
  EXPECT_FALSE(wave->loadSWC_FromFile(file("sea.00001.swc").c_str()));
  // A relative name that climbs out through `..` is refused too.
  EXPECT_FALSE(wave->loadSWC_FromFile("sub/../../sea.00001.swc"));
  for (const auto& r : wave->getCurDeform()) ASSERT_EQ(r.displacement.y, 0.0) << "no record changed";

  // The same file named relative to the folder is accepted, and both frames are found.
  ASSERT_TRUE(wave->setPath(vantor::VT_String("sea.00001.swc"))) << "relative to the folder";
  wave->setStartFrame(1);
  EXPECT_EQ(wave->getNumFrames(), 2);
  s.sw_Reset(false, 0.0);
  s.frame = 1;
  wave->Integra(0.0, 0, 10);
  EXPECT_EQ(wave->getLoadedFrame(), 1);
  s.sw_Destroy();
}

TEST_F(SwcSequence, NamesWithPercentSignsAreTakenLiterally) {
  std::filesystem::create_directories(folder / "run%s%n");
  // Both the folder and the prefix contain printf conversions, so any use of the name as a format
  // string would show up in the loaded path or frame.
  const auto baked = bake(2, {}, {}, "run%s%n/a%d.");
  vantor::WaveSurface s;
  makeSurface(s);
  auto* wave = new SwcWave();
  s.addWave(wave, vantor::VT_ASSIGN_ID);
  ASSERT_TRUE(wave->setPath(file("run%s%n/a%d.00002.swc")));
  EXPECT_EQ(wave->getNumFrames(), 2);
  wave->setStartFrame(1);
  s.sw_Reset(false, 0.0);
  // Start frame 1 and surface frame 2 give elapsed count 1, which selects the second file.
  s.sw_SurfaceGo(2, 0.04);
  EXPECT_EQ(wave->getLoadedFrame(), 2);
  EXPECT_NEAR(s.mesh.vertices[5].position.y, baked[1][5].y, kPlacementRoundTrip);
  s.sw_Destroy();
}

TEST_F(SwcSequence, RecordRoundTripAndOlderLayouts) {
  bake(3, {}, {});
  SwcWave source;
  ASSERT_TRUE(source.setPath(file("sea.00002.swc")));
  source.setPlayMode(SwcWave::kPlayPingPong);
  source.setReverse(true);
  source.setStartFrame(12);
  source.setNameId("Seq");
  const std::vector<unsigned char> bytes = swtest::recordBytes(source);

  SwcWave loaded;
  {
    // The file version selects the record layout, so the guard has to be alive while `readFrom`
    // runs.
    swtest::FileVersionGuard version(2025);
    swtest::ScratchFile in(bytes);
    vantor::FileStreamRaw stream(in.get());
    ASSERT_TRUE(loaded.readFrom(stream));
  }
  EXPECT_STREQ(loaded.getPath().c_str(), source.getPath().c_str());
  EXPECT_EQ(loaded.getPlayMode(), SwcWave::kPlayPingPong);
  EXPECT_TRUE(loaded.getReverse());
  EXPECT_EQ(loaded.getStartFrame(), 12);
  // The range comes from the files on disk, 1–3, even though the saved path names file 2.
  EXPECT_EQ(loaded.getFirstFrame(), 1);
  EXPECT_EQ(loaded.getLastFrame(), 3);
  EXPECT_EQ(loaded.getNumFrames(), 3);
  EXPECT_STREQ(loaded.getPrefix().c_str(), source.getPrefix().c_str());
  EXPECT_STREQ(loaded.getExtension().c_str(), ".swc");
  EXPECT_EQ(swtest::recordBytes(loaded), bytes) << "what was read writes the same bytes";

  // The kind's fields after the envelope in the layouts of 2008 and 2020:
  // path (fixed or string), hostWord1, playMode, reverse, startFrame,
  // hostWord2, numFrames. The analysis of the path then sets the range.
  const std::string path = file("sea.00001.swc");
  // Versions before 2009 store the path in a zero-filled block of 256 bytes. Later versions store
  // an int32 count that includes the terminator, so a 40-character path has a count of 41,
  // followed by the characters and a zero byte.
  for (const std::int32_t version : {2008, 2020}) {
    std::vector<unsigned char> record = swtest::envelopeBytes(SwcWave(), version);
    if (version < 2009) {
      std::vector<unsigned char> fixed(256, 0);
      std::copy(path.begin(), path.end(), fixed.begin());
      swtest::appendRaw(record, fixed);
    } else {
      swtest::appendBytes(record, static_cast<std::int32_t>(path.size() + 1));
      record.insert(record.end(), path.begin(), path.end());
      record.push_back(0);
    }
    // After the path: hostWord1 = 7, then the play mode, a reverse byte of 1, start frame 4,
    // hostWord2 = 9 and a stored frame count of 99.
    for (std::int32_t v : {7, SwcWave::kPlayLoop}) swtest::appendBytes(record, v);
    record.push_back(1);
    for (std::int32_t v : {4, 9, 99}) swtest::appendBytes(record, v);
    SwcWave old;
    swtest::FileVersionGuard guard(version);
    swtest::ScratchFile in(record);
    vantor::FileStreamRaw stream(in.get());
    ASSERT_TRUE(old.readFrom(stream)) << version;
    EXPECT_STREQ(old.getPath().c_str(), path.c_str()) << version;
    EXPECT_EQ(old.getHostWord1(), 7);
    EXPECT_EQ(old.getPlayMode(), SwcWave::kPlayLoop);
    EXPECT_TRUE(old.getReverse());
    EXPECT_EQ(old.getStartFrame(), 4);
    EXPECT_EQ(old.getHostWord2(), 9);
    EXPECT_EQ(old.getNumFrames(), 3) << "the files found, not the stored 99";
    // The padding of 5 comes from the five digits in the file name.
    EXPECT_EQ(old.getPadding(), 5);
  }

  // Damaged records leave the wave as it was: every truncation, and string
  // counts that no record holds.
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    swtest::FileVersionGuard version(2025);
    swtest::ScratchFile in(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    vantor::FileStreamRaw stream(in.get());
    EXPECT_FALSE(loaded.readFrom(stream)) << n;
    EXPECT_EQ(loaded.getStartFrame(), 12) << n;
  }
  // The path count is the first field after the envelope, so its offset is the envelope's length.
  const std::size_t pathCountAt = swtest::envelopeBytes(source, 2025).size();
  // A count of zero, a negative count and one too large for any record are all refused, and the
  // path read earlier stays.
  for (const std::int32_t count : {0, -1, 65537}) {
    std::vector<unsigned char> damaged = bytes;
    // Written in host byte order, the same way `appendBytes` writes its values.
    std::memcpy(&damaged[pathCountAt], &count, 4);
    swtest::FileVersionGuard version(2025);
    swtest::ScratchFile in(damaged);
    vantor::FileStreamRaw stream(in.get());
    EXPECT_FALSE(loaded.readFrom(stream)) << count;
    EXPECT_STREQ(loaded.getPath().c_str(), source.getPath().c_str());
  }
}

TEST(SwcWave, FactoryRowAndKind) {
  vantor::WaveFactory factory;
  vantor::Wave* w = factory.create(vantor::Wave::TYPE_SWC);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->getType(), 5u);
  EXPECT_TRUE(w->getTypeFlag().test(vantor::___WaveTypeFlags::SWC));
  EXPECT_STREQ(w->getTypeName().c_str(), "SWCSequence");
  EXPECT_STREQ(w->getCharNameId(), "SWCSequence");
  auto* swc = dynamic_cast<SwcWave*>(w);
  ASSERT_NE(swc, nullptr);
  // A new wave has loaded no frame, which is reported as -1.
  EXPECT_EQ(swc->getLoadedFrame(), -1);
  EXPECT_EQ(swc->getPadding(), 5);
  EXPECT_EQ(swc->getExtensionOrder(), 2);
  // A name without frame digits gives no sequence, so `setPath` refuses it.
  EXPECT_FALSE(swc->setPath("no-digits.swc"));
  // This wave was never added to a surface, so the test deletes it itself.
  delete w;
}
