#pragma once

#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Box.h"
#include "swcore/common/Box2Boxes.h"
#include "swcore/common/Export.h"
#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"

namespace vantor::sw {

/// A stand-alone foam density grid: nx × ny cells of floats in [0, 1] over a
/// box, cell (i, j) — i along x, j along y — at index i · ny + j. The plain
/// rasterisers deposit into it; `diffuseAndDisippate` spreads and fades it.
///
/// Host thread only; no lock of its own.
class SWCORE_API Foam {
 public:
  /// Largest cell count `setGridResolution` accepts (64 Mi cells, 256 MB each array).
  static constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 26;

  Foam() = default;

  /// 64 × 64 cells of 1 × 1 over (−32, −32) … (32, 32), every value 0.
  void initialize();
  /// Every value 0.
  void clear();
  /// `nx` × `ny` cells over the current box, every value 0. Ignored (nothing
  /// changes) for a zero count or more than `kMaxCells` cells.
  void setGridResolution(const unsigned int& nx, const unsigned int& ny);
  /// New box, counts and values kept; the cell sizes follow.
  void setGridBox(const Box2<float>& box);
  /// One explicit step of dc/dt = diffusion · ∇²c − dissipation on the cells
  /// (unit cell spacing, cells outside the grid count as 0), clamped to
  /// [0, 1]. Without clamping the step keeps the total of foam away from the
  /// border only while dt · diffusion ≤ 1/4, the scheme's stability limit.
  void diffuseAndDisippate(const double& dt, const float& diffusion, const float& dissipation);

  /// The foam grid is not part of a scene record: these move nothing and return the stream.
  FileStreamRaw& read(FileStreamRaw& stream) { return stream; }
  FileStreamRaw& write(FileStreamRaw& stream) const { return stream; }
  FileStreamEndian& write(FileStreamEndian& stream) const { return stream; }

  unsigned int size() const { return scalars.size(); }
  Box2Boxes<float>& refGridBox() { return gridBox; }
  const Box2Boxes<float>& getGridBox() const { return gridBox; }
  Array<float>& refScalars() { return scalars; }
  const Array<float>& getScalars() const { return scalars; }

 private:
  Box2Boxes<float> gridBox;
  Array<float> scalars;
  Array<float> previous;  // the values before the current diffusion step
};

}  // namespace vantor::sw
