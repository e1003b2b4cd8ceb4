#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/OutputFormats.h"

namespace swtool {

/// One problem found in a scene: where (a JSON path such as
/// "$.waves[1].amplitude") and what, in plain words.
struct SceneError {
  std::string path;
  std::string message;
};

/// How a wave parameter is typed in the scene file.
enum class ParamType { Number, Integer, Boolean };

/// One parameter that a wave kind exposes: its scene key, type, default and
/// the closed range [min, max] it must lie in (open below when `minExclusive`).
struct ParamInfo {
  std::string_view key;
  ParamType type;
  double defaultValue;
  double min;
  double max;
  bool minExclusive;
  std::string_view unit;
  std::string_view help;
};

/// A wave kind as the scene names it, with every parameter it exposes.
struct WaveKindInfo {
  std::string_view kind;         // scene name, e.g. "gerstner"
  std::string_view libraryName;  // the wave's type name in the library, e.g. "Gerstner"
  std::string_view help;
  std::span<const ParamInfo> params;
};

/// Every wave kind the scene format knows, in documentation order.
std::span<const WaveKindInfo> waveKinds();
const WaveKindInfo* findWaveKind(std::string_view kind);

struct SurfaceSettings {
  double sizeX = 10.0;  // metres along x
  double sizeZ = 10.0;  // metres along z
  double polygonSize = 0.2;  // side of the grid's triangles, metres
  std::array<double, 3> position{0.0, 0.0, 0.0};  // metres
  std::array<double, 3> angles{0.0, 0.0, 0.0};    // degrees
  int axis = 1;
  int frameRate = 25;  // frames per second; one step per frame
  int workers = 1;
};

struct WaveSettings {
  std::string kind;
  std::string name;  // empty: the library's default name ("Spectrum01", ...)
  double weight = 1.0;
  bool active = true;
  /// Every parameter of the kind, defaults filled in, by scene key.
  std::map<std::string, double, std::less<>> params;
  /// Whether the scene gave the parameter itself (not its default).
  std::map<std::string, bool, std::less<>> given;

  double param(std::string_view key) const;
  bool isGiven(std::string_view key) const;
};

/// Foam deposited where the surface folds: wherever the folding measure
/// (1 − the smaller eigenvalue of the horizontal map's Jacobian; 0 for a
/// flat sea, above 1 where crests fold over) passes `threshold`, each second
/// adds amount · (measure − threshold) to the foam there.
struct FoldingFoam {
  double threshold = 0.5;
  double amount = 0.0;  // 0: off
};

/// The foam layer (on when the scene has a "foam" block).
struct FoamSettings {
  bool enabled = false;
  int resolution = 128;        // texture cells per side, and image pixels per side
  double diffusion = 0.85;     // m²/s in cells: dt · diffusion ≤ 1/4 keeps the step stable
  double dissipation = 0.01;   // density lost per second
  std::string depthMap;        // grey PNG or JPEG setting each vertex's depth factor; relative to the scene file
  FoldingFoam folding;         // from the FFT ocean's own folding measure
  FoldingFoam crests;          // from the mesh itself: every wave kind, the swell included
};

/// The shapes a scene body may take.
enum class BodyShape { Box, Sphere, Cylinder, Mesh };
/// How a scene body moves: held at its pose, keyframed, or floating freely.
enum class BodyMotion { Fixed, Keys, Free };

/// One key of a keyframed body: at `time` (seconds) the body's origin is at
/// `position` (m) with `rotation` (degrees about x, then y, then z).
struct BodyKey {
  double time = 0.0;
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<double, 3> rotation{0.0, 0.0, 0.0};
};

/// A floating body of the scene.
struct BodySettings {
  std::string name;
  BodyShape shape = BodyShape::Box;
  /// Primitives: extents along x, y, z in metres (a sphere is an ellipsoid
  /// of these diameters, a cylinder stands along y).
  std::array<double, 3> size{1.0, 1.0, 1.0};
  std::string file;  // OBJ file of a mesh body, relative to the scene file
  /// Pose of the body's origin (a primitive's centre, a mesh's own origin).
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<double, 3> rotation{0.0, 0.0, 0.0};  // degrees about x, then y, then z
  /// Centre of gravity in the body's own frame; the volume's centroid when not given.
  std::optional<std::array<double, 3>> centerOfGravity;
  std::string wake;  // name of the scene wave the body writes its wake into; empty: none
  BodyMotion motion = BodyMotion::Fixed;
  std::vector<BodyKey> keys;
  bool active = true;
  /// Every numeric key of `bodyParams()`, defaults filled in.
  std::map<std::string, double, std::less<>> params;
  std::map<std::string, bool, std::less<>> given;

  double param(std::string_view key) const;
  bool isGiven(std::string_view key) const;
};

/// The numeric keys of a scene body, with defaults and ranges.
std::span<const ParamInfo> bodyParams();

struct OutputSettings {
  std::string directory = "swcore-out";
  std::string name = "surface";
  unsigned formats = defaultOutputs();  // bit mask over outputFormats()
};

/// First and last frame to write, both inclusive, counted from 1. Frame f is
/// the surface after f steps of 1/frameRate seconds.
struct FrameRange {
  int first = 1;
  int last = 100;
  int count() const { return last - first + 1; }
};

struct Scene {
  std::string description;
  std::uint32_t seed = 1;
  FrameRange frames;
  SurfaceSettings surface;
  std::vector<WaveSettings> waves;
  FoamSettings foam;
  std::vector<BodySettings> bodies;
  OutputSettings outputs;
};

/// Limits that keep a scene inside what the library and the file formats can hold.
inline constexpr int kMaxFrame = 1000000;
inline constexpr int kMaxWorkers = 64;
inline constexpr std::uint64_t kMaxVertices = 16u * 1024u * 1024u;

/// Parses and checks a scene. On success returns it; otherwise returns
/// nothing and `errors` holds every problem found, each with its path.
std::optional<Scene> parseScene(std::string_view text, std::vector<SceneError>& errors);

/// Parses "--frames" values: "N" (frames 1 to N) or "A-B". Empty string on success.
std::string parseFrameRange(std::string_view text, FrameRange& range);

/// Vertex and face counts of the regular grid a surface setting builds
/// (computed without building it, so absurd sizes are refused up front).
struct GridSize {
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::uint64_t vertices = 0;
  std::uint64_t faces = 0;
};
GridSize gridSizeOf(double sizeX, double sizeZ, double side);

}  // namespace swtool
