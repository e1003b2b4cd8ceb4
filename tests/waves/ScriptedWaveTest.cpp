/*
 * Checks the scripted hook end to end: a derived class writes its deformation records in
 * updateWave, and a surface step adds them, times the wave's weight, to the vertex positions. A
 * second test checks that the stream record is only the common envelope, and that the script-data
 * pointer survives a copy but not a read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "StreamTestUtil.h"
#include "WaveKindsTestUtil.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/ScriptedWave.h"

// The scripted hook: a derived class writes the records in updateWave and
// the surface carries them like any wave's.

namespace {

// Raises every vertex by `lift` metres, as a host's script would.
class LiftScript final : public vantor::ScriptedWave {
 public:
  // Counts its calls so the test can see that one surface step runs it once.
  void updateWave() override {
    ++updates;
    for (auto& record : refCurDeform()) record.displacement = {0.0, lift, 0.0};
  }
  void executeScript() override {}
  LiftScript clone() const { return LiftScript(*this); }
  double lift = 0.25;
  int updates = 0;
};

}  // namespace

TEST(ScriptedWave, DerivedClassWritesTheRecordsTheSurfaceSums) {
  vantor::WaveSurface surface;
  surface.sw_Init(25, 2);
  surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{1.0, 1.0});
  surface.setPoligonSize(0.25);
  surface.mesh.recalculateHexaMesh();
  auto* script = new LiftScript();
  EXPECT_EQ(script->getType(), 4u);
  EXPECT_TRUE(script->getTypeFlag().test(vantor::___WaveTypeFlags::SCRIPTED));
  EXPECT_STREQ(script->getTypeName().c_str(), "Scripted");
  EXPECT_EQ(script->getScriptData(), nullptr);
  surface.addWave(script, vantor::VT_ASSIGN_ID);
  EXPECT_STREQ(script->getCharNameId(), "Scripted01");
  // With a lift of 0.25 m this gives each vertex a rise of 0.25 × 0.5 = 0.125 m.
  script->setWeight(0.5f);
  surface.sw_Reset(false, 0.0);
  surface.sw_SurfaceGo(1, 0.04);
  EXPECT_EQ(script->updates, 1);
  for (const auto& v : surface.mesh.vertices) ASSERT_DOUBLE_EQ(v.position.y - v.initPos.y, 0.125) << "lift × weight";

  // Integra and CalculateAccels leave the records alone; reset clears them.
  script->Integra(1.0, 0, surface.mesh.numVrtx);
  script->CalculateAccels(0, surface.mesh.numVrtx);
  // The record still holds the unweighted 0.25 m; the weight is applied when the surface sums the
  // records.
  EXPECT_EQ(script->getCurDeform()[3].displacement.y, 0.25);
  script->reset(false, 0.0);
  EXPECT_EQ(script->getCurDeform()[3].displacement.y, 0.0);
  surface.sw_Destroy();
}

TEST(ScriptedWave, RecordIsTheEnvelopeAloneAndScriptDataIsCopiedNotStored) {
  LiftScript script;
  int data = 3;
  script.setScriptData(&data);
  script.setNameId("Lift");
  const std::vector<unsigned char> bytes = swtest::recordBytes(script);
  EXPECT_EQ(bytes, swtest::envelopeBytes(script, 2025));
  EXPECT_EQ(script.clone().getScriptData(), &data);

  LiftScript loaded;
  swtest::FileVersionGuard version(2025);
  swtest::ScratchFile in(bytes);
  vantor::FileStreamRaw stream(in.get());
  ASSERT_TRUE(loaded.readFrom(stream));
  EXPECT_STREQ(loaded.getCharNameId(), "Lift");
  // Reading restores the name but leaves the script-data pointer null.
  EXPECT_EQ(loaded.getScriptData(), nullptr);
}
