#pragma once

#include <cstdint>
#include <memory>

#include "swcore/common/Export.h"
#include "swcore/waves/StatisticalOceanSurface_OwnFFT.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// A statistical ocean over the whole surface: one periodic FFT tile
/// (`StatisticalOceanSurface_OwnFFT`) built from wind, depth and spectrum
/// shape, advanced once per step in `preIntegra` and sampled bilinearly at
/// every vertex in `Integra`. The tile spans the mesh's rest box exactly
/// once, rows along x and columns along z; a vertex on the box's far edge
/// samples the tile's first row or column again (the tile is periodic).
/// Writes the displacement (Dx, height, Dz) of each vertex, not its velocity.
///
/// A rest box that is flat in x (or z) — a mesh that is a single line or
/// point — has no extent to spread the tile over along that axis: every
/// vertex then samples the tile's first row (or column), so a line of
/// vertices follows the ocean's profile along its length and a point
/// follows cell (0, 0). Vertices whose rest position maps to no finite cell
/// get no displacement.
///
/// Bound fields (`boundFields`, bound in the pool by `setUsrParamBlock`):
/// 40233 → `heightScale`, 40228 → `depth`, 40230 → `windSpeed`, 40231 →
/// `windDirection`, 40263 → `oppositeFactor`, 40232 → `choppyFactor`. Only
/// `heightScale` acts at once; the others reach the tile at the next `init`.
class SWCORE_API DVStatisticalOceanWave : public Wave {
 public:
  static constexpr int kParamHeightScale = 40233;
  static constexpr int kParamDepth = 40228;
  static constexpr int kParamWindSpeed = 40230;
  static constexpr int kParamWindDirection = 40231;
  static constexpr int kParamOppositeFactor = 40263;
  static constexpr int kParamChoppyFactor = 40232;
  /// Largest tile: 2¹² = 4096 cells a side.
  ///
  /// What a tile costs: a tile of 2^p × 2^p cells holds about 71 bytes a
  /// cell (h₀ and its mirror, wave vectors and numbers, three half spectra,
  /// three result grids, the per-mode frequency and direction tables, and the
  /// wave's bordered copy of the frame), plus a 1 MiB table of random draws
  /// while it is built; building it and every frame take time in proportion
  /// (a frame is three FFTs of the tile). So a stored record or a setter can
  /// make the wave allocate about 4.7 MB at p = 8 (the default), 75 MB at
  /// p = 10, 300 MB at p = 11 and 1.2 GB at p = 12. A host that reads
  /// streams it did not write, or has less memory to give, lowers the
  /// ceiling with `setResolutionCeiling`.
  static constexpr std::int32_t kMaxResolutionPower = 12;

  /// The largest `resolutionPower` this process accepts from a stream, a
  /// setter or the constructor's default: `power` clamped to 0 …
  /// kMaxResolutionPower (kMaxResolutionPower until a host sets it). Checked
  /// before anything is allocated. Process-wide; set it from the host's
  /// thread while no wave is being read or built.
  static void setResolutionCeiling(std::int32_t power);
  static std::int32_t getResolutionCeiling();

  /// Kind 8 with the ocean kind bit; a 256 × 256 tile (2⁸, or 2 to the
  /// ceiling when that is lower) of 500 m over 200 m of water, 30 m/s wind
  /// at 45°, choppy factor 0.8; builds the tile.
  DVStatisticalOceanWave();
  DVStatisticalOceanWave(const DVStatisticalOceanWave&) = delete;
  DVStatisticalOceanWave& operator=(const DVStatisticalOceanWave&) = delete;

  void updateWave() override {}
  /// Rebuilds the tile from the fields (M = N = 2^`resolutionPower`). Keeps
  /// the previous tile when `resolutionPower` is outside 0 … the ceiling.
  void init() override;
  /// `Wave::reset`, then the tile at the surface's current time and every
  /// vertex sampled (`t` is not used).
  void reset(bool keepInitial, double t) override;
  /// Host thread, once per step: the tile at `time` (seconds), scaled by
  /// `heightScale`. The tile's passes use the workspace's worker count.
  void preIntegra(const double& time) override;
  /// Worker thread: `Integra_Wave_StatSpectrum`.
  void Integra(double time, int first, int last) override;
  void CalculateAccels(int, int) override {}
  /// "OceanStatisticalSpectrum".
  const VT_String& getTypeName() const override;
  BoundFields boundFields() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// Samples the tile of the last `preIntegra` at vertices first … last−1
  /// (clipped to the mesh); `time` is not used. Reads the tile only, so
  /// workers may run it at once over disjoint ranges.
  void Integra_Wave_StatSpectrum(double time, int first, int last);

  /// The envelope, a byte telling whether a tile exists, the tile's
  /// parameters, the pool's animation records, then the seed.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// The layout of the scene file's version (the workspace's `fileVersion`).
  /// All or nothing: a short record, a stored `resolutionPower` outside
  /// 0 … the ceiling (`getResolutionCeiling`), or a stored value that is not
  /// finite or out of its range — a depth or a tile size that is not a
  /// positive length, a negative wind speed or small-wave length — returns
  /// false (stream marked failed) and leaves the wave and its tile as they
  /// were. After a good read the tile is rebuilt (`init`) with the seed held
  /// before reading; a stored seed acts at the next `init`.
  template <typename Stream>
  bool readFromT(Stream& stream);

  const StatisticalOceanSurface_OwnFFT* getOceanTile() const { return oceanTile.get(); }
  /// Whether each frame of the tile also makes its folding measure
  /// (`texture_ij`: six more inverse FFTs per frame). Off by default; kept
  /// when the tile is rebuilt. Not part of the stored record.
  void setFoldingMeasure(bool on);
  bool getFoldingMeasure() const { return foldingMeasure; }

  std::int32_t getResolutionPower() const { return resolutionPower; }
  /// False (nothing changed) outside 0 … the ceiling; acts at the next `init`.
  bool setResolutionPower(std::int32_t power);
  /// Scale of the tile's heights and displacements (dimensionless).
  const float& getHeightScale() const { return heightScale; }
  void setHeightScale(const float& v) { heightScale = v; }
  /// Metres: the tile's side along x and z. False (nothing changed) for a
  /// size that is not a positive length; acts at the next `init`.
  const float& getPatchSize() const { return patchSize; }
  bool setPatchSize(const float& v);
  /// Metres of water under the waves.
  const float& getDepth() const { return depth; }
  void setDepth(const float& v) { depth = v; }
  /// Metres per second.
  const float& getWindSpeed() const { return windSpeed; }
  void setWindSpeed(const float& v) { windSpeed = v; }
  /// Degrees from +x towards +z.
  const float& getWindDirection() const { return windDirection; }
  void setWindDirection(const float& v) { windDirection = v; }
  const float& getChoppyFactor() const { return choppyFactor; }
  void setChoppyFactor(const float& v) { choppyFactor = v; }
  std::int32_t getSeed() const { return seed; }
  void setSeed(std::int32_t v) { seed = v; }
  const float& getSpectrumAmplitude() const { return spectrumAmplitude; }
  void setSpectrumAmplitude(const float& v) { spectrumAmplitude = v; }
  const float& getOppositeFactor() const { return oppositeFactor; }
  void setOppositeFactor(const float& v) { oppositeFactor = v; }
  const float& getDirectionalExponent() const { return directionalExponent; }
  void setDirectionalExponent(const float& v) { directionalExponent = v; }
  /// Metres: waves shorter than this are suppressed.
  const float& getSmallWaveLength() const { return smallWaveLength; }
  void setSmallWaveLength(const float& v) { smallWaveLength = v; }
  bool isChoppy() const { return choppy; }
  void setChoppy(bool on) { choppy = on; }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  // The record after the envelope, and the seed after the animation
  // records; the layout is in the source.
  struct StreamFields {
    unsigned char hasTile;
    std::int32_t resolutionPower;
    float depth, windSpeed, windDirection, choppyFactor;
    unsigned char choppy;
    float heightScale, patchSize, smallWaveLength, oppositeFactor;
    std::int32_t seed;
  };
  StreamFields currentFields() const;
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  template <typename Io>
  bool streamTail(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);

  // One cell of the tile's last frame as `Integra` reads it. 16 bytes.
  struct TileSample {
    float dx;
    float height;
    float dz;
    float unused;
  };

  void copyTileSamples();

  std::unique_ptr<StatisticalOceanSurface_OwnFFT> oceanTile;
  bool foldingMeasure = false;
  std::int32_t resolutionPower = 8;
  float heightScale = 0.006f;
  float patchSize = 500.0f;
  float depth = 200.0f;
  float windSpeed = 30.0f;
  float windDirection = 45.0f;
  float choppyFactor = 0.8f;
  std::int32_t seed = 4217;
  float spectrumAmplitude = 0.00001f;
  float oppositeFactor = 0.5f;
  float directionalExponent = 2.0f;
  float smallWaveLength = 0.1f;
  bool choppy = true;

  // The tile's last frame, interleaved so that a vertex reads its four cells
  // from two pairs of neighbours instead of twelve scattered floats, with a
  // border: row M and column N repeat row and column 0, so the neighbours
  // of a cell need no wrap. (M + 1) × (N + 1) cells; empty until a frame.
  Array<TileSample> samples;
  int sampleRows = 0;
  int sampleColumns = 0;
};

}  // namespace vantor
