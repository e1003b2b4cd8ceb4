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

}  // namespace swtool

class SWMalla;
namespace vantor {
class Wave;
}

namespace swtool {

struct Scene;
struct SurfaceSettings;
struct WaveSettings;

/// How a parameter is typed in the scene file.
enum class ParamType {
  Number,
  Integer,
  Boolean,  // held as 1 or 0 among the numbers
  /// A string (a folder, a formula, a mode). `min` and `max` bound its length
  /// in bytes; when `choices` is not empty it must be one of them.
  Text,
  /// An array of objects, each read with the table `fields` (numbers, texts
  /// or lists again); `min` and `max` bound the number of items.
  List,
};

/// One parameter that a wave kind (or a body) exposes: its scene key, type,
/// default and the closed range [min, max] it must lie in (open below when
/// `minExclusive`). A kind whose library default depends on the surface or
/// the scene (a seed, a speed of half a polygon side per frame) leaves the
/// parameter unset when the scene does not give it and says so in
/// `defaultText`, which `swcore info` then shows instead of the value.
struct ParamInfo {
  std::string_view key;
  ParamType type;
  double defaultValue;
  double min;
  double max;
  bool minExclusive;
  std::string_view unit;
  std::string_view help;
  std::string_view defaultText = {};
  std::span<const ParamInfo> fields = {};              // List: the keys of each item
  std::span<const std::string_view> choices = {};      // Text: the allowed values, if limited
  std::string_view defaultString = {};                 // Text: the default
  bool required = false;                               // the scene must give it
};

/// The values of one scene object read with a parameter table, every key of
/// the table present (its default when the scene leaves it out). Asking for
/// a key the table does not have, or for a key as the wrong type, is a fault
/// of the tool's own tables: it throws std::logic_error naming the key,
/// rather than quietly answering zero.
struct ParamValues {
  /// Number, Integer and Boolean parameters.
  std::map<std::string, double, std::less<>> params;
  /// Text parameters.
  std::map<std::string, std::string, std::less<>> texts;
  /// List parameters: one set of values per item, in the scene's order.
  std::map<std::string, std::vector<ParamValues>, std::less<>> lists;
  /// Whether the scene gave the parameter itself (not its default).
  std::map<std::string, bool, std::less<>> given;

  double param(std::string_view key) const;
  const std::string& text(std::string_view key) const;
  const std::vector<ParamValues>& list(std::string_view key) const;
  bool isGiven(std::string_view key) const;
};

/// What a kind's creation gets besides its own values.
struct WaveCreation {
  /// A seed from the scene's seed and the wave's place, for kinds whose
  /// randomness the scene does not seed itself.
  std::uint32_t derivedSeed = 0;
  const Scene* scene = nullptr;
};

/// A wave kind as the scene names it: its parameters and everything the
/// tool does with them. Adding a kind is one row of `waveKinds()` (in
/// SceneWaves.cpp) with its table and these routines; nothing else in the
/// tool names kinds.
struct WaveKindInfo {
  std::string_view kind;         // scene name, e.g. "gerstner"
  std::string_view libraryName;  // the wave's type name in the library, e.g. "Gerstner"
  std::string_view help;
  std::span<const ParamInfo> params;
  /// Checks between parameters, or against the surface and frames (read
  /// before the waves), after each parameter passed its own range: appends
  /// errors under `path` (the wave's, e.g. "$.waves[2]"). May be null.
  void (*check)(const WaveSettings& wave, const Scene& scene, const std::string& path,
                std::vector<SceneError>& errors) = nullptr;
  /// Creates the library wave with every parameter it can take before it is
  /// attached. Null with `error` (its path relative to the wave's, or empty)
  /// when the library refuses a value.
  vantor::Wave* (*create)(const WaveSettings& wave, const WaveCreation& creation, SceneError& error) = nullptr;
  /// Sets what the wave takes only once it is on the surface (the springs
  /// kinds choose their defaults from the surface at the first attachment).
  /// False with `error` as for `create`. May be null.
  bool (*attached)(vantor::Wave& wave, const WaveSettings& settings, const SWMalla& mesh,
                   SceneError& error) = nullptr;
  /// Bytes the wave holds beyond the per-vertex records every wave keeps
  /// (a tile, flags, a point list). May be null.
  std::uint64_t (*memoryBytes)(const WaveSettings& wave, std::uint64_t vertices) = nullptr;
  /// Fills, when the scene leaves them out, parameters whose defaults
  /// follow the surface (read before the waves). May be null.
  void (*fitToSurface)(const SurfaceSettings& surface, WaveSettings& wave) = nullptr;

  // For the sea estimate of `swcore info`:
  /// Whether the surface at time t depends on t alone (nothing carried from
  /// step to step), so that a coarse copy stepped at any rate shows the same sea.
  bool dependsOnTimeOnly = false;
  /// Wavelength (m) and period (s) of the component with the most energy;
  /// left at 0 where the kind has none (noise) or it stands still. May be null.
  void (*dominant)(const WaveSettings& wave, double& wavelength, double& period) = nullptr;
  /// Makes the wave cheaper for the coarse copy without changing its
  /// heights much (a smaller FFT tile). May be null.
  void (*coarsen)(WaveSettings& wave) = nullptr;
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

struct WaveSettings : ParamValues {
  std::string kind;
  std::string name;  // empty: the library's default name ("Spectrum01", ...)
  double weight = 1.0;
  bool active = true;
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
struct BodySettings : ParamValues {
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
  /// Every key of `bodyParams()` sits in the values, defaults filled in.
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
  /// Folder of the scene file, where relative paths in it start; empty for
  /// the built-in scene (and for text parsed without a file).
  std::string folder;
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
