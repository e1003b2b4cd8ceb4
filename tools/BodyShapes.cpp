/*
 * Builds closed triangle meshes for scene bodies: boxes, ellipsoids and cylinders from their
 * extents and a subdivision count, or a mesh read from an OBJ file. Every builder appends to a
 * BodyMesh through two helpers. One pushes a vertex's three floats and returns its index; the
 * other pushes three indices. Vertex indices are therefore positions counted in vertices, not in
 * floats. The OBJ reader builds into a scratch mesh and moves it into the output only on success,
 * so a failed read leaves the caller's mesh as it was.
 */
#include "tools/BodyShapes.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace swtool {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Vertex and face counts an OBJ body may have: well past any floating object
// and inside the 32-bit counts of the outputs.
constexpr std::size_t kMaxObjVertices = 4u * 1024u * 1024u;

// The returned index is the vertex count minus one: after the fourth vertex, positions holds 12
// floats, so it returns 3.
std::uint32_t addVertex(BodyMesh& m, double x, double y, double z) {
  m.positions.push_back(static_cast<float>(x));
  m.positions.push_back(static_cast<float>(y));
  m.positions.push_back(static_cast<float>(z));
  return static_cast<std::uint32_t>(m.positions.size() / 3 - 1);
}

void addTriangle(BodyMesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.triangles.push_back(a);
  m.triangles.push_back(b);
  m.triangles.push_back(c);
}

}  // namespace

BodyMesh makeBoxMesh(const std::array<double, 3>& size, int n) {
  BodyMesh m;
  // Raising n to at least 1 gives each side one cell (two triangles) and keeps i / n from dividing
  // by zero.
  if (n < 1) n = 1;
  const double h[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
  // Each side: a corner and two edges whose cross product points out.
  struct Side {
    double origin[3];
    int e1, e2;  // axes of the edges
  };
  const Side sides[6] = {
      {{h[0], -h[1], -h[2]}, 1, 2},  {{-h[0], -h[1], -h[2]}, 2, 1},  // +x, −x
      {{-h[0], h[1], -h[2]}, 2, 0},  {{-h[0], -h[1], -h[2]}, 0, 2},  // +y, −y
      {{-h[0], -h[1], h[2]}, 0, 1},  {{-h[0], -h[1], -h[2]}, 1, 0},  // +z, −z
  };
  for (const Side& side : sides) {
    // Each side gets its own (n + 1)² grid, so edge vertices are repeated per side: with n = 1 the
    // box has 24 vertices and 12 triangles.
    const std::uint32_t base = static_cast<std::uint32_t>(m.positions.size() / 3);
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        double p[3] = {side.origin[0], side.origin[1], side.origin[2]};
        // Stepping i from 0 to n moves the coordinate by 0 up to the whole extent, from −h to +h
        // along that axis.
        p[side.e1] += size[static_cast<std::size_t>(side.e1)] * i / n;
        p[side.e2] += size[static_cast<std::size_t>(side.e2)] * j / n;
        addVertex(m, p[0], p[1], p[2]);
      }
    // Grid vertices are stored row by row, i major, after this side's base index.
    auto at = [&](int i, int j) { return base + static_cast<std::uint32_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        addTriangle(m, at(i, j), at(i + 1, j), at(i + 1, j + 1));
        addTriangle(m, at(i, j), at(i + 1, j + 1), at(i, j + 1));
      }
  }
  return m;
}

BodyMesh makeSphereMesh(const std::array<double, 3>& size, int n) {
  BodyMesh m;
  // Example: n = 8 gives 8 segments and 4 rings, so 1 + 3 × 8 + 1 = 26 vertices. Below 3 segments
  // the ellipsoid would have no volume.
  const int around = n < 3 ? 3 : n;
  const int rings = around / 2 < 2 ? 2 : around / 2;
  const double r[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
  const std::uint32_t top = addVertex(m, 0, r[1], 0);
  for (int k = 1; k < rings; ++k) {
    // Polar angles run from π/rings to π(rings−1)/rings; the poles themselves are the single top
    // and bottom vertices.
    const double polar = kPi * k / rings;
    for (int a = 0; a < around; ++a) {
      const double azimuth = 2 * kPi * a / around;
      addVertex(m, r[0] * std::sin(polar) * std::cos(azimuth), r[1] * std::cos(polar),
                r[2] * std::sin(polar) * std::sin(azimuth));
    }
  }
  const std::uint32_t bottom = addVertex(m, 0, -r[1], 0);
  // Ring vertices start at index 1, after the top vertex. The a % around wraps segment `around`
  // back to 0, which closes the seam.
  auto ring = [&](int k, int a) { return 1 + static_cast<std::uint32_t>((k - 1) * around + (a % around)); };
  for (int a = 0; a < around; ++a) addTriangle(m, top, ring(1, a + 1), ring(1, a));
  // Bands join consecutive rings; with only 2 rings there is a single ring and no band, just the
  // two pole fans.
  for (int k = 1; k + 1 < rings; ++k)
    for (int a = 0; a < around; ++a) {
      addTriangle(m, ring(k, a), ring(k, a + 1), ring(k + 1, a + 1));
      addTriangle(m, ring(k, a), ring(k + 1, a + 1), ring(k + 1, a));
    }
  for (int a = 0; a < around; ++a) addTriangle(m, bottom, ring(rings - 1, a), ring(rings - 1, a + 1));
  return m;
}

BodyMesh makeCylinderMesh(const std::array<double, 3>& size, int n) {
  BodyMesh m;
  const int around = n < 3 ? 3 : n;
  const double rx = size[0] / 2, hy = size[1] / 2, rz = size[2] / 2;
  const std::uint32_t topCentre = addVertex(m, 0, hy, 0);
  const std::uint32_t bottomCentre = addVertex(m, 0, -hy, 0);
  // Separate rim vertices for the caps and the wall, so each has its own normal.
  auto rim = [&](double y) {
    const std::uint32_t first = static_cast<std::uint32_t>(m.positions.size() / 3);
    for (int a = 0; a < around; ++a) {
      const double azimuth = 2 * kPi * a / around;
      addVertex(m, rx * std::cos(azimuth), y, rz * std::sin(azimuth));
    }
    return first;
  };
  // Four rims of `around` vertices each follow the two centres: n = 3 gives 2 + 12 = 14 vertices
  // and 12 triangles.
  const std::uint32_t topCap = rim(hy), bottomCap = rim(-hy), topWall = rim(hy), bottomWall = rim(-hy);
  const auto A = static_cast<std::uint32_t>(around);
  for (std::uint32_t a = 0; a < A; ++a) {
    // The last segment wraps to the first rim vertex.
    const std::uint32_t b = (a + 1) % A;
    addTriangle(m, topCentre, topCap + b, topCap + a);
    addTriangle(m, bottomCentre, bottomCap + a, bottomCap + b);
    addTriangle(m, bottomWall + a, topWall + a, topWall + b);
    addTriangle(m, bottomWall + a, topWall + b, bottomWall + b);
  }
  return m;
}

bool loadObjMesh(const std::string& path, double scale, BodyMesh& mesh, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the mesh file '" + path + "'";
    return false;
  }
  BodyMesh fresh;
  std::string line;
  std::size_t lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    // The file is read in binary mode, so a CRLF line keeps its '\r' until it is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string tag;
    // A successful >> yields a non-empty tag, so tag[0] exists. Tags other than v and f fall
    // through and are ignored.
    if (!(words >> tag) || tag[0] == '#') continue;
    if (tag == "v") {
      double p[3];
      if (!(words >> p[0] >> p[1] >> p[2])) return fail("a vertex needs three numbers");
      for (double v : p)
        if (!std::isfinite(v * scale) || std::fabs(v * scale) > 1e9) return fail("a vertex coordinate is out of range");
      if (fresh.positions.size() / 3 >= kMaxObjVertices) return fail("too many vertices");
      addVertex(fresh, p[0] * scale, p[1] * scale, p[2] * scale);
    } else if (tag == "f") {
      std::vector<std::uint32_t> corners;
      std::string corner;
      // Faces may only refer to vertices that appear earlier in the file.
      const long long count = static_cast<long long>(fresh.positions.size() / 3);
      while (words >> corner) {
        // "i", "i/t", "i//n" or "i/t/n": the vertex index comes first.
        const std::string first = corner.substr(0, corner.find('/'));
        long long index = 0;
        const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), index);
        // The index must consume the whole text before any '/'. So "3a", "/2" and 0 are rejected.
        if (ec != std::errc() || end != first.data() + first.size() || index == 0)
          return fail("'" + corner + "' is not a vertex index");
        // OBJ counts from 1; a negative index counts back from the last vertex. With 10 vertices,
        // 3 resolves to 2 and −1 to 9.
        const long long resolved = index > 0 ? index - 1 : count + index;
        if (resolved < 0 || resolved >= count)
          return fail("vertex index " + first + " is outside the " + std::to_string(count) + " vertices read so far");
        corners.push_back(static_cast<std::uint32_t>(resolved));
      }
      if (corners.size() < 3) return fail("a face needs at least three corners");
      // Polygons become fans around the first corner: a quad 0,1,2,3 gives (0,1,2) and (0,2,3).
      for (std::size_t k = 1; k + 1 < corners.size(); ++k) addTriangle(fresh, corners[0], corners[k], corners[k + 1]);
      if (fresh.triangles.size() / 3 >= kMaxObjVertices) return fail("too many faces");
    }
  }
  // A file that has vertices but no faces fails here.
  if (fresh.triangles.empty()) {
    error = path + ": no faces";
    return false;
  }
  mesh = std::move(fresh);
  return true;
}

}  // namespace swtool
