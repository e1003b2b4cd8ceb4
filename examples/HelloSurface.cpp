// The smallest host of SWCore: create a surface, size and place it, build the
// grid, add waves, step it, and read back what a host application would draw.
#include <cstdio>

#include "swcore/swcore.h"

int main() {
  using vantor::Vector2;
  using vantor::Vector3;

  // A host creates one WaveSurface per water surface and initialises it with
  // its frame rate and the number of worker threads for each step.
  vantor::WaveSurface surface;
  surface.sw_Init(25, 2);

  // 6 m × 4 m of water (the first size builds a regular grid), triangles of
  // 0.1 m side, lifted 1 m and turned 30° about the vertical axis. Sizes are
  // metres, angles degrees, y is up.
  surface.setSurface_IDC_SW_SIZE(Vector2<double>{6.0, 4.0});
  surface.setPoligonSize(0.1);
  surface.setSurface_IDC_SW_Position_and_Angles(Vector3<double>{0.0, 1.0, 0.0}, Vector3<double>{0.0, 30.0, 0.0});

  // Derived data (placement, normals, boxes) is computed lazily; bring it up to date.
  SWMalla* mesh = surface.sw_GetSurface();
  mesh->recalculateHexaMesh();

  std::printf("SWCore %s\n", vantor::swcoreVersion());
  std::printf("grid: %d x %d rows, %d vertices, %d triangles\n", mesh->numVrtxX, mesh->numVrtxZ, mesh->numVrtx,
              mesh->numFaces);
  std::printf("bounding box: (%.3f, %.3f, %.3f) - (%.3f, %.3f, %.3f)\n", mesh->bbox.min.x, mesh->bbox.min.y,
              mesh->bbox.min.z, mesh->bbox.max.x, mesh->bbox.max.y, mesh->bbox.max.z);
  const auto& first = mesh->vertices[0];
  std::printf("vertex 0: position (%.3f, %.3f, %.3f), normal (%.3f, %.3f, %.3f)\n", first.position.x,
              first.position.y, first.position.z, first.normal.x, first.normal.y, first.normal.z);

  // Waves come from the factory by kind number (7: Gerstner, a trochoidal
  // swell) and are registered under a generated name ("Gerstner01"); from
  // then on the surface owns them. sw_Reset rewinds the clock before stepping.
  vantor::WaveFactory factory;
  vantor::Wave* swell = factory.create(7);
  const vantor::VT_String name = surface.addWave(swell, vantor::VT_ASSIGN_ID);

  // Wind waves on top: a spectrum of ten sinusoidal trains whose phases and
  // directions are drawn at random. Seeding the random source first makes
  // every run draw the same spectrum. Heights scale with YScale (metres).
  vantor::SeedDameRandom(1);
  auto* wind = new vantor::SpectrumWave();
  wind->refSpectrum().setYScale(0.08f);
  const vantor::VT_String windName = surface.addWave(wind, vantor::VT_ASSIGN_ID);

  // And an ocean (kind 8): a periodic tile of wind-driven waves drawn from a
  // seeded spectrum, advanced by an inverse FFT once per step and laid once
  // over the surface's rest box. Its parameters reach the tile at init().
  auto* ocean = static_cast<vantor::DVStatisticalOceanWave*>(factory.create(8));
  ocean->setResolutionPower(6);   // 64 × 64 cells
  ocean->setPatchSize(6.0f);      // metres covered by the tile
  ocean->setWindSpeed(3.0f);      // m/s
  ocean->setHeightScale(5.0f);    // crests of a few centimetres
  ocean->init();
  const vantor::VT_String oceanName = surface.addWave(ocean, vantor::VT_ASSIGN_ID);
  surface.sw_Reset(false, 0.0);

  // One second at 25 frames per second; each step runs the waves on the
  // worker threads and leaves positions, normals and velocities in the mesh.
  for (int frame = 1; frame <= 25; ++frame) surface.sw_SurfaceGo(frame, 1.0 / 25.0);
  std::printf("after 1 s of %s, %s and %s: vertex 0 at (%.3f, %.3f, %.3f), normal (%.3f, %.3f, %.3f)\n",
              name.c_str(), windName.c_str(), oceanName.c_str(), first.position.x, first.position.y, first.position.z,
              first.normal.x, first.normal.y, first.normal.z);

  surface.sw_Destroy();
  return 0;
}
