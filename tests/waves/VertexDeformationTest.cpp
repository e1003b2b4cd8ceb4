/*
 * Checks the stored form of the per-vertex deformation record: a one-byte flag, followed when the
 * record is non-zero by six doubles, displacement before velocity. makeRecord builds records and
 * storedBytes writes one through the raw stream into a scratch file and returns the bytes. The
 * read tests feed hand-built byte sequences to readFrom with a file version, then check the
 * values, how many bytes were consumed, and that the scratch value is never stored or overwritten.
 */
#include <gtest/gtest.h>

#include "StreamTestUtil.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/mesh/VertexDeformation.h"

using vantor::FileStreamEndian;
using vantor::FileStreamRaw;
using vantor::Vector3;
using vantor::sw::VertexDeformation;
using swtest::appendBytes;
using swtest::ScratchFile;

namespace {

// The scratch defaults to 0, so callers that only care about the stored values can leave it out.
VertexDeformation makeRecord(Vector3<double> d, Vector3<double> v, double scratch = 0.0) {
  VertexDeformation r;
  r.displacement = d;
  r.velocity = v;
  r.scratch = scratch;
  return r;
}

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros need a function returning
// void.
std::vector<unsigned char> storedBytes(const VertexDeformation& r) {
  ScratchFile file;
  FileStreamRaw stream(file.get());
  EXPECT_TRUE(r.writeTo(stream));
  return file.bytes();
}

}  // namespace

TEST(VertexDeformation, NewRecordIsZero) {
  const VertexDeformation r;
  EXPECT_TRUE(r.isZero());
  EXPECT_EQ(r.scratch, 0.0);
  // 8 + 7 × 8 = 64, where the seven doubles are three of displacement, three of velocity and the
  // scratch.
  EXPECT_EQ(sizeof(VertexDeformation), 64u);  // table pointer and seven doubles
}

TEST(VertexDeformation, ZeroRecordIsOneByte) {
  EXPECT_EQ(storedBytes(VertexDeformation()), std::vector<unsigned char>{1});
  // The scratch value is never stored.
  EXPECT_EQ(storedBytes(makeRecord({}, {}, 7.5)), std::vector<unsigned char>{1});
}

TEST(VertexDeformation, NonZeroRecordIsFlagAndSixDoubles) {
  // With displacement (0, 0.5, 0) the writer gives flag 0 and then six doubles in x, y, z order, 1
  // + 48 = 49 bytes.
  const VertexDeformation r = makeRecord({0, 0.5, 0}, {});
  std::vector<unsigned char> expected{0};
  for (double v : {0.0, 0.5, 0.0, 0.0, 0.0, 0.0}) appendBytes(expected, v);
  EXPECT_EQ(storedBytes(r), expected);

  // The endian writer gives the same bytes through the typed functions.
  ScratchFile file;
  FileStreamEndian endian(file.get());
  ASSERT_TRUE(r.writeTo(endian));
  EXPECT_EQ(file.bytes(), expected);
}

TEST(VertexDeformation, RoundTripKeepsScratch) {
  swtest::FileVersionGuard version(2024);
  const VertexDeformation written = makeRecord({1.25, -0.5, 3}, {0.1, 0.2, -0.3});
  // The round trip runs through both the raw and the endian stream.
  for (bool endian : {false, true}) {
    // Starting from 9s and scratch 42 shows that reading replaces both vectors but leaves the
    // scratch alone.
    VertexDeformation read = makeRecord({9, 9, 9}, {9, 9, 9}, 42.0);
    ASSERT_TRUE(swtest::roundTrip(written, read, endian));
    EXPECT_EQ(read.displacement, written.displacement);
    EXPECT_EQ(read.velocity, written.velocity);
    EXPECT_EQ(read.scratch, 42.0);
  }
}

// Every version gate of the stored form. The record before reading holds
// (9, 9, 9) / (9, 9, 9) so that "keeps its value" shows.
TEST(VertexDeformation, VersionGates) {
  const double six[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* why;
    int version;
    unsigned char flag;
    int doubles;        // doubles following the flag
    bool trailingByte;  // a spare byte after the record
    Vector3<double> displacement;
    Vector3<double> velocity;
  };
  // The flag's meaning changes with the version: 1 means zero for 2024, 2009 and 1999, but means
  // values follow for 2023 and 2016. The 2015 form stores x, z, y, so stored 1, 2, 3 become
  // displacement (1, 3, 2).
  const Case cases[] = {
      {"newest: flag 1 is zero", 2024, 1, 0, false, {0, 0, 0}, {0, 0, 0}},
      {"newest: flag 0 carries values", 2024, 0, 6, false, {1, 2, 3}, {4, 5, 6}},
      {"2023: flag 1 carries values", 2023, 1, 6, false, {1, 2, 3}, {4, 5, 6}},
      {"2020: flag 0 reads as zero", 2020, 0, 0, false, {0, 0, 0}, {0, 0, 0}},
      {"2016: reversed flag, no spare byte", 2016, 1, 6, false, {1, 2, 3}, {4, 5, 6}},
      {"2015: x, z, y order and a spare byte", 2015, 0, 6, true, {1, 3, 2}, {4, 6, 5}},
      {"2009: flag 1 is zero, spare byte", 2009, 1, 0, true, {0, 0, 0}, {0, 0, 0}},
      {"2008: heights only, others kept", 2008, 0, 2, true, {9, 2, 9}, {9, 1, 9}},
      {"1999: flag 1 is zero", 1999, 1, 0, true, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // For the 2008 case the stream is 0, 1.0, 2.0, 0xEE, 0x5A. The first double lands in
    // velocity.y and the second in displacement.y, and the other components keep their 9s.
    std::vector<unsigned char> bytes{c.flag};
    for (int i = 0; i < c.doubles; ++i) appendBytes(bytes, six[i]);
    if (c.trailingByte) bytes.push_back(0xEE);
    bytes.push_back(0x5A);  // the next record's first byte must stay unread
    ScratchFile file(bytes);
    FileStreamRaw stream(file.get());
    VertexDeformation r = makeRecord({9, 9, 9}, {9, 9, 9}, 3.0);
    // readFrom has to consume exactly the flag, the doubles and any spare byte. The readValue
    // below proves this by finding the sentinel next.
    ASSERT_TRUE(r.readFrom(stream, c.version));
    EXPECT_EQ(r.displacement, c.displacement);
    EXPECT_EQ(r.velocity, c.velocity);
    EXPECT_EQ(r.scratch, 3.0);
    unsigned char next = 0;
    ASSERT_TRUE(stream.readValue(next));
    EXPECT_EQ(next, 0x5A);
  }
}

TEST(VertexDeformation, ShortRecordIsRefusedAndLeavesRecord) {
  std::vector<unsigned char> bytes{0};
  appendBytes(bytes, 1.0);
  appendBytes(bytes, 2.0);  // four doubles missing
  for (int version : {2024, 2015}) {
    ScratchFile file(bytes);
    FileStreamRaw stream(file.get());
    VertexDeformation r = makeRecord({9, 9, 9}, {8, 8, 8});
    // Two of the six doubles are present, yet the record keeps every old value in both forms, so a
    // failed read writes nothing.
    EXPECT_FALSE(r.readFrom(stream, version));
    EXPECT_FALSE(stream.good());
    EXPECT_EQ(r.displacement, (Vector3<double>{9, 9, 9}));
    EXPECT_EQ(r.velocity, (Vector3<double>{8, 8, 8}));
  }
}
