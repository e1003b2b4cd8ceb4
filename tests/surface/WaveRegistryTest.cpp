/*
 * Tests the wave registry held by WaveSurface. addWave places each wave into getAllWaves by the
 * unsigned byte order of its name, and into a per-type array in registration order. It refuses a
 * repeated name or numeric id, and it can pick a default name and id. Lookups go by name or by id,
 * and removeWave and deleteWave take a wave out of both lists. Each test builds a small hexagonal
 * mesh in SetUp, so registered waves get records sized to it, and TearDown calls sw_Destroy.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "swcore/host/DVTypeMngr.h"
#include "swcore/host/HostServices.h"
#include "swcore/surface/WaveSurface.h"
#include "waves/TestWave.h"

using swtest::TestWave;
using vantor::ArrayOfPtr;
using vantor::VT_ASSIGN_ID;
using vantor::VT_NO;
using vantor::VT_String;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { s.mesh.resetToHexaMesh(0.3, 0.3, 0.1); }
  void TearDown() override { s.sw_Destroy(); }

  // A wave of kind `kind` named `name`, registered; null when refused (and deleted).
  TestWave* add(const char* name, unsigned int kind = Wave::TYPE_SPECTRUM, const char* typeName = "Spectrum",
                unsigned int idIdx = 0) {
    auto* w = new TestWave(kind, typeName);
    w->setNameId(name);
    w->setIdIdx(idIdx);
    // addWave returns the registered name, and an empty result means refusal. A refused wave is
    // still the caller's, which is why it is deleted here.
    if (s.addWave(w).empty()) {
      delete w;
      return nullptr;
    }
    return w;
  }

  // VT_ASSIGN_ID lets the surface choose both name and id. The returned name is what DefaultNames
  // compares.
  std::string addDefault(unsigned int kind = Wave::TYPE_SPECTRUM, const char* typeName = "Spectrum") {
    auto* w = new TestWave(kind, typeName);
    return s.addWave(w, VT_ASSIGN_ID).str();
  }

  std::vector<std::string> names(const ArrayOfPtr<Wave, VT_NO>& list) {
    std::vector<std::string> out;
    for (const Wave* w : list) out.emplace_back(w->id());
    return out;
  }

  // Key for getWavesByType, a pair of group and kind. TypeIdsByMode shows group 1 with its kind
  // for an ordinary Gerstner wave, and group 3 with kind 0 for a W_DAE wave.
  static constexpr std::pair<int, unsigned int> kSpectrum{1, Wave::TYPE_SPECTRUM};
  WaveSurface s;
};

}  // namespace

TEST_F(Registry, SortedByNameTypeArraysByRegistration) {
  ASSERT_NE(add("Spectrum02"), nullptr);
  ASSERT_NE(add("Gerstner01", Wave::TYPE_GERSTNER, "Gerstner"), nullptr);
  ASSERT_NE(add("Spectrum01"), nullptr);
  EXPECT_EQ(names(s.getAllWaves()), (std::vector<std::string>{"Gerstner01", "Spectrum01", "Spectrum02"}));
  // The per-type array keeps registration order: Spectrum02 comes first, unlike in the name-sorted
  // list.
  EXPECT_EQ(names(s.getWavesByType(kSpectrum)), (std::vector<std::string>{"Spectrum02", "Spectrum01"}));
  // Registration binds the wave and sizes its records.
  EXPECT_EQ(s.getWave(VT_String("Spectrum01"))->getWaveSurface(), &s);
  EXPECT_EQ(s.getWave(VT_String("Spectrum01"))->getCurDeform().size(), static_cast<std::uint32_t>(s.mesh.numVrtx));
}

TEST_F(Registry, ByteOrderIsUnsignedAndBinarySearchAgreesWithScan) {
  // 0xC3 sorts after 'z' as an unsigned byte; a prefix sorts first.
  ASSERT_NE(add("z"), nullptr);
  ASSERT_NE(add("\xC3\xA9t\xC3\xA9"), nullptr);
  ASSERT_NE(add("za"), nullptr);
  EXPECT_EQ(names(s.getAllWaves()), (std::vector<std::string>{"z", "za", "\xC3\xA9t\xC3\xA9"}));
  s.deleteAllWaves();

  // Past 64 waves insertion switches to binary search; the order stays sorted.
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    char name[16];
    // 7919 mod 1000 is 919, which shares no factor with 1000. So i·919 mod 1000 differs for each i
    // below 1000, and all 150 names are distinct.
    std::snprintf(name, sizeof(name), "w%d", (i * 7919) % 1000);
    ASSERT_NE(add(name), nullptr) << name;
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(s.getAllWaves()), expected);
}

TEST_F(Registry, DuplicatesAreRefusedAndChangeNothing) {
  TestWave* first = add("Spectrum01", Wave::TYPE_SPECTRUM, "Spectrum", 7);
  ASSERT_NE(first, nullptr);
  // The name alone is enough to refuse. The next line shows that a new name with the taken id 7 is
  // refused too.
  EXPECT_EQ(add("Spectrum01"), nullptr);                                   // same name
  EXPECT_EQ(add("Other", Wave::TYPE_SPECTRUM, "Spectrum", 7), nullptr);   // same numeric id
  EXPECT_EQ(s.getAllWaves().size(), 1u);
  EXPECT_EQ(s.getWavesByType(kSpectrum).size(), 1u);

  // A refused wave is not bound, and keeps the id given to it in step 2.
  auto* refused = new TestWave();
  refused->setNameId("Spectrum01");
  EXPECT_TRUE(s.addWave(refused).empty());
  EXPECT_EQ(refused->getWaveSurface(), nullptr);
  delete refused;

  // Without an id the next free one is taken: greatest + 1.
  TestWave* next = add("Next");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getIdIdx(), 8u);
}

TEST_F(Registry, LargeNumericIdsCompareAsIntegers) {
  // 16 777 217 and 16 777 216 are the same float: as integers they differ.
  ASSERT_NE(add("A", Wave::TYPE_SPECTRUM, "Spectrum", 16777216u), nullptr);
  EXPECT_NE(add("B", Wave::TYPE_SPECTRUM, "Spectrum", 16777217u), nullptr);
  // B was accepted with 16777217, so C is refused on that id. The lookup below must then return B,
  // not A.
  EXPECT_EQ(add("C", Wave::TYPE_SPECTRUM, "Spectrum", 16777217u), nullptr);
  EXPECT_EQ(s.getWave(16777217u)->getNameId(), VT_String("B"));
}

TEST_F(Registry, DefaultNames) {
  struct Case {
    const char* why;
    std::vector<const char*> present;
    const char* next;
  };
  // A default name is the type name plus generateStrNumb of a suffix plus one. Spectrum99 counts
  // as greatest because '9' sorts after '1' in Spectrum100. Names without a purely numeric suffix
  // after the type name, or with another prefix, are skipped.
  const Case cases[] = {
      {"first of its kind", {}, "Spectrum01"},
      {"after 01 and 07", {"Spectrum01", "Spectrum07"}, "Spectrum08"},
      {"byte order makes 99 the greatest", {"Spectrum99", "Spectrum100"}, "Spectrum100"},
      {"names that are not default names are ignored", {"Spectrum", "Spectrumx3", "Foam12"}, "Spectrum01"},
      {"two digits at least, then as many as needed", {"Spectrum09"}, "Spectrum10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* name : c.present) ASSERT_NE(add(name), nullptr) << name;
    EXPECT_EQ(addDefault(), c.next);
    // Each case starts from an empty registry.
    s.deleteAllWaves();
  }
}

TEST_F(Registry, DefaultNameTakesNextIdAndKindsCountApart) {
  add("Spectrum01", Wave::TYPE_SPECTRUM, "Spectrum", 4);
  // Default names count each kind apart, so Gerstner01 exists beside Spectrum01. The id continues
  // from the greatest of all kinds: 4 + 1 = 5.
  EXPECT_EQ(addDefault(Wave::TYPE_GERSTNER, "Gerstner"), "Gerstner01");
  EXPECT_EQ(s.getWave(VT_String("Gerstner01"))->getIdIdx(), 5u);
  EXPECT_EQ(addDefault(), "Spectrum02");
}

TEST(GenerateStrNumb, AtLeastTwoDigits) {
  struct Case {
    unsigned int n;
    const char* text;
  };
  // Padding is to two digits only: 0 gives "00", and 123 keeps its three digits.
  for (const Case& c : {Case{1, "01"}, Case{9, "09"}, Case{10, "10"}, Case{123, "123"}, Case{0, "00"}})
    EXPECT_EQ(WaveSurface::generateStrNumb(c.n).str(), c.text);
}

TEST_F(Registry, LookupAndRemoval) {
  TestWave* a = add("A", Wave::TYPE_SPECTRUM, "Spectrum", 3);
  TestWave* b = add("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The empty name finds nothing even while waves are registered.
  EXPECT_EQ(s.getWave(VT_String("")), nullptr);
  EXPECT_EQ(s.getWave(VT_String("A")), a);
  EXPECT_EQ(s.getWave(3u), a);
  EXPECT_EQ(s.getWave(99u), nullptr);
  // A missing name returns null and leaves both waves in place.
  EXPECT_EQ(s.removeWave(VT_String("missing")), nullptr);
  EXPECT_EQ(s.getAllWaves().size(), 2u);

  // removeWave unlinks the wave from both lists and returns it, and the caller then owns it, hence
  // the delete below.
  EXPECT_EQ(s.removeWave(VT_String("A")), a);
  EXPECT_EQ(a->getWaveSurface(), &s);  // removed, still bound
  EXPECT_EQ(names(s.getAllWaves()), std::vector<std::string>{"B"});
  EXPECT_EQ(names(s.getWavesByType(kSpectrum)), std::vector<std::string>{"B"});
  delete a;

  // deleteWave removes B by name, and the test does not free B itself.
  s.deleteWave(VT_String("B"));
  EXPECT_TRUE(s.getAllWaves().empty());
  EXPECT_TRUE(s.getWavesByType(kSpectrum).empty());
}

TEST_F(Registry, EmptyNameIsNeverFound) {
  // Registered under the empty name (the result, its name, is empty too).
  auto* unnamed = new TestWave();
  s.addWave(unnamed);
  ASSERT_EQ(s.getAllWaves().size(), 1u);
  EXPECT_EQ(s.getWave(VT_String("")), nullptr);
}

TEST_F(Registry, TypeIdsByMode) {
  auto* dae = new TestWave(Wave::TYPE_SPRINGS, "Springs", Wave::W_DAE);
  auto* gerstner = new TestWave(Wave::TYPE_GERSTNER, "Gerstner");
  // Neither wave is registered, so the test deletes both itself.
  EXPECT_EQ(s.getWaveTypeId(dae), (std::pair<int, unsigned int>{3, 0}));
  EXPECT_EQ(s.getWaveTypeId(gerstner), (std::pair<int, unsigned int>{1, Wave::TYPE_GERSTNER}));
  const vantor::DVTypeIdName names = vantor::lookupTypeMngr().getTypeIdName(*gerstner);
  // Index 2 of the type manager's name table holds the type name given to the constructor.
  EXPECT_EQ(names.names[2], VT_String("Gerstner"));
  delete dae;
  delete gerstner;
}
