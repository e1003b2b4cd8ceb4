#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "StreamTestUtil.h"
#include "TestWave.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/UserProperties.h"
#include "swcore/surface/WaveSurface.h"

using swtest::appendBytes;
using swtest::FileVersionGuard;
using swtest::ScratchFile;
using swtest::TestWave;
using vantor::FileStreamEndian;
using vantor::FileStreamRaw;
using vantor::VT_String;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

using Bytes = std::vector<unsigned char>;

// A wave on a small surface with every envelope field away from its default.
class WaveStream : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.mesh.resetToHexaMesh(0.3, 0.2, 0.1);
    n = static_cast<std::uint32_t>(surface.mesh.numVrtx);
    ASSERT_GT(n, 0u);
  }

  void fill(TestWave& w) {
    w.setNameId("Wave01");
    w.setWaveSurface(&surface);
    w.Integra(0.7, 0, surface.mesh.numVrtx);
    w.makeInitialState();
    w.Integra(1.3, 0, surface.mesh.numVrtx);
    w.refCurDeform()[0].setZero();  // one record in its one-byte form
    w.setWeight(0.625f);
    w.setIsActive(false);
    w.setIdIdx(77);
    w.setDepth_Pert_Spring(3.5);
    w.refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", 1.25));
    w.refUsrPptys().addProperty(vantor::VT_StringProperty("note", VT_String("calm sea")));
  }

  template <typename Stream = FileStreamRaw>
  Bytes write(const Wave& w) {
    ScratchFile file;
    Stream stream(file.get());
    EXPECT_TRUE(w.writeToT(stream));
    return file.bytes();
  }

  template <typename Stream = FileStreamRaw>
  bool read(Wave& w, const Bytes& bytes, long* consumed = nullptr) {
    ScratchFile file(bytes);
    Stream stream(file.get());
    const bool ok = w.readFromT(stream);
    if (consumed) *consumed = std::ftell(file.get());
    return ok;
  }

  // Everything a read may change, as bytes, to show that a refused read
  // changed nothing.
  static Bytes snapshot(TestWave& w) {
    Bytes out;
    for (int i = 0; i < Wave::ID_MAX_LENGTH; ++i) out.push_back(static_cast<unsigned char>(w.id()[i]));
    out.push_back(static_cast<unsigned char>(w.getMode()));
    appendBytes(out, w.getType());
    appendBytes(out, w.getDepth_Pert_Spring());
    appendBytes(out, w.getWeight());
    out.push_back(w.isActive() ? 1 : 0);
    appendBytes(out, w.getIdIdx());
    for (const auto* records : {&w.getCurDeform(), &w.getInitDeform()})
      for (const auto& d : *records) {
        appendBytes(out, d.displacement);
        appendBytes(out, d.velocity);
        appendBytes(out, d.scratch);
      }
    out.push_back(static_cast<unsigned char>(w.getUsrPptys().size()));
    for (const VT_String& name : w.getUsrPptys().getNames()) out.insert(out.end(), name.str().begin(), name.str().end());
    return out;
  }

  WaveSurface surface;
  std::uint32_t n = 0;
};

}  // namespace

TEST_F(WaveStream, EnvelopeStartsWithMarkShortNameAndInt) {
  TestWave w;
  w.setNameId("Wave01");
  w.setWaveSurface(&surface);
  const Bytes bytes = write(w);
  Bytes expected{0xB2, 0xBB, 0xAA, 0xAA, 0x01, 0x00, 'W', 'a', 'v', 'e', '0', '1'};
  expected.resize(6 + 256, 0);  // the rest of the name buffer
  for (unsigned char b : {0x64, 0x00, 0x00, 0x00}) expected.push_back(b);
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())), expected);
  // An empty property block and then mode, type, depth.
  EXPECT_EQ(bytes[266], 0);
  EXPECT_EQ(bytes[270], Wave::W_WAVE);
}

TEST_F(WaveStream, BothStreamClassesWriteTheSameBytes) {
  TestWave w;
  fill(w);
  EXPECT_EQ(write<FileStreamEndian>(w), write<FileStreamRaw>(w));
}

TEST_F(WaveStream, RoundTripRestoresEveryField) {
  FileVersionGuard version(2026);
  TestWave source;
  fill(source);
  for (bool endian : {false, true}) {
    SCOPED_TRACE(endian ? "endian" : "raw");
    const Bytes bytes = endian ? write<FileStreamEndian>(source) : write<FileStreamRaw>(source);
    TestWave copy(Wave::TYPE_SPECTRUM);
    copy.setWaveSurface(&surface);
    long consumed = 0;
    ASSERT_TRUE(endian ? read<FileStreamEndian>(copy, bytes, &consumed) : read<FileStreamRaw>(copy, bytes, &consumed));
    EXPECT_EQ(static_cast<std::size_t>(consumed), bytes.size());
    EXPECT_EQ(snapshot(copy), snapshot(source));
    EXPECT_EQ(static_cast<vantor::VT_StringProperty*>(copy.refUsrPptys().getProperty("note"))->getValue(),
              VT_String("calm sea"));
  }
}

// A wave that never captured an initial state holds no initial records; its
// stream carries them as zero records, byte for byte as a wave holding zero
// records writes them, and a reader allocates them only when one it reads
// is not zero.
TEST_F(WaveStream, InitialRecordsNotHeldStreamAsZeroRecords) {
  FileVersionGuard version(2026);
  const auto prepare = [&](TestWave& w) {
    w.setNameId("Lazy");
    w.setWaveSurface(&surface);
    w.Integra(0.9, 0, surface.mesh.numVrtx);
  };
  TestWave lazy, held;
  prepare(lazy);
  prepare(held);
  (void)held.refInitDeform();
  ASSERT_FALSE(lazy.holdsInitDeform());

  // Initial records: all zero; zero but the last; a -0 in the first.
  TestWave lastOnly, negativeZero;
  prepare(lastOnly);
  prepare(negativeZero);
  lastOnly.refInitDeform()[n - 1].displacement.y = 0.25;
  negativeZero.refInitDeform()[0].velocity.z = -0.0;
  struct Case {
    const char* why;
    TestWave* source;
    bool held;           // whether a reader holding none holds them after reading
    TestWave* readsAs;  // the wave whose records the reader ends with
  };
  const Case cases[] = {
      {"never held", &lazy, false, &held},
      {"held, all zero", &held, false, &held},
      {"held, the last one not zero", &lastOnly, true, &lastOnly},
      // The record's zero flag covers a -0: it is stored as zero and reads back +0.
      {"held, a -0 in the first", &negativeZero, false, &held},
  };
  for (bool endian : {false, true}) {
    SCOPED_TRACE(endian ? "endian" : "raw");
    const auto writeAny = [&](const Wave& w) { return endian ? write<FileStreamEndian>(w) : write<FileStreamRaw>(w); };
    const auto readAny = [&](Wave& w, const Bytes& b) {
      return endian ? read<FileStreamEndian>(w, b) : read<FileStreamRaw>(w, b);
    };
    const Bytes lazyBytes = writeAny(lazy);
    EXPECT_EQ(lazyBytes, writeAny(held));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      const Bytes bytes = writeAny(*c.source);
      TestWave reader;
      reader.setWaveSurface(&surface);
      // A truncated stream is refused and leaves the records as they were: not held.
      ASSERT_FALSE(readAny(reader, Bytes(bytes.begin(), bytes.end() - 40)));
      EXPECT_FALSE(reader.holdsInitDeform());
      ASSERT_TRUE(readAny(reader, bytes));
      EXPECT_EQ(reader.holdsInitDeform(), c.held);
      EXPECT_EQ(writeAny(reader), bytes);
      TestWave heldReader;
      heldReader.setWaveSurface(&surface);
      (void)heldReader.refInitDeform();
      ASSERT_TRUE(readAny(heldReader, bytes));
      EXPECT_EQ(snapshot(reader), snapshot(heldReader));
      EXPECT_EQ(snapshot(reader), snapshot(*c.readsAs));
    }
  }
}

// Hand-made envelopes of older files: what each version holds, and that
// the reader takes exactly those bytes.
TEST_F(WaveStream, VersionGates) {
  struct Case {
    const char* why;
    int version;
    bool properties, initDeform, vertexBytes, weightActive, idIdx;
    unsigned int expectedIdIdx;
  };
  const Case cases[] = {
      {"1999: envelope, mode, type, depth, current records only", 1999, false, false, false, false, false, 0},
      {"2000: initial records and one byte per vertex", 2000, false, true, true, false, false, 0},
      {"2005: still the vertex bytes", 2005, false, true, true, true, false, 0},
      {"2006: no vertex bytes", 2006, false, true, false, true, false, 0},
      {"2010: user properties", 2010, true, true, false, true, false, 0},
      {"2019: numeric id not stored, becomes 0", 2019, true, true, false, true, false, 0},
      {"2020: numeric id", 2020, true, true, false, true, true, 4242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FileVersionGuard version(c.version);
    Bytes bytes;
    appendBytes(bytes, std::uint32_t{0xAAAABBB2});
    appendBytes(bytes, std::int16_t{1});
    char name[256] = "Old";
    for (char ch : name) bytes.push_back(static_cast<unsigned char>(ch));
    appendBytes(bytes, std::int32_t{100});
    if (c.properties) {
      appendBytes(bytes, std::uint32_t{1});
      appendBytes(bytes, vantor::kIntPropertyClassId);
      appendBytes(bytes, std::uint32_t{1});
      appendBytes(bytes, std::uint32_t{4});
      for (char ch : std::string("gain")) bytes.push_back(static_cast<unsigned char>(ch));
      appendBytes(bytes, std::int32_t{-3});
    }
    bytes.push_back(Wave::W_WAVE);
    appendBytes(bytes, std::uint32_t{Wave::TYPE_FRACTAL});
    appendBytes(bytes, 2.0);
    // Records in the all-zero form of the version: before 2016 the flag 1
    // means zero and a spare byte follows; 2016 to 2023 wrote flag 0.
    const int arrays = c.initDeform ? 2 : 1;
    for (int a = 0; a < arrays; ++a)
      for (std::uint32_t i = 0; i < n; ++i) {
        bytes.push_back(c.version < 2016 ? 1 : 0);
        if (c.version < 2016) bytes.push_back(0xEE);
      }
    if (c.vertexBytes)
      for (std::uint32_t i = 0; i < n; ++i) bytes.push_back(0xCC);
    if (c.weightActive) {
      appendBytes(bytes, 0.5f);
      bytes.push_back(0);
    }
    if (c.idIdx) appendBytes(bytes, std::uint32_t{4242});
    bytes.push_back(0x5A);  // not part of the envelope

    // Read by a wave with a captured initial state, and by one holding no
    // initial records (which the zero records read leave so).
    for (bool captured : {true, false}) {
      SCOPED_TRACE(captured ? "initial state captured" : "no initial records held");
      TestWave w;
      w.setWaveSurface(&surface);
      w.Integra(0.5, 0, surface.mesh.numVrtx);
      if (captured) w.makeInitialState();
      w.setIdIdx(9);
      w.setWeight(0.75f);
      long consumed = 0;
      ASSERT_TRUE(read(w, bytes, &consumed));
      EXPECT_EQ(static_cast<std::size_t>(consumed), bytes.size() - 1);
      EXPECT_EQ(w.holdsInitDeform(), captured);
      EXPECT_EQ(w.getNameId(), VT_String("Old"));
      EXPECT_EQ(w.getType(), Wave::TYPE_FRACTAL);
      EXPECT_EQ(w.getDepth_Pert_Spring(), 2.0);
      EXPECT_TRUE(w.getCurDeform()[1].isZero());
      EXPECT_EQ(w.getInitDeform()[1].isZero(), c.initDeform || !captured);
      EXPECT_EQ(w.getWeight(), c.weightActive ? 0.5f : 0.75f);
      EXPECT_EQ(w.isActive(), !c.weightActive);
      EXPECT_EQ(w.getIdIdx(), c.expectedIdIdx);
      EXPECT_EQ(w.getUsrPptys().hasProperty("gain"), c.properties);
    }
  }
}

TEST_F(WaveStream, PropertiesMergeByNameAndType) {
  FileVersionGuard version(2026);
  TestWave source;
  fill(source);
  source.refUsrPptys().addProperty(vantor::VT_IntProperty("fresh", 5));
  const Bytes bytes = write(source);

  TestWave target;
  target.setWaveSurface(&surface);
  target.refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", -7.0));   // same type: overwritten
  target.refUsrPptys().addProperty(vantor::VT_IntProperty("note", 11));          // other type: kept
  target.refUsrPptys().addProperty(vantor::VT_BoolProperty("mine", true));       // not in the stream: kept
  ASSERT_TRUE(read(target, bytes));
  const auto& p = target.getUsrPptys();
  EXPECT_EQ(static_cast<vantor::VT_DoubleProperty*>(p.getProperty("height"))->getValue(), 1.25);
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(p.getProperty("note"))->getValue(), 11);
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(p.getProperty("fresh"))->getValue(), 5);
  EXPECT_TRUE(p.hasProperty("mine"));
}

// The largest block a stream may hold merges whole into a wave that holds
// names of its own; one more property is refused. (Merging name by name
// used to rebuild the name list per property: 65 536 names took 25 s.)
TEST_F(WaveStream, LargestPropertyBlockMergesWhole) {
  FileVersionGuard version(2026);
  constexpr std::uint32_t kCount = vantor::PptysSet::kMaxProperties;
  auto nameOf = [](std::uint32_t i) {
    char text[16];
    std::snprintf(text, sizeof(text), "p%06u", i);
    return VT_String(text);
  };
  TestWave source;
  source.setWaveSurface(&surface);
  {
    std::vector<std::unique_ptr<vantor::VT_Property>> many;
    // Reverse order, so that the set has to sort what it takes.
    for (std::uint32_t i = kCount; i-- > 0;)
      many.push_back(std::make_unique<vantor::VT_IntProperty>(nameOf(i), std::int32_t(i)));
    source.refUsrPptys().mergeProperties(std::move(many));
  }
  ASSERT_EQ(source.getUsrPptys().size(), kCount);
  const Bytes bytes = write(source);

  TestWave target;
  target.setWaveSurface(&surface);
  target.refUsrPptys().addProperty(vantor::VT_IntProperty(nameOf(7), -1));          // same type: overwritten
  target.refUsrPptys().addProperty(vantor::VT_DoubleProperty(nameOf(8), 0.5));      // other type: kept
  target.refUsrPptys().addProperty(vantor::VT_BoolProperty("zz mine", true));        // not in the stream: kept
  ASSERT_TRUE(read(target, bytes));
  const vantor::PptysSet& p = target.getUsrPptys();
  ASSERT_EQ(p.size(), kCount + 1);
  const vantor::Array<VT_String>& names = p.getNames();
  ASSERT_EQ(names.size(), kCount + 1);
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(names[i], nameOf(i)) << i;
  EXPECT_EQ(names[kCount], VT_String("zz mine"));
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(p.getProperty(nameOf(7)))->getValue(), 7);
  EXPECT_EQ(static_cast<vantor::VT_DoubleProperty*>(p.getProperty(nameOf(8)))->getValue(), 0.5);
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(p.getProperty(nameOf(kCount - 1)))->getValue(),
            std::int32_t(kCount - 1));

  // A count of one more than the limit is refused before anything is read.
  Bytes tooMany = bytes;
  const std::uint32_t oneMore = kCount + 1;
  std::memcpy(tooMany.data() + 266, &oneMore, sizeof(oneMore));
  const Bytes before = snapshot(target);
  EXPECT_FALSE(read(target, tooMany));
  EXPECT_EQ(snapshot(target), before);
}

TEST_F(WaveStream, AnimationRecordsOfBoundFieldsRoundTrip) {
  FileVersionGuard version(2026);
  vantor::AniVarPool& pool = vantor::lookupAniVarPool();
  vantor::ParamBlock block;  // outlives the waves that hold it
  TestWave source;
  fill(source);
  source.setUsrParamBlock(&block);
  pool.findVariable(source.weightField())->addKey(0.0, 0.25);
  pool.findVariable(source.weightField())->addKey(1.0, 0.5);
  pool.findVariable(source.activeField())->addKey(3.0, 1.0);
  const Bytes bytes = write(source);

  TestWave target;
  target.setWaveSurface(&surface);
  target.setUsrParamBlock(&block);
  ASSERT_TRUE(read(target, bytes));
  const auto& keys = pool.findVariable(target.weightField())->getKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], (vantor::AniKey{1.0, 0.5}));
  EXPECT_EQ(pool.findVariable(target.activeField())->getKeys().size(), 1u);
}

TEST_F(WaveStream, AnimationRecordsAreReadFrom2022OnAndNotForBodyWaves) {
  // Unbound waves (no records), so that one stream reads under every version.
  vantor::ParamBlock block;
  TestWave source;
  source.setUsrParamBlock(&block);
  vantor::lookupAniVarPool().findVariable(source.weightField())->addKey(1.0, 0.5);
  TestWave dae(Wave::TYPE_SPRINGS, "Springs", Wave::W_DAE);
  dae.setUsrParamBlock(&block);
  // Each record: tag, id and count (12 bytes), then 16 bytes per key.
  constexpr std::size_t kRecords = 2 * 12 + 16;
  struct Case {
    const char* why;
    int version;
    const Wave* written;
    std::size_t leftOver;
  };
  const Case cases[] = {
      {"2022 reads both records", 2022, &source, 0},
      {"2021 leaves them in the stream", 2021, &source, kRecords},
      {"a W_DAE wave's records are neither written nor read", 2026, &dae, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Bytes bytes = write(*c.written);
    FileVersionGuard version(c.version);
    TestWave target;
    target.setUsrParamBlock(&block);
    long consumed = 0;
    ASSERT_TRUE(read(target, bytes, &consumed));
    EXPECT_EQ(static_cast<std::size_t>(consumed), bytes.size() - c.leftOver);
  }
  EXPECT_EQ(write(dae).size() + kRecords, write(source).size());
}

TEST_F(WaveStream, EveryTruncationIsRefusedAndChangesNothing) {
  FileVersionGuard version(2026);
  vantor::ParamBlock block;  // outlives the waves that hold it
  TestWave source;
  fill(source);
  source.setUsrParamBlock(&block);
  vantor::lookupAniVarPool().findVariable(source.weightField())->addKey(0.0, 0.5);
  const Bytes bytes = write(source);

  TestWave target(Wave::TYPE_SPECTRUM);
  target.setNameId("Before");
  target.setWaveSurface(&surface);
  target.Integra(2.0, 0, surface.mesh.numVrtx);
  target.setUsrParamBlock(&block);
  target.refUsrPptys().addProperty(vantor::VT_DoubleProperty("height", 9.0));
  const Bytes before = snapshot(target);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    ASSERT_FALSE(read(target, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)))) << length;
    ASSERT_EQ(snapshot(target), before) << length;
  }
  EXPECT_TRUE(read(target, bytes));
}

// Damaged counts and ids, each at its own place in an otherwise good stream.
TEST_F(WaveStream, DamagedStreamsAreRefused) {
  FileVersionGuard version(2026);
  TestWave source;
  source.setNameId("W");
  source.setWaveSurface(&surface);
  source.refUsrPptys().addProperty(vantor::VT_StringProperty("note", VT_String("ab")));
  const Bytes good = write(source);
  // Layout after the 266-byte head: count(4) id(8) schema(4) nameLength(4) "note" valueLength(4) "ab".
  constexpr std::size_t kCount = 266, kClassId = 270, kNameLength = 282, kValueLength = 290;

  struct Case {
    const char* why;
    std::size_t offset;
    std::vector<unsigned char> patch;
  };
  const Case cases[] = {
      {"property count far beyond the limit", kCount, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"property count larger than the properties present", kCount, {2, 0, 0, 0}},
      {"a class id no metaclass knows", kClassId, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
      {"a string length of 2 GB", kValueLength, {0x00, 0x00, 0x00, 0x80}},
      {"a name length past the limit", kNameLength, {0x00, 0x00, 0x01, 0x00}},
      {"a name without a terminator", 6, std::vector<unsigned char>(256, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bad = good;
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<long>(c.offset));
    TestWave target;
    target.setNameId("Keep");
    target.setWaveSurface(&surface);
    const Bytes before = snapshot(target);
    EXPECT_FALSE(read(target, bad));
    EXPECT_EQ(snapshot(target), before);
  }

  // The id of a class that is not a property is refused as well.
  Bytes notProperty = good;
  const std::uint64_t waveId = Wave::staticMetaClass().id;
  std::memcpy(notProperty.data() + kClassId, &waveId, sizeof(waveId));
  TestWave target;
  target.setWaveSurface(&surface);
  EXPECT_FALSE(read(target, notProperty));
}

// Keys reach the waves' fields and from there their formulas: a key that is
// not finite, or out of time order, refuses the record.
TEST_F(WaveStream, AnimationKeysAreFiniteAndInTimeOrder) {
  FileVersionGuard version(2026);
  vantor::ParamBlock block;
  TestWave source;
  source.setWaveSurface(&surface);
  source.setUsrParamBlock(&block);
  vantor::lookupAniVarPool().findVariable(source.weightField())->addKey(0.0, 0.25);
  vantor::lookupAniVarPool().findVariable(source.weightField())->addKey(1.0, 0.5);
  const Bytes good = write(source);
  // The weight's record comes last: tag, id, count, then two keys of (time, value).
  const std::size_t secondKey = good.size() - 16;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* why;
    std::size_t offset;
    double value;
  };
  const Case cases[] = {
      {"two keys at one time", secondKey, 0.0},
      {"a key before the one it follows", secondKey, -1.0},
      {"a NaN time", secondKey, nan},
      {"an infinite time", secondKey, inf},
      {"a NaN value", secondKey + 8, nan},
      {"an infinite value", secondKey + 8, -inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, sizeof(double));
    TestWave target;
    target.setWaveSurface(&surface);
    target.setUsrParamBlock(&block);
    const Bytes before = snapshot(target);
    EXPECT_FALSE(read(target, bad));
    EXPECT_EQ(snapshot(target), before);
    EXPECT_TRUE(vantor::lookupAniVarPool().findVariable(target.weightField())->getKeys().empty());
  }
  TestWave target;
  target.setWaveSurface(&surface);
  target.setUsrParamBlock(&block);
  EXPECT_TRUE(read(target, good));
}

TEST_F(WaveStream, DamagedAnimationRecordIsRefused) {
  FileVersionGuard version(2026);
  vantor::ParamBlock block;
  TestWave source;
  source.setWaveSurface(&surface);
  source.setUsrParamBlock(&block);
  const Bytes good = write(source);
  const std::size_t activeRecord = good.size() - 2 * 12;  // two records without keys
  struct Case {
    const char* why;
    std::size_t offset;
    std::vector<unsigned char> patch;
  };
  const Case cases[] = {
      {"wrong tag", activeRecord, {'X', 'X', 'X', 'X'}},
      {"another parameter id", activeRecord + 4, {9, 0, 0, 0}},
      {"a key count past the limit", activeRecord + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"keys announced but absent", activeRecord + 8, {3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bytes bad = good;
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<long>(c.offset));
    TestWave target;
    target.setWaveSurface(&surface);
    target.setUsrParamBlock(&block);
    target.setWeight(0.3f);
    const Bytes before = snapshot(target);
    EXPECT_FALSE(read(target, bad));
    EXPECT_EQ(snapshot(target), before);
  }
}
