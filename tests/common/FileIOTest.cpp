/*
 * Checks the typed file functions on a scratch file: the exact little-endian bytes each type
 * writes, reading them back, the count a short read returns, and the fallback to a global file
 * when the file argument is null. Each Read and Write call returns the number of elements it
 * transferred.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "swcore/common/FileIO.h"

namespace {

// A scratch file that is removed with the fixture.
class FileIOTest : public ::testing::Test {
 protected:
  // std::tmpfile deletes the file when it is closed in TearDown.
  void SetUp() override { file = std::tmpfile(); ASSERT_NE(file, nullptr); }
  void TearDown() override { std::fclose(file); }
  // Flushes pending writes, reads the whole file from the start, then rewinds again so the
  // following reads also begin at byte 0.
  std::vector<unsigned char> bytes() {
    std::fflush(file);
    std::vector<unsigned char> out;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<unsigned char>(c));
    std::rewind(file);
    return out;
  }
  std::FILE* file = nullptr;
};

}  // namespace

TEST_F(FileIOTest, ValuesAreLittleEndianWithFixedWidths) {
  const bool b = true;
  const char c = 'A';
  const std::int16_t s = 0x0102;
  const std::int32_t i = -2;
  const std::uint32_t u = 0xAAAABBB2u;
  const std::uint64_t l = 0x0807060504030201ull;
  const float f = 1.0f;
  const double d = -2.0;
  vantor::WriteBool(&b, 1, file);
  vantor::WriteChar(&c, 1, file);
  vantor::WriteShort(&s, 1, file);
  vantor::WriteInt(&i, 1, file);
  vantor::WriteUInt(&u, 1, file);
  vantor::WriteULongLong(&l, 1, file);
  vantor::WriteFloat(&f, 1, file);
  vantor::WriteDouble(&d, 1, file);
  // Widths are 1, 1, 2, 4, 4, 8, 4 and 8 bytes, lowest byte first; −2 is two's complement FE FF FF
  // FF.
  const std::vector<unsigned char> expected = {
      0x01, 'A', 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xB2, 0xBB, 0xAA, 0xAA,
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
  EXPECT_EQ(bytes(), expected);

  bool rb = false;
  char rc = 0;
  std::int16_t rs = 0;
  std::int32_t ri = 0;
  std::uint32_t ru = 0;
  std::uint64_t rl = 0;
  float rf = 0;
  double rd = 0;
  EXPECT_EQ(vantor::ReadBool(&rb, 1, file), 1u);
  vantor::ReadChar(&rc, 1, file);
  vantor::ReadShort(&rs, 1, file);
  vantor::ReadInt(&ri, 1, file);
  vantor::ReadUInt(&ru, 1, file);
  vantor::ReadULongLong(&rl, 1, file);
  vantor::ReadFloat(&rf, 1, file);
  EXPECT_EQ(vantor::ReadDouble(&rd, 1, file), 1u);
  EXPECT_EQ(rb, b);
  EXPECT_EQ(rc, c);
  EXPECT_EQ(rs, s);
  EXPECT_EQ(ri, i);
  EXPECT_EQ(ru, u);
  EXPECT_EQ(rl, l);
  EXPECT_EQ(rf, f);
  EXPECT_EQ(rd, d);
}

TEST_F(FileIOTest, ShortReadReportsFewerElementsAndKeepsTheRest) {
  const std::int16_t two = 2;
  vantor::WriteShort(&two, 1, file);
  std::rewind(file);
  double value = 7.0;
  // Two bytes cannot fill a double: zero elements are reported and the destination keeps 7.0.
  EXPECT_EQ(vantor::ReadDouble(&value, 1, file), 0u);
  EXPECT_EQ(value, 7.0);
}

TEST_F(FileIOTest, NullFileMeansTheGlobalFile) {
  vantor::SetGlobalFile(nullptr);
  const int v = 5;
  // With a null file and no global file set, nothing is written and 0 is returned.
  EXPECT_EQ(vantor::WriteInt(&v, 1, nullptr), 0u);  // no scene file: nothing written
  vantor::SetGlobalFile(file);
  EXPECT_EQ(vantor::WriteInt(&v, 1, nullptr), 1u);
  // Reset so that later tests do not write into this fixture's file.
  vantor::SetGlobalFile(nullptr);
  // Only the second WriteInt reached the file: one 4-byte int.
  EXPECT_EQ(bytes().size(), 4u);
}
