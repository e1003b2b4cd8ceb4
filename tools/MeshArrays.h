#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace swtool {

/// One frame of the surface as plain arrays, the form every writer takes.
/// Positions and normals are in metres and unit vectors of the scene frame
/// (y up); faces are wound counter-clockwise seen from the side their normal
/// points to, as OBJ and PLY readers expect.
struct MeshArrays {
  std::span<const float> positions;         // x, y, z per vertex
  std::span<const float> normals;           // x, y, z per vertex, or empty
  std::span<const float> uvs;               // u, v per vertex, or empty
  std::span<const std::uint32_t> triangles;  // three vertex indices per face, 0-based

  std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(positions.size() / 3); }
  std::uint32_t faceCount() const { return static_cast<std::uint32_t>(triangles.size() / 3); }
};

/// Checks that the arrays agree with each other (whole records, matching
/// counts, every face index inside the vertex array) and fit the 32-bit
/// counts of the file formats. Empty string when they do, otherwise what is wrong.
std::string checkMeshArrays(const MeshArrays& mesh);

}  // namespace swtool
