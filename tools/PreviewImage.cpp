/*
 * Rasterises a mesh from above in software. Positions are projected onto x and z and scaled so the
 * longer of the two extents covers longestSide pixels, then each triangle is scan-converted over
 * the pixel centres in its box. A per-pixel height buffer keeps the highest surface. That
 * surface's colour blends from deep to crest by height and is lit by a diffuse term and a
 * half-vector glint from a fixed sun.
 */
#include "tools/PreviewImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace swtool {

namespace {

struct Colour {
  float r, g, b;
};

constexpr Colour kDeep{0.02f, 0.13f, 0.26f};
constexpr Colour kCrest{0.32f, 0.64f, 0.72f};
constexpr std::uint8_t kBackground = 32;
// Sun direction (towards the sun), normalised below; high and a little to +x, −z.
constexpr float kSun[3] = {0.35f, 1.0f, -0.25f};
constexpr float kShininess = 80.0f;
constexpr float kGlint = 0.45f;

// Clamps to 0..1 and rounds to nearest; e.g. 0.5 gives 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

PreviewImage renderPreview(const MeshArrays& mesh, int longestSide) {
  PreviewImage image;
  const std::uint32_t vertexCount = mesh.vertexCount();
  if (vertexCount == 0 || mesh.triangles.empty() || longestSide < 1) return image;
  // Normals are used only when there is one per vertex; otherwise every pixel is lit as if facing
  // straight up.
  const bool hasNormals = mesh.normals.size() == mesh.positions.size();

  float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
  float minY = minX, maxY = -minX;
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    const float* p = &mesh.positions[3 * std::size_t(v)];
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
    minZ = std::min(minZ, p[2]);
    maxZ = std::max(maxZ, p[2]);
  }
  // Only the horizontal extents set the scale, so a mesh with no extent in x and z gives an empty
  // picture.
  const float span = std::max(maxX - minX, maxZ - minZ);
  if (!(span > 0.0f) || !std::isfinite(span)) return image;
  const float scale = static_cast<float>(longestSide) / span;  // pixels per metre
  // E.g. extents of 20 by 10 with longestSide 512 give 25.6 pixels a metre and a 512 by 256
  // picture; the clamp stops rounding from passing longestSide.
  image.width = std::clamp(static_cast<int>(std::ceil((maxX - minX) * scale)), 1, longestSide);
  image.height = std::clamp(static_cast<int>(std::ceil((maxZ - minZ) * scale)), 1, longestSide);
  const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
  image.rgb.assign(3 * pixels, kBackground);
  // Height of the surface drawn in each pixel so far; minus infinity lets the first covering
  // triangle win.
  std::vector<float> top(pixels, -std::numeric_limits<float>::infinity());

  const float sunLength = std::sqrt(kSun[0] * kSun[0] + kSun[1] * kSun[1] + kSun[2] * kSun[2]);
  const float sun[3] = {kSun[0] / sunLength, kSun[1] / sunLength, kSun[2] / sunLength};
  // Half-way between the sun and the viewer straight above, for the glint.
  float half[3] = {sun[0], sun[1] + 1.0f, sun[2]};
  const float halfLength = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  for (float& c : half) c /= halfLength;
  const float heightRange = maxY - minY;

  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const std::uint32_t corner[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
    // Triangles with an out-of-range corner are skipped rather than read out of bounds.
    if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) continue;
    float px[3], py[3];
    for (int c = 0; c < 3; ++c) {
      px[c] = (mesh.positions[3 * std::size_t(corner[c])] - minX) * scale;
      py[c] = (mesh.positions[3 * std::size_t(corner[c]) + 2] - minZ) * scale;
    }
    // This is twice the signed screen area. Dividing by it keeps the weights positive inside the
    // triangle for either winding.
    const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (area == 0.0f || !std::isfinite(area)) continue;
    // Pixel centres (i + 0.5, j + 0.5) inside the triangle's box.
    const int i0 = std::max(0, static_cast<int>(std::ceil(std::min({px[0], px[1], px[2]}) - 0.5f)));
    const int i1 = std::min(image.width - 1, static_cast<int>(std::floor(std::max({px[0], px[1], px[2]}) - 0.5f)));
    const int j0 = std::max(0, static_cast<int>(std::ceil(std::min({py[0], py[1], py[2]}) - 0.5f)));
    const int j1 = std::min(image.height - 1, static_cast<int>(std::floor(std::max({py[0], py[1], py[2]}) - 0.5f)));
    // A centre on a shared edge belongs to both triangles; the tolerance
    // keeps rounding from opening a gap between them.
    const float tolerance = -1e-5f * std::fabs(area);
    for (int j = j0; j <= j1; ++j) {
      const float y = static_cast<float>(j) + 0.5f;
      for (int i = i0; i <= i1; ++i) {
        const float x = static_cast<float>(i) + 0.5f;
        float w[3];
        w[0] = ((px[1] - x) * (py[2] - y) - (px[2] - x) * (py[1] - y)) / area;
        w[1] = ((px[2] - x) * (py[0] - y) - (px[0] - x) * (py[2] - y)) / area;
        w[2] = 1.0f - w[0] - w[1];
        // Multiplying by |area| on both sides reduces each test to w < -1e-5, so a centre just
        // outside an edge through rounding still counts.
        if (w[0] * std::fabs(area) < tolerance || w[1] * std::fabs(area) < tolerance ||
            w[2] * std::fabs(area) < tolerance)
          continue;
        float height = 0.0f;
        float normal[3] = {0.0f, 0.0f, 0.0f};
        for (int c = 0; c < 3; ++c) {
          height += w[c] * mesh.positions[3 * std::size_t(corner[c]) + 1];
          if (hasNormals)
            for (int k = 0; k < 3; ++k) normal[k] += w[c] * mesh.normals[3 * std::size_t(corner[c]) + k];
        }
        const std::size_t pixel = std::size_t(j) * std::size_t(image.width) + std::size_t(i);
        // Lower surfaces lose here, and a NaN height also fails the test and is skipped.
        if (!(height > top[pixel])) continue;
        top[pixel] = height;
        if (!hasNormals) normal[1] = 1.0f;
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // A zero interpolated normal stays zero, gets no glint, and shows only the 0.35 ambient
        // share of its colour.
        if (length > 0.0f)
          for (float& c : normal) c /= length;
        const float diffuse = std::max(0.0f, normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2]);
        const float glint =
            std::pow(std::max(0.0f, normal[0] * half[0] + normal[1] * half[1] + normal[2] * half[2]), kShininess);
        // Height fraction from 0 at the lowest vertex to 1 at the highest; a surface with no
        // height range takes the middle colour.
        const float s = heightRange > 0.0f ? (height - minY) / heightRange : 0.5f;
        // Ambient 0.35 plus up to 0.75 diffuse, so a face towards the sun reaches 1.1 before
        // toByte clamps it.
        const float light = 0.35f + 0.75f * diffuse;
        const Colour base{kDeep.r + s * (kCrest.r - kDeep.r), kDeep.g + s * (kCrest.g - kDeep.g),
                          kDeep.b + s * (kCrest.b - kDeep.b)};
        image.rgb[3 * pixel] = toByte(base.r * light + kGlint * glint);
        image.rgb[3 * pixel + 1] = toByte(base.g * light + kGlint * glint);
        image.rgb[3 * pixel + 2] = toByte(base.b * light + kGlint * glint);
      }
    }
  }
  return image;
}

}  // namespace swtool
