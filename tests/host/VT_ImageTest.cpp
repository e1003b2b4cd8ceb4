/*
 * Exercises VT_Image: creation and its limits, the pixel layout, vertical flipping, and reading
 * and writing PNG and JPEG files. Each test gets its own temporary directory, made in SetUp and
 * removed in TearDown. A 5 × 3 pattern whose bytes encode their coordinates lets expectSame prove
 * that a refused operation leaves the image byte for byte as it was. The bad-file cases are
 * damaged copies of files the class itself wrote, edited at fixed header and chunk offsets, so
 * each case differs from a good file in one way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "swcore/host/VT_Image.h"

namespace fs = std::filesystem;
using vantor::VT_Image;

namespace {

// JPEG is lossy: a smooth test pattern comes back within this many levels.
constexpr int kJpegLevelTolerance = 6;

class VT_ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent test runs and different tests out of each
    // other's directories.
    dir = fs::temp_directory_path() / ("swcore-image-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }

  // An unopened file yields an empty range, so a missing file gives an empty vector instead of
  // failing.
  static std::vector<unsigned char> bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void writeBytes(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A 5 × 3 RGB image whose every pixel says where it is: R = 40·x, G = 60·y, B = 7.
  static VT_Image pattern() {
    VT_Image image(5, 3, 8, 24);
    for (unsigned x = 0; x < 5; ++x)
      for (unsigned y = 0; y < 3; ++y) {
        unsigned char* p = image.pixel(x, y);
        // Red goes up to 160 and green up to 120, so both fit in a byte and every pixel has its
        // own red and green pair; a pixel read from the wrong place shows up as a mismatch.
        p[0] = static_cast<unsigned char>(40 * x);
        p[1] = static_cast<unsigned char>(60 * y);
        p[2] = 7;
      }
    return image;
  }

  // Same bytes, same size and format.
  static void expectSame(const VT_Image& a, const VT_Image& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    ASSERT_EQ(a.bytesPerPixel(), b.bytesPerPixel());
    ASSERT_EQ(a.bufferSize(), b.bufferSize());
    // The assert stops at the first differing byte and reports its offset.
    for (std::size_t i = 0; i < a.bufferSize(); ++i) ASSERT_EQ(a.getBuffer()[i], b.getBuffer()[i]) << "byte " << i;
  }

  fs::path dir;
};

}  // namespace

TEST_F(VT_ImageTest, CreateZeroesAndLaysColumnsContiguously) {
  VT_Image image(4, 3, 8, 24);
  EXPECT_EQ(image.width(), 4u);
  EXPECT_EQ(image.height(), 3u);
  EXPECT_EQ(image.bitsPerPixel(), 24u);
  // 4 · 3 pixels · 3 bytes = 36, so there is no padding between columns.
  ASSERT_EQ(image.bufferSize(), 36u);
  for (std::size_t i = 0; i < image.bufferSize(); ++i) EXPECT_EQ(image.getBuffer()[i], 0);
  // Pixel (x, y) at 3·(x·height + y).
  EXPECT_EQ(image.pixel(2, 1), image.getBuffer() + 3 * (2 * 3 + 1));

  // An 8-bit grey image takes one byte per pixel; pixel (1, 1) sits at 1 · 2 + 1 = 3.
  VT_Image grey(2, 2, 8, 8);
  EXPECT_EQ(grey.bufferSize(), 4u);
  EXPECT_EQ(grey.pixel(1, 1), grey.getBuffer() + 3);
}

TEST_F(VT_ImageTest, CreateRefusesFormatsAndSizesItCannotHold) {
  struct Case {
    std::uint32_t width, height, bitsPerChannel, bitsPerPixel;
    const char* why;
  } cases[] = {
      {4, 4, 16, 48, "16 bits per channel"},
      {4, 4, 8, 32, "an alpha channel"},
      {VT_Image::kMaxSide + 1, 1, 8, 24, "too wide"},
      {1, VT_Image::kMaxSide + 1, 8, 24, "too high"},
      {VT_Image::kMaxSide, VT_Image::kMaxSide, 8, 24, "too many pixels"},
  };
  for (const Case& c : cases) {
    VT_Image image = pattern();
    // The 8-bit RGB case at kMaxSide × kMaxSide fails even though neither side is too large, so
    // there is also a limit on the total pixel count.
    EXPECT_FALSE(image.create(c.width, c.height, c.bitsPerChannel, c.bitsPerPixel)) << c.why;
    expectSame(image, pattern());
  }
  VT_Image empty = pattern();
  // A zero width is accepted and gives a 0 × 0 image: the height of 7 is not kept.
  EXPECT_TRUE(empty.create(0, 7, 8, 24));
  EXPECT_EQ(empty.width(), 0u);
  EXPECT_EQ(empty.height(), 0u);
  EXPECT_TRUE(empty.empty());
}

TEST_F(VT_ImageTest, FlipReversesRowsOfEveryColumn) {
  VT_Image image = pattern();
  // With a height of 3, row y moves to row 2 − y; flipping twice restores the pattern, as the
  // check that follows shows.
  image.flipYpixels();
  for (unsigned x = 0; x < 5; ++x)
    for (unsigned y = 0; y < 3; ++y) {
      EXPECT_EQ(image.pixel(x, y)[0], 40 * x);
      EXPECT_EQ(image.pixel(x, y)[1], 60 * (2 - y));
    }
  image.flipYpixels();
  expectSame(image, pattern());
  image.setZero();
  for (std::size_t i = 0; i < image.bufferSize(); ++i) EXPECT_EQ(image.getBuffer()[i], 0);
}

TEST_F(VT_ImageTest, PngRoundTripKeepsEveryPixelWhereItWas) {
  const VT_Image original = pattern();
  // The format is chosen from the extension. In the check below, byte 1 is the 'P' of the PNG
  // signature, and IHDR stores width and height big-endian at bytes 16–19 and 20–23, so 5 and 3
  // land in bytes 19 and 23.
  ASSERT_TRUE(original.write(path("p.png").c_str()));
  // The file is a PNG whose header names the width and the height (big-endian IHDR).
  const std::vector<unsigned char> file = bytesOf(path("p.png"));
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(file[1], 'P');
  EXPECT_EQ(file[19], 5);  // width
  EXPECT_EQ(file[23], 3);  // height
  VT_Image back;
  ASSERT_TRUE(back.read(path("p.png").c_str()));
  expectSame(back, original);
}

TEST_F(VT_ImageTest, GreyFilesStayGreyAndWriteGreyTakesTheFirstChannel) {
  const VT_Image original = pattern();
  // writeGrey keeps only channel 0, so reading the file back gives an 8-bit image whose values are
  // the pattern's red, 40 · x.
  ASSERT_TRUE(original.writeGrey(path("g.png").c_str()));
  VT_Image back;
  ASSERT_TRUE(back.read(path("g.png").c_str()));
  ASSERT_EQ(back.bitsPerPixel(), 8u);
  ASSERT_EQ(back.width(), 5u);
  for (unsigned x = 0; x < 5; ++x)
    for (unsigned y = 0; y < 3; ++y) EXPECT_EQ(back.pixel(x, y)[0], 40 * x);
}

TEST_F(VT_ImageTest, JpegRoundTripIsCloseAndOriented) {
  // A smooth 32 × 16 gradient: red along x, green along y.
  VT_Image original(32, 16, 8, 24);
  // Steps of 8 per column and 16 per row keep neighbouring pixels close, which keeps the JPEG
  // error within kJpegLevelTolerance.
  for (unsigned x = 0; x < 32; ++x)
    for (unsigned y = 0; y < 16; ++y) {
      original.pixel(x, y)[0] = static_cast<unsigned char>(8 * x);
      original.pixel(x, y)[1] = static_cast<unsigned char>(16 * y);
      original.pixel(x, y)[2] = 100;
    }
  // Both a lower-case and an upper-case extension must be written as JPEG.
  for (const char* name : {"j.jpg", "j.JPEG"}) {
    ASSERT_TRUE(original.write(path(name).c_str())) << name;
    VT_Image back;
    ASSERT_TRUE(back.read(path(name).c_str())) << name;
    ASSERT_EQ(back.width(), 32u);
    ASSERT_EQ(back.height(), 16u);
    // Checking each pixel against its own position also checks orientation: a flipped result would
    // put green at 16 · (15 − y) and fail the tolerance.
    for (unsigned x = 0; x < 32; ++x)
      for (unsigned y = 0; y < 16; ++y)
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(back.pixel(x, y)[c], original.pixel(x, y)[c], kJpegLevelTolerance) << x << "," << y;
  }
}

TEST_F(VT_ImageTest, BadFilesAreRefusedAndTheImageKept) {
  const VT_Image original = pattern();
  ASSERT_TRUE(original.write(path("good.png").c_str()));
  ASSERT_TRUE(original.write(path("good.jpg").c_str()));
  const std::vector<unsigned char> png = bytesOf(path("good.png"));
  const std::vector<unsigned char> jpg = bytesOf(path("good.jpg"));

  writeBytes(path("empty.png"), {});
  writeBytes(path("short.png"), std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2));
  writeBytes(path("short.jpg"), std::vector<unsigned char>(jpg.begin(), jpg.end() - 40));
  writeBytes(path("text.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  // The same PNG claiming 16384 × 16384 pixels (IHDR width and height; stb skips the CRC).
  std::vector<unsigned char> huge = png;
  // 0x00004000 big-endian is 16384, written into both the width bytes and the height bytes.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x40, huge[19] = 0;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x40, huge[23] = 0;
  writeBytes(path("huge.png"), huge);
  // A PNG claiming 0 × 3.
  std::vector<unsigned char> zero = png;
  // Only the width bytes are zeroed; the height keeps its 3.
  zero[16] = zero[17] = zero[18] = zero[19] = 0;
  writeBytes(path("zero.png"), zero);
  // A directory whose name ends in .png must fail like a missing file.
  fs::create_directories(dir / "folder.png");
  // A Huffman table declaring 17 codes of each length, 272 in all: the codec
  // would build it past its 256 entries (found by fuzzing).
  std::vector<unsigned char> tables = jpg;
  // The search starts after the two-byte start-of-image marker and stops at the first FF C4 pair;
  // the assert makes sure the whole table header fits in the file.
  std::size_t dht = 2;
  while (dht + 1 < tables.size() && !(tables[dht] == 0xFF && tables[dht + 1] == 0xC4)) ++dht;
  ASSERT_LT(dht + 21, tables.size());
  // After the marker come two length bytes and one class and id byte, so the 16 per-length code
  // counts start at offset 5; 16 · 17 = 272 codes.
  for (std::size_t k = 0; k < 16; ++k) tables[dht + 5 + k] = 17;
  writeBytes(path("tables.jpg"), tables);
  // The same behind a fill byte before the start marker, which the codec skips.
  std::vector<unsigned char> filled(tables.size() + 1, 0xFF);
  // The vector starts filled with 0xFF, so copying the file from index 1 leaves a single 0xFF byte
  // in front of it.
  std::copy(tables.begin(), tables.end(), filled.begin() + 1);
  writeBytes(path("filled.jpg"), filled);
  // A PNG whose first data chunk claims 4 GB of the file's 100-odd bytes: the
  // codec would allocate what it claims before reading (found by fuzzing).
  std::vector<unsigned char> claims = png;
  // Chunks start after the 8-byte signature; each has a 4-byte length, a 4-byte type, its data and
  // a 4-byte CRC, so the next chunk starts 12 + length bytes later.
  std::size_t idat = 8;
  while (idat + 8 < claims.size() && std::memcmp(claims.data() + idat + 4, "IDAT", 4) != 0) {
    const std::size_t length = (std::size_t{claims[idat]} << 24) | (std::size_t{claims[idat + 1]} << 16) |
                               (std::size_t{claims[idat + 2]} << 8) | claims[idat + 3];
    idat += 12 + length;
  }
  ASSERT_LT(idat + 8, claims.size());
  // The length becomes 0xFFFFFF30 big-endian.
  claims[idat] = 0xFF, claims[idat + 1] = 0xFF, claims[idat + 2] = 0xFF, claims[idat + 3] = 0x30;
  writeBytes(path("claims.png"), claims);

  struct Case {
    std::string file;
    const char* why;
  } cases[] = {
      {path("missing.png"), "no such file"},
      {path("empty.png"), "zero bytes"},
      {path("short.png"), "PNG cut in half"},
      {path("short.jpg"), "JPEG without its last bytes"},
      {path("text.png"), "not an image"},
      {path("huge.png"), "absurd dimensions"},
      {path("zero.png"), "zero width"},
      {path("folder.png"), "a directory"},
      {path("tables.jpg"), "a Huffman table of more than 256 codes"},
      {path("filled.jpg"), "the same after a fill byte"},
      {path("claims.png"), "a data chunk longer than the file"},
  };
  // Each refused read must leave the image exactly as the pattern was.
  for (const Case& c : cases) {
    VT_Image image = pattern();
    EXPECT_FALSE(image.read(c.file.c_str())) << c.why;
    expectSame(image, pattern());
  }
  VT_Image image = pattern();
  // A null path is refused the same way, without touching the image.
  EXPECT_FALSE(image.read(nullptr));
  expectSame(image, pattern());
}

// Bytes that only look like a Huffman table, inside a comment segment the
// codec skips, do not refuse the file.
TEST_F(VT_ImageTest, TableLookalikesInSkippedSegmentsAreRead) {
  const VT_Image original = pattern();
  ASSERT_TRUE(original.write(path("good.jpg").c_str()));
  const std::vector<unsigned char> jpg = bytesOf(path("good.jpg"));
  // After the start marker comes a comment segment (FF FE) of length 0x15 = 21. That covers its
  // own 2 length bytes, the 5 lookalike bytes FF C4 00 13 00 and the 14 filler bytes, 19 bytes of
  // content in all.
  const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x15, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  // 11 header bytes, 14 filler bytes of 0x40, then the good file without its own two-byte start
  // marker.
  std::vector<unsigned char> commented(sizeof(head) + 14 + (jpg.size() - 2), 0x40);  // 14 · 64 codes, were it a table
  std::copy(std::begin(head), std::end(head), commented.begin());
  std::copy(jpg.begin() + 2, jpg.end(), commented.begin() + sizeof(head) + 14);
  writeBytes(path("commented.jpg"), commented);
  VT_Image plain, withComment;
  ASSERT_TRUE(plain.read(path("good.jpg").c_str()));
  ASSERT_TRUE(withComment.read(path("commented.jpg").c_str()));
  expectSame(withComment, plain);
}

TEST_F(VT_ImageTest, WriteRefusesWhatItCannotWrite) {
  const VT_Image original = pattern();
  // A missing or unsupported extension, a missing folder and an empty image all refuse to write,
  // and the refused empty image leaves no file behind.
  EXPECT_FALSE(original.write(path("no-extension").c_str()));
  EXPECT_FALSE(original.write(path("picture.bmp").c_str()));
  EXPECT_FALSE(original.write((dir / "missing-folder" / "p.png").string().c_str()));
  EXPECT_FALSE(VT_Image().write(path("empty.png").c_str()));
  EXPECT_FALSE(fs::exists(path("empty.png")));
}
