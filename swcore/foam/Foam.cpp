/*
 * Sets up, resizes and steps the foam density grid. The scalars array holds the current values,
 * and previous holds a copy taken before each diffusion step, which the row kernel reads while it
 * writes the scalars.
 */
#include "swcore/foam/Foam.h"

#include <algorithm>

#include "swcore/foam/FoamKernels.h"

namespace vantor::sw {

void Foam::initialize() {
  gridBox.box = {{-32.0f, -32.0f}, {32.0f, 32.0f}};
  gridBox.setResolution(64, 64);
  // 4096 is 64 × 64, one value per cell of the default grid.
  scalars.resize(4096);
  previous.resize(4096);
  clear();
  std::fill(previous.begin(), previous.end(), 0.0f);
}

void Foam::clear() { std::fill(scalars.begin(), scalars.end(), 0.0f); }

void Foam::setGridResolution(const unsigned int& nx, const unsigned int& ny) {
  const std::uint64_t cells = std::uint64_t{nx} * ny;
  if (cells == 0 || cells > kMaxCells) return;
  // Both arrays are sized before anything is stored, so a failed allocation leaves the grid as it was.
  Array<float> freshScalars(static_cast<std::uint32_t>(cells));
  Array<float> freshPrevious(static_cast<std::uint32_t>(cells));
  scalars.swap(freshScalars);
  previous.swap(freshPrevious);
  // The counts change only after both swaps, so they never describe arrays of another size.
  gridBox.setResolution(nx, ny);
}

void Foam::setGridBox(const Box2<float>& box) { gridBox.setBox(box); }

void Foam::diffuseAndDisippate(const double& dt, const float& diffusion, const float& dissipation) {
  const std::uint32_t n = scalars.size();
  // Skips the step when the value count no longer matches nx × ny, for example after the scalars
  // were resized through refScalars.
  if (n == 0 || gridBox.nx == 0 || std::uint64_t{gridBox.nx} * gridBox.ny != n) return;
  if (previous.size() != n) previous.resize(n);
  std::copy(scalars.begin(), scalars.end(), previous.begin());
  // Both rates are multiplied by dt here, so the kernel applies one explicit step.
  const double k = dt * double(diffusion);
  const double fade = dt * double(dissipation);
  foam::diffuseRows(previous.data(), scalars.data(), gridBox.nx, gridBox.ny, 0, gridBox.nx, k, fade);
}

}  // namespace vantor::sw
