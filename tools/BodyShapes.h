#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace swtool {

/// A closed triangle mesh in the body's own frame (metres), every face wound
/// counter-clockwise seen from outside, as OBJ files and the tool's outputs have it.
struct BodyMesh {
  std::vector<float> positions;         // x, y, z per vertex
  std::vector<std::uint32_t> triangles;  // three vertex indices per face
};

/// A box of extents `size`, centred on the origin, each side split `n` × `n`.
BodyMesh makeBoxMesh(const std::array<double, 3>& size, int n);
/// An ellipsoid of diameters `size` (a sphere when they agree), centred on
/// the origin: `n` segments around, n/2 (at least 2) from pole to pole.
BodyMesh makeSphereMesh(const std::array<double, 3>& size, int n);
/// A cylinder standing along y, diameters size x and z, height size y,
/// centred on the origin, with `n` (at least 3) segments around and closed caps.
BodyMesh makeCylinderMesh(const std::array<double, 3>& size, int n);

/// Reads the vertices ("v") and faces ("f", polygons split into fans) of an
/// OBJ file, coordinates times `scale`. Faces may name texture and normal
/// indices (ignored) and count from the end (negative indices). False, with
/// `error` naming the line, for a file that cannot be read, an index outside
/// the vertices, a face of fewer than three corners, or no faces at all.
bool loadObjMesh(const std::string& path, double scale, BodyMesh& mesh, std::string& error);

}  // namespace swtool
