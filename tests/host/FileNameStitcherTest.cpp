/*
 * Tests the shared FileNameStitcher instance. It splits a numbered file path into prefix, frame
 * number, extension, digit padding and order, and lists the file's folder for the first and last
 * frame of the same sequence. It also composes names back from those parts. Analysis needs the
 * named file to exist, and a refused path leaves every output as it was. A fixture gives each test
 * a fresh temporary folder, and the confinement test restores the unconfined default on exit
 * because every test uses the same instance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "swcore/host/FileNameStitcher.h"

using vantor::FileNameStitcher;
using vantor::VT_String;

namespace {

// A fresh folder under the system's temporary directory, removed with the fixture.
class FileNameStitcherFolder : public ::testing::Test {
 protected:
  // The folder name carries the run's random seed and the test name so that tests do not share a
  // folder, and anything left from an earlier run is removed first.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("swcore-stitcher-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
  std::filesystem::path folder;
};

struct Analysis {
  VT_String prefix, extension;
  // Fields start at −7 so a test can see that a refused call wrote nothing.
  std::int32_t first = -7, last = -7, padding = -7, order = -7;
};

bool analyse(const std::string& path, Analysis& out) {
  return FileNameStitcher::instance().frameExtensionFromPath(path.c_str(), out.prefix, out.extension, out.first,
                                                             out.last, out.padding, out.order);
}

}  // namespace

TEST_F(FileNameStitcherFolder, SplitsNamesIntoPrefixNumberAndExtension) {
  struct Case {
    const char* name;  // inside the fixture's folder
    const char* prefix;
    const char* extension;
    std::int32_t frame, padding, order;
    const char* why;
  };
  // Order 2 puts the number before the extension and order 1 after it, as in sea + .swc. + 0042;
  // the padding is the number's digit count, 10 for 2147483647.
  const Case cases[] = {
      {"sea.00042.swc", "sea.", ".swc", 42, 5, 2, "the usual shape"},
      {"sea_7.00042.swc", "sea_7.", ".swc", 42, 5, 2, "the last digit run is the number"},
      {"sea.swc.0042", "sea", ".swc.", 42, 4, 1, "number after the extension"},
      {"sea.12", "sea.", "", 12, 2, 2, "no extension"},
      {"b2/100%d.0001.swc", "b2/100%d.", ".swc", 1, 4, 2, "a % in the name is plain text"},
      {"f.2147483647.swc", "f.", ".swc", 2147483647, 10, 2, "the largest frame number"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / c.name;
    // The b2 case names a subfolder, which has to exist before its file is made.
    std::filesystem::create_directories(file.parent_path());
    touch(c.name);
    Analysis a;
    ASSERT_TRUE(analyse(file.string(), a)) << c.why;
    // The prefix holds the whole folder path, not just the start of the file name.
    EXPECT_EQ(a.prefix.str(), (folder / c.prefix).string()) << c.why;
    EXPECT_STREQ(a.extension.c_str(), c.extension) << c.why;
    EXPECT_EQ(a.first, c.frame) << c.why;
    EXPECT_EQ(a.last, c.frame) << c.why;
    EXPECT_EQ(a.padding, c.padding) << c.why;
    EXPECT_EQ(a.order, c.order) << c.why;
    // Composing the analysed frame gives the path back.
    EXPECT_EQ(FileNameStitcher::instance().composeFrameName(a.prefix.c_str(), c.frame, a.extension.c_str(), a.order,
                                                            a.padding),
              file.string())
        << c.why;
  }
}

TEST(FileNameStitcher, RefusesPathsItCannotNumberAndChangesNothing) {
  // kMaxNameBytes letters before a frame and extension make a name longer than any composed name
  // may be.
  const std::string tooLong = std::string(FileNameStitcher::kMaxNameBytes, 'a') + ".0001.swc";
  const char* paths[] = {
      "/nowhere/sea.00001.swc",  // no file of the sequence
      "sea.swc",             // no digits
      "",                    // empty
      "f.2147483648.swc",    // above the int32 range
      "f.00000000001.swc",   // eleven digits
      tooLong.c_str(),       // longer than a composed name may be
  };
  // Each refusal has to leave prefix, first and order exactly as they were set.
  for (const char* path : paths) {
    Analysis a;
    a.prefix = "kept";
    EXPECT_FALSE(analyse(path, a)) << path;
    EXPECT_STREQ(a.prefix.c_str(), "kept");
    EXPECT_EQ(a.first, -7);
    EXPECT_EQ(a.order, -7);
  }
  Analysis a;
  EXPECT_FALSE(FileNameStitcher::instance().frameExtensionFromPath(nullptr, a.prefix, a.extension, a.first, a.last,
                                                                   a.padding, a.order));
}

TEST_F(FileNameStitcherFolder, FindsTheSequenceRangeAmongTheFolder) {
  // Frames 3 to 7, written by the composer itself as sea.00003.swc … sea.00007.swc.
  for (int n = 3; n <= 7; ++n) touch(FileNameStitcher::instance().composeFrameName("sea.", n, ".swc", 2, 5));
  touch("sea.100000.swc");      // more digits than the padding, no leading zero: frame 100000
  touch("sea.0000001.swc");     // a leading zero beyond the padding: not a name of the sequence
  touch("sea.001.swc");         // fewer digits than the padding
  touch("sea.00001.swc.bak");   // another extension
  touch("sea.00002.obj");
  touch("sky.00000.swc");       // another prefix
  touch("sea.0x001.swc");
  Analysis a;
  // Any file of the sequence can be named; the range comes from the folder listing, here 3 …
  // 100000, since a longer number without a leading zero still belongs.
  ASSERT_TRUE(analyse((folder / "sea.00005.swc").string(), a));
  EXPECT_EQ(a.first, 3);
  EXPECT_EQ(a.last, 100000);
  EXPECT_EQ(a.padding, 5);

  // With that file gone the last frame drops to 7, so the range is read anew on each call.
  std::filesystem::remove(folder / "sea.100000.swc");
  ASSERT_TRUE(analyse((folder / "sea.00005.swc").string(), a));
  EXPECT_EQ(a.first, 3);
  EXPECT_EQ(a.last, 7);
}

TEST(FileNameStitcher, ComposesBoundedNamesWithoutReadingThemAsFormats) {
  const FileNameStitcher& s = FileNameStitcher::instance();
  // Prefix and extension are copied as text, so the % sequences in them come out unchanged.
  EXPECT_EQ(s.composeFrameName("out/%s%n%x.", 12, ".swc", 2, 5), "out/%s%n%x.00012.swc");
  EXPECT_EQ(s.composeFrameName("a", 12, ".%d", 1, 3), "a.%d012");
  // Padding is a minimum width: 123456 takes six digits under padding 5, and padding 0 gives the
  // bare number.
  EXPECT_EQ(s.composeFrameName("a.", 123456, ".swc", 2, 5), "a.123456.swc") << "the number takes the digits it needs";
  EXPECT_EQ(s.composeFrameName("a.", 0, "", 2, 0), "a.0");

  // The buffer bound: exactly full fits, one byte more is refused.
  char buffer[12];
  // abc. + 0007 + .sw is 11 characters, exactly filling the 12-byte buffer with its NUL; .swc
  // makes 12 and would need 13.
  ASSERT_TRUE(s.composeFrameName(buffer, sizeof buffer, "abc.", 7, ".sw", 2, 4));  // 11 chars + NUL
  EXPECT_STREQ(buffer, "abc.0007.sw");
  EXPECT_FALSE(s.composeFrameName(buffer, sizeof buffer, "abc.", 7, ".swc", 2, 4));
  EXPECT_STREQ(buffer, "") << "a refused name leaves an empty string, never a cut one";

  const std::string longPrefix(FileNameStitcher::kMaxNameBytes, 'p');
  // The string overload returns an empty string for each refusal: an over-long prefix, a negative
  // frame, padding beyond 10 digits or a null prefix.
  EXPECT_EQ(s.composeFrameName(longPrefix.c_str(), 1, ".swc", 2, 5), "");
  EXPECT_EQ(s.composeFrameName("a.", -1, ".swc", 2, 5), "") << "negative frame";
  EXPECT_EQ(s.composeFrameName("a.", 1, ".swc", 2, 11), "") << "padding beyond an int32's digits";
  EXPECT_EQ(s.composeFrameName(nullptr, 1, ".swc", 2, 5), "");
}

TEST(FileNameStitcher, FormatStringDescribesTheShape) {
  char buffer[32];
  const FileNameStitcher& s = FileNameStitcher::instance();
  // Order 2 puts the number's conversion between the two strings and order 1 after both; padding 5
  // becomes %05d and padding 0 a bare %d.
  ASSERT_TRUE(s.setFormatStr(buffer, sizeof buffer, 2, 5));
  EXPECT_STREQ(buffer, "%s%05d%s");
  ASSERT_TRUE(s.setFormatStr(buffer, sizeof buffer, 1, 4));
  EXPECT_STREQ(buffer, "%s%s%04d");
  ASSERT_TRUE(s.setFormatStr(buffer, sizeof buffer, 2, 0));
  EXPECT_STREQ(buffer, "%s%d%s");
  // %s%05d%s is 8 characters, so it needs 9 bytes with its NUL.
  EXPECT_FALSE(s.setFormatStr(buffer, 8, 2, 5)) << "needs 9 bytes";
  EXPECT_FALSE(s.setFormatStr(buffer, sizeof buffer, 2, 11));
}

// A host that confines the stitcher: names are taken inside its folder, and
// no spelling of an absolute name or a parent step reaches outside it.
TEST_F(FileNameStitcherFolder, ConfinementKeepsNamesInsideItsFolder) {
  std::filesystem::create_directories(folder / "inner" / "seq");
  std::ofstream(folder / "inner" / "seq" / "sea.0003.swc") << "x";
  std::ofstream(folder / "inner" / "top.0001.swc") << "x";
  std::ofstream(folder / "outside.0005.swc") << "x";
  const std::string outsideAbsolute = (folder / "outside.0005.swc").string();
  FileNameStitcher& stitcher = FileNameStitcher::instance();
  // Clears the confinement when the test leaves, even through a failed ASSERT, so later tests
  // using the same instance run unconfined.
  struct Reset {
    ~Reset() { FileNameStitcher::instance().setConfinement({}); }
  } reset;
  // Relative names are now read under folder/inner.
  stitcher.setConfinement((folder / "inner").string());

  Analysis a;
  ASSERT_TRUE(analyse("seq/sea.0003.swc", a));
  EXPECT_STREQ(a.prefix.c_str(), "seq/sea.") << "the prefix stays as stored; only the listing is confined";
  EXPECT_EQ(a.first, 3);
  ASSERT_TRUE(analyse("top.0001.swc", a)) << "a bare name lists the folder itself";
  EXPECT_EQ(a.last, 1);

  std::string resolved;
  ASSERT_TRUE(stitcher.resolve("seq/sea.0003.swc", resolved));
  EXPECT_EQ(resolved, (folder / "inner" / "seq" / "sea.0003.swc").string());
  // Absolute names, parent steps with either separator and a system path all lead outside the
  // folder; each one is refused and leaves its outputs as they were.
  const std::string leaving[] = {outsideAbsolute, "../outside.0005.swc", "seq/../../outside.0005.swc",
                                 "seq\\..\\..\\outside.0005.swc", "/proc/self/fd/0"};
  for (const std::string& path : leaving) {
    Analysis untouched;
    EXPECT_FALSE(analyse(path, untouched)) << path;
    EXPECT_EQ(untouched.first, -7) << path;
    resolved = "kept";
    EXPECT_FALSE(stitcher.resolve(path, resolved)) << path;
    EXPECT_EQ(resolved, "kept") << path;
  }
  EXPECT_FALSE(stitcher.resolve("", resolved));
  EXPECT_TRUE(stitcher.resolve("..x.0001", resolved)) << "a name that only starts with two dots stays inside";

  stitcher.setConfinement({});
  ASSERT_TRUE(analyse(outsideAbsolute, a)) << "unconfined, the default, names stand as they are";
  ASSERT_TRUE(stitcher.resolve("../x", resolved));
  EXPECT_EQ(resolved, "../x");
}
