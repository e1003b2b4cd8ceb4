#include <gtest/gtest.h>

#include "swcore/foam/FoamMesh.h"
#include "swcore/surface/WaveSurface.h"

using vantor::WaveSurface;

namespace {

// A 3 m × 3 m default grid with a foam blob at the layer's centre node.
void prepare(WaveSurface& s) {
  s.sw_Init(25, 1);
  ASSERT_TRUE(s.setSurface_IDC_SW_SIZE({3.0, 3.0}));
  ASSERT_NE(s.mesh.getFoam2(), nullptr);
  s.mesh.refFoam2()->addDensity(32, 32, 1.0);
}

double centre(WaveSurface& s) { return s.mesh.getFoam2()->getDensityField()(32, 32); }

}  // namespace

TEST(FoamStep, TexturingOffLeavesTheFoamAlone) {
  WaveSurface s;
  prepare(s);
  s.sw_SurfaceGo(1, 0.04);
  EXPECT_EQ(centre(s), 1.0);
}

TEST(FoamStep, TexturingOnDiffusesAndDissipatesWithTheMeshRates) {
  WaveSurface s;
  prepare(s);
  s.setSurface_IDC_SW_TEXPROP(0.5f);
  s.setSurface_IDC_SW_TEXDIE(0.25f);
  s.sw_EnableTexture(true);
  s.mesh.refFoam2()->addDensity(32, 32, 1.0);  // enabling does not clear a current layer
  s.sw_SurfaceGo(1, 0.04);
  // c' = 1 + (0.04 · 0.5)(−4) − 0.04 · 0.25.
  const double k = 0.04 * double(0.5f);
  EXPECT_DOUBLE_EQ(centre(s), 1.0 + k * -4.0 - 0.04 * double(0.25f));
  EXPECT_DOUBLE_EQ(s.mesh.getFoam2()->getDensityField()(33, 32), k - 0.04 * double(0.25f));
  // A reset clears the layer.
  s.sw_Reset(false, 0.0);
  EXPECT_EQ(centre(s), 0.0);
  EXPECT_TRUE(s.mesh.refFoam2()->getFlags().test(vantor::sw::FoamMesh<SWMalla>::IMAGE_INVALID));
}
