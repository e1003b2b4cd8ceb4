#pragma once

#include <cstdint>

#include "swcore/common/Array.h"
#include "swcore/common/Box.h"
#include "swcore/common/Box2Boxes.h"
#include "swcore/common/Export.h"
#include "swcore/common/Flag.h"
#include "swcore/common/Tuple.h"
#include "swcore/common/Vector.h"
#include "swcore/host/ScalarField2.h"
#include "swcore/host/VT_Image.h"

class SWMalla;

namespace vantor::sw {

/// The foam layer of a surface mesh: a node grid of densities in [0, 1]
/// (doubles) laid over the mesh's rest box in the mesh-local x–z plane and
/// centred on the origin, node (i, j) at i · nz + j (i along x, j along z);
/// a texture resolution; and an RGB image of the density that the host reads.
///
/// Every operation that changes the density or the texture geometry raises
/// `IMAGE_INVALID`; the image is rebuilt only when it is read while that bit
/// is set. Host thread only (the density has no lock of its own); the range
/// functions below let a caller split one step among workers.
template <typename Mesh>
class SWCORE_API FoamMesh {
 public:
  /// The image no longer matches the density.
  static constexpr unsigned short IMAGE_INVALID = 1;
  /// Largest texture width or height, and texture cell count, accepted: an
  /// image of that size must be possible.
  static constexpr std::uint32_t kMaxTextureSide = VT_Image::kMaxSide;
  static constexpr std::uint64_t kMaxTextureCells = VT_Image::kMaxPixels;

  /// Empty density field, 0 × 0 image, texture grid over the unit square
  /// (see `Box2Boxes::setForAtMost`: 11 × 11 cells).
  explicit FoamMesh(Mesh* mesh = nullptr);

  /// Density from the first channel of `img` (byte / 255); the image's
  /// columns run against x and its rows along z. Every density is zeroed
  /// first; image pixels that fall outside the node grid are skipped.
  /// Always true.
  bool initialize(const VT_Image& img);
  /// Every density 0.
  void clear();
  /// nx × nz cells over `box`'s extent: (nx + 1) × (nz + 1) nodes spaced
  /// extent / cells, centred on the origin (the box's position is not used),
  /// every value 0. Ignored (nothing changes) for a zero count or a grid
  /// beyond `kMaxTextureSide` per side or `kMaxTextureCells` cells.
  void setDensityFieldResolution(const unsigned int& nx, const unsigned int& nz, const Box2<double>& box);
  /// Spacing = box extent / node count per axis (the node count, not the
  /// cell count); counts and values kept.
  void setDensityFieldBox(const Box2<double>& box);
  /// Node (i, j) += amount, clamped to [0, 1]. Ignored outside the grid.
  void addDensity(const unsigned int& i, const unsigned int& j, const double& amount);
  /// One step of diffusion and dissipation (see `foam::diffuseRows`): the
  /// total of foam away from the border is kept while dt · diffusion ≤ 1/4
  /// and dissipation is 0; beyond that limit the scheme overshoots and the
  /// clamp to [0, 1] takes over.
  void diffuseAndDisippate(const double& dt, const float& diffusion, const float& dissipation);
  /// Rebuilds the image from the density: grey, 8 bits in each of R, G, B,
  /// v = 0 on the bottom row.
  void updateImgTexture();

  /// Texture resolution (width, height).
  Vector2<unsigned int> getTextureResolution() const { return {texture.nx, texture.ny}; }
  /// Texture grid of w × h cells over its box. Ignored for a zero size or
  /// one beyond `kMaxTextureSide` / `kMaxTextureCells`.
  void setTextureResolution(const unsigned int& w, const unsigned int& h);
  void setTextureResolution(const Tuple2<unsigned int, unsigned int>& resolution) {
    setTextureResolution(resolution.first, resolution.second);
  }

  /// The image, rebuilt first when it no longer matches the density.
  const VT_Image& getImgTexture();
  VT_Image& refImgTexture() { return image; }
  ScalarField2<double>& refDensityField() { return densityField; }
  const ScalarField2<double>& getDensityField() const { return densityField; }
  Box2Boxes<float>& refTexture() { return texture; }
  const Box2Boxes<float>& getTexture() const { return texture; }
  Flag<FoamMesh, unsigned short>& refFlags() { return flags; }
  const Flag<FoamMesh, unsigned short>& getFlags() const { return flags; }
  Mesh* getMesh() const { return mesh; }
  void setMesh(Mesh* m) { mesh = m; }

  // --- One step split among workers (same bits as `diffuseAndDisippate`) --

  /// Copies the density to the scratch grid; then every worker runs
  /// `diffuseRows` on its own rows, and `finishDiffusion` follows.
  void beginDiffusion();
  /// Rows (nodes with i in first … last−1) from the scratch copy.
  void diffuseRows(double dt, float diffusion, float dissipation, std::uint32_t first, std::uint32_t last);
  void finishDiffusion() { flags.set(IMAGE_INVALID); }
  /// Sizes the image for the texture resolution (first half of a split
  /// `updateImgTexture`); false when the texture is empty.
  bool beginImgTexture();
  /// Image columns first … last−1.
  void updateImgTextureColumns(std::uint32_t first, std::uint32_t last);
  void finishImgTexture() { flags.clear(IMAGE_INVALID); }

  /// Bilinear density at (x, z) on the density box (mesh-local metres); 0 outside.
  double sample(double x, double z) const;

 private:
  ScalarField2<double> densityField;
  Box2Boxes<float> texture;
  Mesh* mesh = nullptr;
  VT_Image image;
  Flag<FoamMesh, unsigned short> flags;
  Array<double> scratch;  // the density before the current step
};

extern template class SWCORE_API FoamMesh<SWMalla>;

}  // namespace vantor::sw
