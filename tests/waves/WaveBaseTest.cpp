/*
 * Exercises the shared wave base through TestWave and a local Probe. It covers the base defaults,
 * the current and initial deformation arrays sized from the bound surface, the lazily allocated
 * initial records, parameter forwarding to a delegate, the weight and active bindings in the
 * process-wide AniVarPool, the name and selection buffers, and dumpInfo. It also checks PptysSet
 * ordering and merging, the meta class table and WaveFactory's answers for unknown kinds. Most
 * wave tests bind a hexagonal mesh and step with Integra so that the records are non-zero before
 * acting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestWave.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/UserProperties.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/WaveFactory.h"

using swtest::TestWave;
using vantor::AniVarPool;
using vantor::ANIFloatBase;
using vantor::ParamBlock;
using vantor::ParameterIntf;
using vantor::PptysSet;
using vantor::VT_String;
using vantor::Wave;
using vantor::WaveSurface;

namespace {

// A parameter delegate that records what reaches it and answers with
// recognisable values.
class RecordingDelegate : public ParameterIntf {
 public:
  // The comma operator logs first and then returns the answer. Only "amplitude" is reported as
  // present.
  bool hasParam(const std::string& n) override { return log("has " + n), n == "amplitude"; }
  // It answers 2.5 for any name, so the test can tell that the value came from the delegate.
  vantor::ItemVariant getParameter(const std::string& n) override { return log("get " + n), 2.5; }
  void setParameter(const std::string& n, double v) override { log("set double " + n + " " + std::to_string(v)); }
  void setParameter(const std::string& n, float) override { log("set float " + n); }
  void setParameter(const std::string& n, bool) override { log("set bool " + n); }
  void setParameter(const std::string& n, int) override { log("set int " + n); }
  // 7 differs from the -1 that a wave without a delegate gives.
  int getParamType(const std::string& n) override { return log("type " + n), 7; }
  bool isParamAnimated(const std::string& n) override { return log("animated " + n), true; }
  // This does not log, so it leaves no entry in the expected call string.
  void getAllParamNames(vantor::Array<VT_String>& out) override { out.append("amplitude"); }

  // Every entry ends in ';' so the whole log compares as one string.
  void log(const std::string& s) { calls += s + ";"; }
  std::string calls;
};

// A host parameter block that is also a parameter object: the wave owns it.
class OwnedBlock : public ParamBlock, public ParameterIntf {
 public:
  // The flag lets the test see the deletion after the wave, which owns the block, has been
  // destroyed.
  explicit OwnedBlock(bool* deleted) : deletedFlag(deleted) {}
  ~OwnedBlock() override { *deletedFlag = true; }
  // Records the arguments and returns true, which callbackFunction hands back.
  bool onCallback(int code, void* data, void* extra) override {
    lastCode = code;
    lastData = data;
    lastExtra = extra;
    return true;
  }
  bool* deletedFlag;
  int lastCode = 0;
  void* lastData = nullptr;
  // It starts non-null so the test can show that the callback passed null.
  void* lastExtra = reinterpret_cast<void*>(1);
};

}  // namespace

TEST(WaveBase, NewWaveDefaults) {
  TestWave w(Wave::TYPE_GERSTNER);
  Wave& base = w;
  // The constructor of the base sets these; the test kind only sets its type.
  struct Probe : Wave {
    // Probe never calls SetType, so what it reports comes from the base constructor alone.
    Probe() : Wave(W_WAVE) {}
    void updateWave() override {}
    void preIntegra(const double&) override {}
    void Integra(double, int, int) override {}
    void CalculateAccels(int, int) override {}
    const VT_String& getTypeName() const override { return name; }
    VT_String name = "Probe";
  } probe;
  // The type starts with all bits set, while TestWave overrides it through SetType.
  EXPECT_EQ(probe.getType(), 0xFFFFFFFFu);
  EXPECT_EQ(probe.getWeight(), 1.0f);
  EXPECT_TRUE(probe.isActive());
  EXPECT_EQ(probe.getIdIdx(), 0u);
  EXPECT_EQ(probe.getDepth_Pert_Spring(), 1.0);
  EXPECT_EQ(probe.getMode(), Wave::W_WAVE);
  EXPECT_EQ(probe.getTypeFlag().value(), 0u);
  EXPECT_TRUE(probe.getCurDeform().empty());
  EXPECT_TRUE(probe.getInitDeform().empty());
  EXPECT_EQ(probe.getWaveSurface(), nullptr);
  EXPECT_EQ(probe.getIntegrationTime(), std::numeric_limits<float>::max());
  EXPECT_EQ(probe.getParamIntfType(), -1);
  // The owner is the wave object itself, read here through a Wave reference to the TestWave.
  EXPECT_EQ(base.getOwner(), static_cast<void*>(&w));
  EXPECT_NE(probe.getAniVars(), nullptr);
  EXPECT_STREQ(probe.getClassName(), "Wave");
  // isKindOf follows the class chain: a Wave is a WaveBase and a VT_Class, but not a VT_Property.
  EXPECT_TRUE(probe.isKindOf("WaveBase"));
  EXPECT_TRUE(probe.isKindOf("VT_Class"));
  EXPECT_FALSE(probe.isKindOf("VT_Property"));
}

TEST(WaveBase, RecordsFollowTheSurface) {
  WaveSurface empty;
  TestWave w;
  w.setWaveSurface(&empty);  // a surface of 0 vertices: two empty arrays
  EXPECT_EQ(w.getWaveSurface(), &empty);
  EXPECT_TRUE(w.getCurDeform().empty());
  EXPECT_TRUE(w.getInitDeform().empty());

  WaveSurface s;
  s.mesh.resetToHexaMesh(0.4, 0.4, 0.1);
  // Binding resizes both arrays to the mesh's numVrtx.
  w.setWaveSurface(&s);
  const auto n = static_cast<std::uint32_t>(s.mesh.numVrtx);
  ASSERT_EQ(w.getCurDeform().size(), n);
  ASSERT_EQ(w.getInitDeform().size(), n);

  // The step at t = 0.3 makes the records non-zero, and makeInitialState then captures them as the
  // initial state.
  w.Integra(0.3, 0, s.mesh.numVrtx);
  w.makeInitialState();
  const auto saved = w.getCurDeform()[2].displacement;
  w.Integra(0.9, 0, s.mesh.numVrtx);
  // The scratch is set after the second step, so reset(false) has to clear it as well.
  w.refCurDeform()[2].scratch = 5.0;
  EXPECT_NE(w.getCurDeform()[2].displacement, saved);

  // reset(true) restores the captured records, and reset(false) zeroes every record including the
  // scratch.
  w.reset(true, 0.0);
  EXPECT_EQ(w.getCurDeform()[2].displacement, saved);
  w.reset(false, 0.0);
  for (const auto& d : w.getCurDeform()) {
    EXPECT_TRUE(d.isZero());
    EXPECT_EQ(d.scratch, 0.0);
  }
}

// The initial records (64 bytes a vertex) are allocated only once something
// captures or asks for an initial state; until then they answer as zero
// records of the mesh's size, and nothing a wave does shows the difference.
TEST(WaveBase, InitialRecordsAreHeldOnlyOnceAskedFor) {
  WaveSurface s;
  s.mesh.resetToHexaMesh(0.4, 0.4, 0.1);
  const auto n = static_cast<std::uint32_t>(s.mesh.numVrtx);
  struct Case {
    const char* why;
    void (*act)(TestWave&);
    bool held;
  };
  // Only capturing, or asking for the initial records in mutable or const form, allocates them.
  // Resets and reading the current records do not.
  const Case cases[] = {
      {"bound and stepped", [](TestWave&) {}, false},
      {"reset keeping the initial state", [](TestWave& w) { w.reset(true, 0.0); }, false},
      {"reset to zero", [](TestWave& w) { w.reset(false, 0.0); }, false},
      {"current records read", [](TestWave& w) { (void)w.getCurDeform(); }, false},
      {"initial state captured", [](TestWave& w) { w.makeInitialState(); }, true},
      {"host asks for the mutable records", [](TestWave& w) { (void)w.refInitDeform(); }, true},
      {"host reads the records", [](TestWave& w) { (void)w.getInitDeform(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestWave w;
    w.setWaveSurface(&s);
    // The step comes first so a capture would hold non-zero values.
    w.Integra(0.3, 0, s.mesh.numVrtx);
    c.act(w);
    EXPECT_EQ(w.holdsInitDeform(), c.held);
    // Asked for now, they are there either way: one per vertex, zero unless captured.
    const auto& init = w.getInitDeform();
    ASSERT_EQ(init.size(), n);
    EXPECT_TRUE(w.holdsInitDeform());
    EXPECT_EQ(init[3].isZero(), std::string(c.why) != "initial state captured");
  }

  // Restoring an initial state that was never captured gives the bits of a
  // restored zero record: every value, the scratch value too, +0.
  TestWave lazy, held;
  for (TestWave* w : {&lazy, &held}) {
    w->setWaveSurface(&s);
    w->Integra(0.3, 0, s.mesh.numVrtx);
    w->refCurDeform()[2].scratch = 5.0;
  }
  (void)held.refInitDeform();
  lazy.reset(true, 0.0);
  held.reset(true, 0.0);
  ASSERT_FALSE(lazy.holdsInitDeform());
  // Seven doubles from the displacement on cover the displacement, the velocity and the scratch,
  // which the restore also overwrites from 5.0.
  for (std::uint32_t i = 0; i < n; ++i)
    EXPECT_EQ(std::memcmp(&lazy.getCurDeform()[i].displacement, &held.getCurDeform()[i].displacement, 7 * sizeof(double)), 0)
        << "vertex " << i;

  // Once held they stay held, resized with the mesh, so a host's reference
  // to the array keeps answering.
  const auto& kept = held.getInitDeform();
  // The mesh is widened, and resetWaveSurface reads the bound surface's new vertex count.
  s.mesh.resetToHexaMesh(0.8, 0.4, 0.1);
  held.resetWaveSurface();
  lazy.resetWaveSurface();
  EXPECT_TRUE(held.holdsInitDeform());
  // kept still refers to held's array, whose size has followed the mesh.
  EXPECT_EQ(kept.size(), static_cast<std::uint32_t>(s.mesh.numVrtx));
  EXPECT_FALSE(lazy.holdsInitDeform());
  // lazy answers with the new size even though it had never allocated before this call.
  EXPECT_EQ(lazy.getInitDeform().size(), static_cast<std::uint32_t>(s.mesh.numVrtx));
}

TEST(WaveBase, ParameterCallsGoToTheDelegate) {
  TestWave w;
  // Without a delegate: no parameters, nothing followed.
  EXPECT_FALSE(w.hasParam("amplitude"));
  // Without a delegate the type is -1 and setParameter is ignored.
  EXPECT_EQ(w.getParamType("amplitude"), -1);
  w.setParameter("amplitude", 1.0);

  RecordingDelegate d;
  // From here every call is forwarded with its name. The expected log gives their order and shows
  // the double formatted by std::to_string as 0.500000.
  w.setParamDelegate(&d);
  EXPECT_TRUE(w.hasParam("amplitude"));
  EXPECT_EQ(std::get<double>(w.getParameter("speed")), 2.5);
  w.setParameter("speed", 0.5);
  // The float, bool and int literals pick the matching overloads, and each one logs differently.
  w.setParameter("speed", 0.5f);
  w.setParameter("on", true);
  w.setParameter("count", 3);
  EXPECT_EQ(w.getParamType("speed"), 7);
  EXPECT_TRUE(w.isParamAnimated("speed"));
  vantor::Array<VT_String> names;
  // This reaches the delegate, which appends one name but logs nothing.
  w.getAllParamNames(names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(d.calls,
            "has amplitude;get speed;set double speed 0.500000;set float speed;set bool on;set int count;"
            "type speed;animated speed;");
}

TEST(WaveBase, BindingsOfActiveAndWeight) {
  // The pool is shared by the whole process, so sizes are counted relative to the size before the
  // test.
  AniVarPool& pool = vantor::lookupAniVarPool();
  bool blockDeleted = false;
  auto* block = new OwnedBlock(&blockDeleted);
  const std::size_t before = pool.size();
  {
    TestWave w;
    // Setting the block adds two pool entries, one for weight and one for active, and hands the
    // block to the wave to own.
    w.setUsrParamBlock(block);
    EXPECT_EQ(w.getUsrParamBlock(), block);
    ASSERT_EQ(pool.size(), before + 2);
    // The pool finds a variable by the address of the bound field.
    ANIFloatBase* weight = pool.findVariable(w.weightField());
    ANIFloatBase* active = pool.findVariable(w.activeField());
    ASSERT_NE(weight, nullptr);
    ASSERT_NE(active, nullptr);
    // active is parameter 0 and weight is parameter 1. Both belong to the wave and are tied to the
    // block.
    EXPECT_EQ(active->getParamId(), 0);
    EXPECT_EQ(weight->getParamId(), 1);
    EXPECT_EQ(weight->getOwner(), &w);
    EXPECT_EQ(weight->getBlock(), block);

    // The pool's animation writes straight into the fields.
    weight->addKey(0.0, 0.0);
    weight->addKey(2.0, 1.0);
    active->addKey(0.0, 1.0);
    active->addKey(1.0, 0.0);
    // At t = 1.5, weight keys (0, 0) and (2, 1) give 0.75. Active's last key, 0 at t = 1, still
    // applies and reads as false.
    pool.applyAt(1.5, &w);
    EXPECT_EQ(w.getWeight(), 0.75f);
    EXPECT_FALSE(w.isActive());

    // The host's callback reaches the owned block with a null third argument.
    int payload = 0;
    // The static callback takes the wave as a VT_Class and forwards the code and data to the
    // wave's block, returning the block's answer.
    EXPECT_TRUE(Wave::callbackFunction(42, &payload, static_cast<vantor::VT_Class*>(&w)));
    EXPECT_EQ(block->lastCode, 42);
    EXPECT_EQ(block->lastData, &payload);
    EXPECT_EQ(block->lastExtra, nullptr);
  }
  // The destructor unbinds both fields and deletes the owned block.
  EXPECT_EQ(pool.size(), before);
  EXPECT_TRUE(blockDeleted);

  TestWave noBlock;
  // A wave without a block answers false.
  EXPECT_FALSE(Wave::callbackFunction(1, nullptr, static_cast<vantor::VT_Class*>(&noBlock)));
}

TEST(WaveBase, NameIdStaysTerminated) {
  TestWave w;
  w.setNameId("Spectrum01");
  EXPECT_EQ(w.getNameId(), VT_String("Spectrum01"));
  // "Spectrum01" filled bytes 0 to 10 including its terminator. After "Ab", the 11 bytes compared
  // must be 'A', 'b' and nine zeros.
  w.setNameId("Ab");
  // The rest of the buffer does not keep the old name's bytes.
  EXPECT_EQ(std::memcmp(w.id(), "Ab\0\0\0\0\0\0\0\0\0", 11), 0);
  const std::string longName(400, 'x');
  w.setNameId(VT_String(longName));
  // A 400-character name is cut to 255 characters and still terminated.
  EXPECT_EQ(std::strlen(w.id()), 255u);
}

TEST(WaveBase, SelectionBufferKeepsItsContents) {
  TestWave w;
  unsigned int* b = w.ReallocSelBuffer(3);
  ASSERT_NE(b, nullptr);
  b[0] = 1;
  b[1] = 2;
  b[2] = 3;
  w.refSelCount() = 9;
  // Growing the buffer from 3 to 1000 entries keeps the old values, 1 + 2 + 3 = 6.
  b = w.ReallocSelBuffer(1000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0] + b[1] + b[2], 6u);
  EXPECT_EQ(w.getSelCount(), 9u);  // not changed by reallocation
  // Asking for size 0 gives null.
  EXPECT_EQ(w.ReallocSelBuffer(0), nullptr);
}

TEST(WaveBase, DumpInfoListsDisplacements) {
  WaveSurface s;
  s.mesh.resetToHexaMesh(0.3, 0.3, 0.1);
  TestWave w;
  w.setNameId("W");
  w.setWaveSurface(&s);
  // dumpInfo prints the header and then one line of three space-separated values per vertex.
  // Vertex 0 stays "0 0 0" and vertex 1 prints the displacement set here.
  w.refCurDeform()[1].displacement = {0.5, -1, 2};
  std::ostringstream os;
  w.dumpInfo(os);
  std::istringstream lines(os.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Wave -> W");
  std::getline(lines, line);
  EXPECT_EQ(line, "0 0 0");
  std::getline(lines, line);
  EXPECT_EQ(line, "0.5 -1 2");
}

TEST(PptysSet, AddSetMergeAndCopy) {
  PptysSet set;
  EXPECT_TRUE(set.addProperty(vantor::VT_DoubleProperty("b", 1.5)));
  EXPECT_TRUE(set.addProperty(vantor::VT_StringProperty("a", VT_String("text"))));
  // An existing name is refused, so "b" keeps 1.5.
  EXPECT_FALSE(set.addProperty(vantor::VT_DoubleProperty("b", 9.0)));  // present: refused
  EXPECT_EQ(set.size(), 2u);
  // getNames is sorted by name, so "a" comes first even though it was added second.
  EXPECT_EQ(set.getNames()[0], VT_String("a"));  // name order

  // setProperty replaces only a property with the same name and type. mergeProperty adds absent
  // names and leaves a differently typed one as it is.
  EXPECT_TRUE(set.setProperty(vantor::VT_DoubleProperty("b", 2.5)));
  EXPECT_FALSE(set.setProperty(vantor::VT_IntProperty("b", 3)));  // another type
  EXPECT_FALSE(set.setProperty(vantor::VT_IntProperty("c", 3)));  // absent
  set.mergeProperty(vantor::VT_IntProperty("b", 7));               // another type: kept
  set.mergeProperty(vantor::VT_IntProperty("c", 7));               // absent: added
  EXPECT_EQ(static_cast<vantor::VT_DoubleProperty*>(set.getProperty("b"))->getValue(), 2.5);
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(set.getProperty("c"))->getValue(), 7);

  // The copy holds its own properties, so changing "b" there leaves the original at 2.5.
  PptysSet copy(set);
  static_cast<vantor::VT_DoubleProperty*>(copy.getProperty("b"))->setValue(-1.0);
  EXPECT_EQ(static_cast<vantor::VT_DoubleProperty*>(set.getProperty("b"))->getValue(), 2.5);
  copy = PptysSet();
  EXPECT_EQ(copy.size(), 0u);
}

// The name list follows every way the set changes, in byte order.
TEST(PptysSet, NamesStayInByteOrder) {
  PptysSet set;
  for (const char* name : {"m", "b", "\xE9t\xE9", "z", "a"}) set.addProperty(vantor::VT_BoolProperty(name, true));
  // The first removal succeeds and the second one finds nothing.
  set.removeProperty("m");
  EXPECT_FALSE(set.removeProperty("m"));
  std::vector<std::unique_ptr<vantor::VT_Property>> read;
  read.push_back(std::make_unique<vantor::VT_IntProperty>("c", 1));
  read.push_back(std::make_unique<vantor::VT_IntProperty>("b", 2));   // other type: kept
  read.push_back(std::make_unique<vantor::VT_IntProperty>("c", 3));   // the later one wins, as read
  read.push_back(std::make_unique<vantor::VT_BoolProperty>("a", false));
  // mergeProperties takes the properties and leaves the vector empty, applying them in order. "c"
  // ends at 3, "b" keeps its bool because the read one is an int, and the bool "a" becomes false.
  set.mergeProperties(std::move(read));
  EXPECT_TRUE(read.empty());

  std::vector<std::string> names;
  for (const VT_String& n : set.getNames()) names.push_back(n.str());
  // Unsigned bytes: 0xE9 sorts after 'z'.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "z", "\xE9t\xE9"}));
  EXPECT_EQ(static_cast<vantor::VT_IntProperty*>(set.getProperty("c"))->getValue(), 3);
  EXPECT_TRUE(static_cast<vantor::VT_BoolProperty*>(set.getProperty("b"))->getValue());
  EXPECT_FALSE(static_cast<vantor::VT_BoolProperty*>(set.getProperty("a"))->getValue());
}

TEST(MetaClassTable, CreatesPropertiesFromTheirIds) {
  auto& table = vantor::VT_MetaClassTable::instance();
  // create builds an instance from a registered class id, and the unique_ptr owns it.
  std::unique_ptr<vantor::VT_Class> p(table.create(vantor::kDoublePropertyClassId));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->getClassName(), "VT_DoubleProperty");
  EXPECT_EQ(p->getMetaClassId(), vantor::kDoublePropertyClassId);
  EXPECT_TRUE(p->isKindOf("VT_Property"));
  EXPECT_EQ(table.create(0x1234), nullptr);                                 // unknown id
  EXPECT_EQ(table.create(vantor::VT_Class::staticMetaClass().id), nullptr);  // abstract
}

TEST(WaveFactory, KindsThatDoNotExistAnswerNull) {
  vantor::WaveFactory factory;
  // create gives null for each of these kinds.
  for (unsigned int kind : {0u, 4u, 6u, 9u, 11u, 1000u}) EXPECT_EQ(factory.create(kind), nullptr) << kind;
  for (unsigned int kind : {0u, 2u, 7u}) {
    // createAny gives null for these kinds in families 2 and 5.
    EXPECT_EQ(factory.createAny(2, kind), nullptr);
    EXPECT_EQ(factory.createAny(5, kind), nullptr);
  }
  // Family 3 and the body waves are springs waves (RipplesKindsTest.cpp).

  TestWave named;
  // postCreation names this Gerstner wave after its type name, while the Springs wave in wake mode
  // is left with an empty name.
  vantor::WaveFactory::postCreation(&named);
  EXPECT_EQ(named.getNameId(), VT_String("Gerstner"));
  TestWave wake(Wave::TYPE_SPRINGS, "Springs", Wave::W_WAKE);
  vantor::WaveFactory::postCreation(&wake);
  EXPECT_EQ(wake.getNameId(), VT_String(""));
}
