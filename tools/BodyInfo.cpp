/*
 * Builds a plain-text summary of a scene's rigid bodies: shape and size, triangle count, volume,
 * mass, whether each floats, its motion and its wake wave. `bodyMeshOf` turns a body's settings
 * into a triangle mesh by generating a box, sphere or cylinder, or by loading an OBJ file.
 * `describeBodies` calls it per body, so a mesh that cannot be read is reported in the text
 * instead of ending the summary. Numbers are printed with four significant digits.
 */
#include "tools/BodyInfo.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "tools/RigidBody.h"

namespace swtool {

namespace {

constexpr double kWaterDensity = 1000.0;  // kg/m³

std::string number(double v) {
  // Four significant digits are enough to read a scene.
  char digits[32];
  // The general format with precision 4 gives, for example, 1234.56 as "1235" and 0.5 as "0.5".
  const auto result = std::to_chars(digits, digits + sizeof(digits), v, std::chars_format::general, 4);
  return std::string(digits, result.ptr);
}

std::string vectorText(const std::array<double, 3>& v) {
  std::string text = "(";
  text += number(v[0]);
  text += ", ";
  text += number(v[1]);
  text += ", ";
  text += number(v[2]);
  text += ")";
  return text;
}

const char* shapeName(BodyShape shape) {
  switch (shape) {
    case BodyShape::Box:
      return "box";
    case BodyShape::Sphere:
      return "sphere";
    case BodyShape::Cylinder:
      return "cylinder";
    case BodyShape::Mesh:
      return "mesh";
  }
  // Reached only for a shape value outside the listed cases.
  return "?";
}

std::string motionText(const BodySettings& b) {
  switch (b.motion) {
    case BodyMotion::Fixed:
      return std::string("held at ") + vectorText(b.position) + " m";
    case BodyMotion::Free:
      return std::string("floats freely from ") + vectorText(b.position) + " m";
    case BodyMotion::Keys:
      break;
  }
  if (b.keys.empty()) return "keyed, no keys";
  const BodyKey& first = b.keys.front();
  const BodyKey& last = b.keys.back();
  // The path length sums straight segments between consecutive keys. For example, keys at (0,0,0)
  // at t = 0 and (3,4,0) at t = 2 give 5 m at 2.5 m/s.
  double path = 0.0;
  for (std::size_t k = 1; k < b.keys.size(); ++k) {
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) d2 += std::pow(b.keys[k].position[i] - b.keys[k - 1].position[i], 2);
    path += std::sqrt(d2);
  }
  std::string text = std::string("keyed, ") + std::to_string(b.keys.size()) + (b.keys.size() == 1 ? " key" : " keys") +
                     std::string(" from t = ") + number(first.time) + std::string(" s at ") +
                     vectorText(first.position) + " m";
  if (b.keys.size() > 1) {
    text += std::string(" to t = ") + number(last.time) + std::string(" s at ") + vectorText(last.position) + " m";
    const double span = last.time - first.time;
    // The guard skips the average speed when the keys span no time, avoiding a division by zero.
    if (span > 0.0)
      text += std::string(", ") + number(path) + std::string(" m at ") + number(path / span) + " m/s on average";
  }
  return text;
}

}  // namespace

bool bodyMeshOf(const BodySettings& settings, const std::string& sceneDir, BodyMesh& mesh, std::string& error) {
  // The subdivision count is truncated to an integer; spheres and cylinders get four times as many
  // segments.
  const int n = static_cast<int>(settings.param("subdivisions"));
  switch (settings.shape) {
    case BodyShape::Box:
      mesh = makeBoxMesh(settings.size, n);
      return true;
    case BodyShape::Sphere:
      mesh = makeSphereMesh(settings.size, 4 * n);
      return true;
    case BodyShape::Cylinder:
      mesh = makeCylinderMesh(settings.size, 4 * n);
      return true;
    case BodyShape::Mesh:
      break;
  }
  std::filesystem::path file(settings.file);
  // A relative file name is taken from the scene's folder. With an empty `sceneDir` it stays
  // relative to the working directory.
  if (file.is_relative() && !sceneDir.empty()) file = std::filesystem::path(sceneDir) / file;
  return loadObjMesh(file.string(), settings.param("scale"), mesh, error);
}

std::string describeBodies(const Scene& scene, const std::string& sceneDir) {
  // A scene without bodies gives an empty string, with no "bodies:" line.
  if (scene.bodies.empty()) return {};
  std::string text = std::string("bodies:   ") + std::to_string(scene.bodies.size()) + "\n";
  for (std::size_t i = 0; i < scene.bodies.size(); ++i) {
    const BodySettings& b = scene.bodies[i];
    text += "  [";
    text += std::to_string(i);
    text += "] ";
    text += b.name;
    text += ": ";
    text += shapeName(b.shape);
    if (b.shape == BodyShape::Mesh)
      text += std::string(" from ") + b.file +
              (b.param("scale") != 1.0 ? std::string(" times ") + number(b.param("scale")) : "");
    else
      text += std::string(" ") + number(b.size[0]) + std::string(" x ") + number(b.size[1]) + std::string(" x ") +
              number(b.size[2]) + " m";
    text += b.active ? "" : ", inactive";
    text += "\n";

    BodyMesh mesh;
    std::string error;
    if (!bodyMeshOf(b, sceneDir, mesh, error)) {
      text += std::string("       cannot read its mesh: ") + error + "\n";
    } else {
      const MassProperties properties = massProperties(mesh.positions, mesh.triangles);
      const double volume = properties.volume;
      const bool given = b.isGiven("mass");
      // A given mass wins; otherwise mass is density times the mesh volume.
      const double mass = given ? b.param("mass") : b.param("density") * volume;
      // The triangle list holds three indices per triangle.
      text += std::string("       ") + std::to_string(mesh.triangles.size() / 3) + std::string(" triangles, volume ") +
              number(volume) + std::string(" m3, mass ") + number(mass) + " kg" +
              (given ? " (given)" : std::string(" (density ") + number(b.param("density")) + " kg/m3)");
      // Near-zero volume, as from a degenerate mesh, skips the floating estimate rather than
      // dividing by it.
      if (volume > 1e-12) {
        // At rest a floating body displaces its own mass of water.
        const double share = mass / (kWaterDensity * volume);
        if (share < 1.0)
          text += std::string(": floats with ") + number(100.0 * share) + " % of its volume under water";
        else
          text += ": sinks (heavier than the water it displaces)";
      }
      text += "\n";
    }
    // The motion line is written even when the mesh could not be read.
    text += std::string("       motion: ") + motionText(b) + "\n";
    text += std::string("       wake: ") +
            (b.wake.empty() ? std::string("none") : std::string("into wave '") + b.wake + "'") + "\n";
  }
  return text;
}

}  // namespace swtool
