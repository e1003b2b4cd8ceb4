// A wave kind written the way every kind is: a table of its bound fields and
// one routine for its own stream fields. The base does the binding, the
// unbinding, the animation records, the envelope and the all-or-nothing
// commit; these tests hold it to that for a kind it has never seen.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "StreamTestUtil.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveKindStream.h"

using swtest::FileVersionGuard;
using swtest::ScratchFile;
using vantor::AniVarPool;
using vantor::FileStreamEndian;
using vantor::FileStreamRaw;
using vantor::Wave;

namespace {

using Bytes = std::vector<unsigned char>;

// Two animatable fields, a count that a reader checks, a field that only
// newer files hold and a field stored after the animation records.
class DeclaredWave : public Wave {
 public:
  static constexpr int kParamHeight = 9001;
  static constexpr int kParamPeriod = 9002;
  // Version threshold for the period: streamFields stops before it when io.version() is below
  // 2025, so a record read as 2024 carries height, count and tail but no period, and the period
  // keeps whatever value it had.
  static constexpr std::int32_t kVersionPeriod = 2025;

  // Built in W_WAVE mode and given TYPE_GERSTNER as its type.
  DeclaredWave() : Wave(W_WAVE) { SetType(TYPE_GERSTNER); }

  // The motion hooks do nothing because these tests only bind and stream the kind.
  void updateWave() override {}
  void preIntegra(const double&) override {}
  void Integra(double, int, int) override {}
  void CalculateAccels(int, int) override {}
  const vantor::VT_String& getTypeName() const override {
    static const vantor::VT_String name("Declared");
    return name;
  }
  // The base binds each (param id, field address) pair when a param block is set; the first test
  // expects a float variable for height and a double one for period.
  vantor::BoundFields boundFields() const override { return {{kParamHeight, &height}, {kParamPeriod, &period}}; }
  // The raw and endian entry points both pass through the base's readKind and writeKind, so the
  // one streamFields template serves both stream types.
  bool readFrom(FileStreamRaw& stream) override { return readKind(*this, stream); }
  bool writeTo(FileStreamRaw& stream) const override { return writeKind(*this, stream); }
  bool readFromEndian(FileStreamEndian& stream) { return readKind(*this, stream); }
  bool writeToEndian(FileStreamEndian& stream) const { return writeKind(*this, stream); }

  // The defaults are what unchanged() expects after a failed read: height 1.5, count 3 and tail
  // 11.
  float height = 1.5f;
  double period = 8.0;
  std::int32_t count = 3;
  std::int32_t tail = 11;

 private:
  // The base's readKind and writeKind templates reach the private staging members through this
  // friendship.
  friend class Wave;
  // Staging copy of every streamed field: reading fills it, and the members change only through
  // commitFields, so a read that fails part way leaves the wave as it was.
  struct StreamFields {
    float height;
    double period;
    std::int32_t count;
    std::int32_t tail;
  };
  // The older-file test expects the period to stay 8.0 when it is not streamed, even though
  // commitFields copies f.period every time, so the staged copy must start from these current
  // values.
  StreamFields currentFields() const { return {height, period, count, tail}; }
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const {
    // Height and count go out in one call, so the count sits straight after the 4-byte float; the
    // bad-count test patches it at envelopeSize + sizeof(float).
    if (!io(f.height, f.count)) return false;
    // The range check runs only on reading, and 0 and 100 are both accepted; a count of 101 goes
    // to io.refuse() and the whole read returns false with nothing committed.
    if (io.reading() && (f.count < 0 || f.count > 100)) return io.refuse();
    if (io.version() < kVersionPeriod) return true;
    return io(f.period);
  }
  template <typename Io>
  bool streamTail(Io& io, StreamFields& f) const {
    return io(f.tail);
  }
  // Copies all four staged values; the truncation test requires that none of them reach the
  // members when any step of the read fails.
  void commitFields(StreamFields&& f) {
    height = f.height;
    period = f.period;
    count = f.count;
    tail = f.tail;
  }
};

class WaveKindDeclaration : public ::testing::Test {
 protected:
  void SetUp() override { surface.mesh.resetToHexaMesh(0.3, 0.2, 0.1); }

  // Every wave is named "Declared01" and attached to the fixture's surface; only waves bound to
  // the block get pool variables, and so animation records.
  std::unique_ptr<DeclaredWave> make(bool bind) {
    auto w = std::make_unique<DeclaredWave>();
    w->setNameId("Declared01");
    w->setWaveSurface(&surface);
    if (bind) w->setUsrParamBlock(&block);
    return w;
  }

  // EXPECT rather than ASSERT, so a failed write is reported but its bytes are still returned to
  // the caller.
  template <typename Stream>
  static Bytes write(const DeclaredWave& w) {
    ScratchFile file;
    Stream stream(file.get());
    if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
      EXPECT_TRUE(w.writeTo(stream));
    } else {
      EXPECT_TRUE(w.writeToEndian(stream));
    }
    return file.bytes();
  }

  // Returns the read result instead of asserting it, so the tests can expect failure.
  template <typename Stream>
  static bool read(DeclaredWave& w, const Bytes& bytes) {
    ScratchFile file(bytes);
    Stream stream(file.get());
    if constexpr (std::is_same_v<Stream, FileStreamRaw>) {
      return w.readFrom(stream);
    } else {
      return w.readFromEndian(stream);
    }
  }

  // A copy of the keys of the variable bound at that address, or an empty list when the field is
  // unbound.
  static std::vector<vantor::AniKey> keysOf(const void* field) {
    const vantor::ANIFloatBase* var = vantor::lookupAniVarPool().findVariable(field);
    if (var == nullptr) return {};
    return {var->getKeys().begin(), var->getKeys().end()};
  }

  vantor::WaveSurface surface;
  vantor::ParamBlock block;
};

TEST_F(WaveKindDeclaration, TheTableIsBoundAfterActiveAndWeightAndUnboundWithTheWave) {
  AniVarPool& pool = vantor::lookupAniVarPool();
  const std::size_t before = pool.size();
  auto w = make(true);
  // Four new variables: the two table fields plus active and weight, which the base binds first.
  ASSERT_EQ(pool.size(), before + 4);
  const vantor::ANIFloatBase* heightVar = pool.findVariable(&w->height);
  const vantor::ANIFloatBase* periodVar = pool.findVariable(&w->period);
  ASSERT_NE(heightVar, nullptr);
  ASSERT_NE(periodVar, nullptr);
  EXPECT_EQ(heightVar->getParamId(), DeclaredWave::kParamHeight);
  EXPECT_EQ(heightVar->getValueKind(), vantor::ANIFloatBase::ValueKind::Float);
  EXPECT_EQ(periodVar->getParamId(), DeclaredWave::kParamPeriod);
  EXPECT_EQ(periodVar->getValueKind(), vantor::ANIFloatBase::ValueKind::Double);
  EXPECT_EQ(heightVar->getOwner(), w.get());
  // Destroying the wave has to remove all four variables.
  w.reset();
  EXPECT_EQ(pool.size(), before);
}

TEST_F(WaveKindDeclaration, FieldsTailAndAnimationRecordsRoundTripThroughBothStreams) {
  const auto roundTrip = [&]<typename Stream>() {
    auto saved = make(true);
    saved->height = 2.25f;
    saved->period = 12.5;
    saved->count = 42;
    saved->tail = -7;
    // One key on the period, so the animation records written are not empty.
    vantor::lookupAniVarPool().findVariable(&saved->period)->addKey(1.0, 4.0);
    const Bytes bytes = write<Stream>(*saved);

    // Read as 2026, which is past kVersionPeriod, so the period is part of the record.
    FileVersionGuard guard(2026);
    auto loaded = make(true);
    ASSERT_TRUE(read<Stream>(*loaded, bytes));
    EXPECT_EQ(loaded->height, 2.25f);
    EXPECT_EQ(loaded->period, 12.5);
    EXPECT_EQ(loaded->count, 42);
    EXPECT_EQ(loaded->tail, -7);
    EXPECT_EQ(keysOf(&loaded->period), keysOf(&saved->period));
    // Needed because both sides being empty would also make the comparison above pass.
    EXPECT_EQ(keysOf(&loaded->period).size(), 1u);
  };
  roundTrip.template operator()<FileStreamRaw>();
  roundTrip.template operator()<FileStreamEndian>();
}

TEST_F(WaveKindDeclaration, OlderFilesLackTheNewerFieldAndTheAnimationRecords) {
  auto saved = make(false);
  saved->period = 30.0;
  Bytes bytes = write<FileStreamRaw>(*saved);
  // The envelopes of 2024 and 2025 are alike, and the wave is bound to
  // nothing, so the record reads the same but for the period: a 2024 reader
  // does not read it (and takes its first four bytes as the tail).
  {
    FileVersionGuard guard(2025);
    auto loaded = make(false);
    ASSERT_TRUE(read<FileStreamRaw>(*loaded, bytes));
    EXPECT_EQ(loaded->period, 30.0);
  }
  {
    FileVersionGuard guard(2024);
    auto loaded = make(false);
    ASSERT_TRUE(read<FileStreamRaw>(*loaded, bytes));
    EXPECT_EQ(loaded->period, 8.0) << "the default stays";
  }
}

TEST_F(WaveKindDeclaration, EveryTruncationAndABadCountChangeNothing) {
  auto saved = make(true);
  saved->height = 2.25f;
  saved->count = 42;
  vantor::lookupAniVarPool().findVariable(&saved->height)->addKey(0.5, 1.0);
  const Bytes good = write<FileStreamRaw>(*saved);

  FileVersionGuard guard(2026);
  auto target = make(true);
  // A key that differs from the saved one, so a load that leaks through would show up as a changed
  // key time.
  vantor::lookupAniVarPool().findVariable(&target->height)->addKey(3.0, 9.0);
  const auto unchanged = [&] {
    EXPECT_EQ(target->height, 1.5f);
    EXPECT_EQ(target->count, 3);
    EXPECT_EQ(target->tail, 11);
    EXPECT_STREQ(target->id(), "Declared01");
    ASSERT_EQ(keysOf(&target->height).size(), 1u);
    EXPECT_EQ(keysOf(&target->height)[0].time, 3.0);
  };
  // Every seventh prefix, from empty upward, must be refused; the next check adds the prefix one
  // byte short, which this stride can miss.
  for (std::size_t size = 0; size < good.size(); size += 7) {
    ASSERT_FALSE(read<FileStreamRaw>(*target, Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)))) << size;
    unchanged();
  }
  ASSERT_FALSE(read<FileStreamRaw>(*target, Bytes(good.begin(), good.end() - 1)));
  unchanged();

  // A count past what the kind accepts: found by the kind's own routine,
  // refused by the base with nothing committed.
  const std::size_t envelopeSize = [&] {
    ScratchFile file;
    FileStreamRaw stream(file.get());
    saved->Wave::writeToT(stream);
    return file.bytes().size();
  }();
  Bytes badCount = good;
  // One past the largest count the kind accepts.
  const std::int32_t tooMany = 101;
  std::memcpy(badCount.data() + envelopeSize + sizeof(float), &tooMany, sizeof(tooMany));
  EXPECT_FALSE(read<FileStreamRaw>(*target, badCount));
  unchanged();
}

}  // namespace
