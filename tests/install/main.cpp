// Builds a small surface through the installed package and checks what a host reads back.
#include <cstdio>

#include "swcore/swcore.h"

int main() {
  vantor::WaveSurface surface;
  surface.sw_Init(25, 1);
  if (!surface.setSurface_IDC_SW_SIZE({3.0, 3.0})) return 1;
  SWMalla* mesh = surface.sw_GetSurface();
  mesh->recalculateHexaMesh();
  std::printf("consumer: SWCore %s, %d vertices, %d faces\n", vantor::swcoreVersion(), mesh->numVrtx, mesh->numFaces);
  return mesh->numVrtx == 1067 && mesh->numFaces == 2006 ? 0 : 1;
}
