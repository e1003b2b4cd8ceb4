/*
 * Checks that the mesh arrays agree with one another and returns the first problem found, or an
 * empty string.
 */
#include "tools/MeshArrays.h"

#include <cstdint>
#include <limits>

namespace swtool {

std::string checkMeshArrays(const MeshArrays& mesh) {
  // Every count we write is a signed 32-bit integer in at least one format (MDD, PC2).
  constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  if (mesh.positions.size() % 3 != 0) return "positions are not whole x, y, z triples";
  if (mesh.positions.size() / 3 > kMaxCount) return "too many vertices for the file formats";
  if (!mesh.normals.empty() && mesh.normals.size() != mesh.positions.size())
    return "normal count differs from vertex count";
  // The pair count is compared before the evenness test. A UV array of 7 floats beside 3 vertices
  // passes here and fails on the next line.
  if (!mesh.uvs.empty() && mesh.uvs.size() / 2 != mesh.positions.size() / 3)
    return "UV count differs from vertex count";
  if (mesh.uvs.size() % 2 != 0) return "UVs are not whole u, v pairs";
  if (mesh.triangles.size() % 3 != 0) return "triangle indices are not whole triples";
  if (mesh.triangles.size() / 3 > kMaxCount) return "too many faces for the file formats";
  const std::uint32_t vertexCount = mesh.vertexCount();
  // The count was bounded above, so `vertexCount` is exact. With 4 vertices, index 4 is out of
  // range.
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    if (mesh.triangles[i] >= vertexCount)
      return "face " + std::to_string(i / 3) + " refers to vertex " + std::to_string(mesh.triangles[i]) +
             " of " + std::to_string(vertexCount);
  }
  return {};
}

}  // namespace swtool
