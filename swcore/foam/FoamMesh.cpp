/*
 * Keeps a mesh's foam as a grid of density nodes and turns it into a grey RGB image when the image
 * is read. Each edit that goes through (image load, clear, grid or box change, deposit, diffusion
 * step) raises IMAGE_INVALID. getImgTexture rebuilds the image through beginImgTexture and
 * updateImgTextureColumns only while that bit is set, then clears it. A diffusion step reads a
 * scratch copy made by beginDiffusion and writes into the field, so its row ranges can be split
 * among workers. Image columns can be split the same way, and each pixel samples the field
 * bilinearly through sample.
 */
#include "swcore/foam/FoamMesh.h"

#include <cmath>
#include <cstring>

#include "swcore/foam/FoamKernels.h"

namespace vantor::sw {

namespace {

// Widened to 64 bits so w·h cannot overflow before it is compared with kMaxPixels; a zero side
// fails the test.
bool resolutionFits(std::uint64_t w, std::uint64_t h) {
  return w > 0 && h > 0 && w <= VT_Image::kMaxSide && h <= VT_Image::kMaxSide && w * h <= VT_Image::kMaxPixels;
}

}  // namespace

// The image starts 0 × 0 with the same 8-bit, 24-bit-pixel format that beginImgTexture checks for.
// The flag is raised so the first read builds the image.
template <typename Mesh>
FoamMesh<Mesh>::FoamMesh(Mesh* owner) : mesh(owner), image(0, 0, 8, 24) {
  texture.setForAtMost({{0.0f, 0.0f}, {1.0f, 1.0f}}, 100);
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
bool FoamMesh<Mesh>::initialize(const VT_Image& img) {
  // The field is zeroed before anything is checked, so an empty image or an empty field leaves
  // every node at 0 and still returns true.
  densityField.setZero();
  flags.set(IMAGE_INVALID);
  const std::uint32_t width = img.width();
  const std::uint32_t height = img.height();
  if (width == 0 || height == 0 || densityField.empty()) return true;
  const Box2<double>& box = densityField.box();
  const Vector2<double>& inverse = densityField.inverseSpacing();
  const double extentX = box.max.x - box.min.x;
  const double extentZ = box.max.y - box.min.y;
  for (std::uint32_t x = 0; x < width; ++x)
    for (std::uint32_t y = 0; y < height; ++y) {
      const double value = img.pixel(x, y)[0] / 255.0;
      // The image runs against x: its first column lands on the box's far x edge.
      const double px = box.min.x + extentX * (double(width - x) / double(width));
      const double pz = box.min.y + extentZ * (double(y) / double(height));
      // The +0.5 rounds to the nearest node. With box min 0, extent 8, unit spacing and width 4,
      // column 0 lands at x 8 and node 8 (the field needs 9 nodes along x), and column 3 lands at
      // x 2 and node 2.
      const double fi = (px - box.min.x) * inverse.x + 0.5;
      const double fj = (pz - box.min.y) * inverse.y + 0.5;
      if (!(fi >= 0.0 && fj >= 0.0 && fi < double(densityField.nx()) && fj < double(densityField.nz()))) continue;
      densityField(static_cast<std::uint32_t>(fi), static_cast<std::uint32_t>(fj)) = value;
    }
  return true;
}

template <typename Mesh>
void FoamMesh<Mesh>::clear() {
  densityField.setZero();
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
void FoamMesh<Mesh>::setDensityFieldResolution(const unsigned int& nx, const unsigned int& nz,
                                               const Box2<double>& box) {
  // The limits apply to the cell counts, and the field then has (nx + 1) × (nz + 1) nodes. For
  // example, 4 × 2 cells over an 8 × 4 box give 5 × 3 nodes spaced 2 apart on each axis. Only the
  // box's extent is read.
  if (!resolutionFits(nx, nz)) return;
  const Vector2<double> spacing{(box.max.x - box.min.x) / nx, (box.max.y - box.min.y) / nz};
  densityField.create(nx + 1, nz + 1, spacing);
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
void FoamMesh<Mesh>::setDensityFieldBox(const Box2<double>& box) {
  // The counts are held as doubles so the extent is divided in floating point. An empty field has
  // no spacing to change and raises no flag.
  const double nx = densityField.nx();
  const double nz = densityField.nz();
  if (nx == 0 || nz == 0) return;
  densityField.setSpacing({(box.max.x - box.min.x) / nx, (box.max.y - box.min.y) / nz});
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
void FoamMesh<Mesh>::addDensity(const unsigned int& i, const unsigned int& j, const double& amount) {
  if (i >= densityField.nx() || j >= densityField.nz()) return;
  double& node = densityField(i, j);
  // The sum is clamped, so a negative amount lowers the node but never below 0.
  node = foam::clampUnit(node + amount);
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
void FoamMesh<Mesh>::beginDiffusion() {
  // The scratch is resized only when the node count has changed. diffuseRows refuses to run while
  // the two sizes differ.
  const std::uint32_t n = densityField.size();
  if (scratch.size() != n) scratch.resize(n);
  if (n > 0) std::memcpy(scratch.data(), densityField.data(), sizeof(double) * n);
}

template <typename Mesh>
void FoamMesh<Mesh>::diffuseRows(double dt, float diffusion, float dissipation, std::uint32_t first,
                                 std::uint32_t last) {
  const std::uint32_t nx = densityField.nx();
  // A range past the last row is cut at that row. An empty range writes nothing, and so does a
  // scratch copy whose size no longer matches the field (beginDiffusion not called since a
  // resize).
  if (last > nx) last = nx;
  if (first >= last || scratch.size() != densityField.size()) return;
  // The kernel takes k = dt·diffusion and fade = dt·dissipation; dt 0.1 and diffusion 2 give k
  // 0.2, below the 1/4 limit. Each row holds nz values, matching the node layout i · nz + j.
  foam::diffuseRows(scratch.data(), densityField.data(), nx, densityField.nz(), first, last,
                    dt * double(diffusion), dt * double(dissipation));
}

template <typename Mesh>
void FoamMesh<Mesh>::diffuseAndDisippate(const double& dt, const float& diffusion, const float& dissipation) {
  // The three calls must run in this order: the copy gives every row the same old values to read.
  beginDiffusion();
  diffuseRows(dt, diffusion, dissipation, 0, densityField.nx());
  finishDiffusion();
}

template <typename Mesh>
void FoamMesh<Mesh>::setTextureResolution(const unsigned int& w, const unsigned int& h) {
  if (!resolutionFits(w, h)) return;
  texture.setResolution(w, h);
  flags.set(IMAGE_INVALID);
}

template <typename Mesh>
double FoamMesh<Mesh>::sample(double x, double z) const {
  const std::uint32_t nx = densityField.nx();
  const std::uint32_t nz = densityField.nz();
  if (nx == 0 || nz == 0) return 0.0;
  const Box2<double>& box = densityField.box();
  const Vector2<double>& spacing = densityField.spacing();
  const Vector2<double>& inverse = densityField.inverseSpacing();
  // Floor gives the cell whose lower corner is node (i, j).
  const double ci = std::floor((x - box.min.x) * inverse.x);
  const double cj = std::floor((z - box.min.y) * inverse.y);
  // The cell that holds the point; the last node row and column hold the far edge.
  if (!(ci >= 0.0 && cj >= 0.0 && ci < double(nx) && cj < double(nz))) return 0.0;
  const auto i = static_cast<std::uint32_t>(ci);
  const auto j = static_cast<std::uint32_t>(cj);
  const double v00 = densityField(i, j);
  // A corner beyond the last node takes the value of (i, j).
  const double v10 = i + 1 < nx ? densityField(i + 1, j) : v00;
  const double v01 = j + 1 < nz ? densityField(i, j + 1) : v00;
  const double v11 = (i + 1 < nx && j + 1 < nz) ? densityField(i + 1, j + 1) : v00;
  // These are offsets within the cell. With box min 0, unit spacing and the point (2.25, 3.5): i =
  // 2, j = 3, fx = 0.25 and fz = 0.5, so v00, v10, v01 and v11 weigh 0.375, 0.125, 0.375 and
  // 0.125.
  const double fx = x - (box.min.x + i * spacing.x);
  const double fz = z - (box.min.y + j * spacing.y);
  const double gx = spacing.x - fx;
  const double gz = spacing.y - fz;
  // Each corner weighs the area of the sub-rectangle opposite it.
  const double w00 = gx * gz, w10 = fx * gz, w01 = gx * fz, w11 = fx * fz;
  const double total = w00 + w10 + w01 + w11;
  // A cell whose weights do not add up to a positive total returns its corner value instead of
  // being divided by that total.
  if (!(total > 0.0)) return v00;
  return (w00 * v00 + w10 * v10 + w01 * v01 + w11 * v11) / total;
}

template <typename Mesh>
bool FoamMesh<Mesh>::beginImgTexture() {
  const std::uint32_t width = texture.nx;
  const std::uint32_t height = texture.ny;
  if (width == 0 || height == 0) return false;
  // The image is recreated only when its size or pixel depth no longer fits, so rebuilds at one
  // resolution reuse it. A failed create reports false.
  if (image.width() != width || image.height() != height || image.bytesPerPixel() != 3) {
    image.destroy();
    if (!image.create(width, height, 8, 24)) return false;
  }
  return true;
}

template <typename Mesh>
void FoamMesh<Mesh>::updateImgTextureColumns(std::uint32_t first, std::uint32_t last) {
  const std::uint32_t width = image.width();
  const std::uint32_t height = image.height();
  if (last > width) last = width;
  const Box2<double>& box = densityField.box();
  const double extentX = box.max.x - box.min.x;
  const double extentZ = box.max.y - box.min.y;
  for (std::uint32_t x = first; x < last; ++x) {
    // u = x / (width − 1), and 0 for a divisor below 1e-14 (a one-pixel image).
    const double u = width - 1.0 < 1e-14 ? 0.0 : x / (width - 1.0);
    const double px = box.min.x + extentX * u;
    unsigned char* column = image.pixel(x, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      const double v = height - 1.0 < 1e-14 ? 0.0 : y / (height - 1.0);
      const double value = foam::clampUnit(sample(px, box.min.y + extentZ * v));
      // The cast truncates: a density of 0.5 gives byte 127.
      const auto byte = static_cast<unsigned char>(value * 255.0);
      // Written straight to its flipped row: v = 0 lands on the bottom row.
      unsigned char* p = column + std::size_t{height - 1 - y} * 3;
      p[0] = p[1] = p[2] = byte;
    }
  }
}

template <typename Mesh>
void FoamMesh<Mesh>::updateImgTexture() {
  // The flag is cleared even when no image could be made, so an empty texture is not retried on
  // each read until the density changes again.
  if (beginImgTexture()) updateImgTextureColumns(0, image.width());
  finishImgTexture();
}

template <typename Mesh>
const VT_Image& FoamMesh<Mesh>::getImgTexture() {
  if (flags.test(IMAGE_INVALID)) updateImgTexture();
  return image;
}

// Explicit instantiation for SWMalla, matching the header's extern declaration, so the definitions
// in this file are compiled here.
template class FoamMesh<SWMalla>;

}  // namespace vantor::sw
