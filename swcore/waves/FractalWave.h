#pragma once

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"
#include "swcore/waves/RotationPair.h"
#include "swcore/waves/Wave.h"

namespace vantor {

struct FractalSampler;

/// Drifting fractal relief: the height of each vertex is a sum of `octaves`
/// octaves of gradient noise (the process-wide table, see GradientNoise.h)
/// sampled at the vertex's rest position, turned by `angle`, scaled by
/// `scaleX`/`scaleZ` and moved with time by `speed`. Writes the vertical
/// displacement, and once time runs (t > 0, dt > 0) the vertical velocity as
/// the change of height over the last step.
///
/// Bound fields (`boundFields`, bound in the pool by `setUsrParamBlock`):
/// 321 → `amplitude`, 320 → `angle`, 327 → `detail`, 324 → `speed`, 322 →
/// `scaleX`, 323 → `scaleZ`.
///
/// `angle` and the rotation pair: the pair is kept as derived in the
/// constructor, by `setAngle`, or as read from a stream, for as long as
/// `angle` keeps the value it belongs to. When a host animates `angle`, the
/// next `preIntegra`, `reset` or `Integra` turns the pattern to the new angle.
class SWCORE_API FractalWave : public Wave {
 public:
  static constexpr int kParamAmplitude = 321;
  static constexpr int kParamAngle = 320;
  static constexpr int kParamDetail = 327;
  static constexpr int kParamSpeed = 324;
  static constexpr int kParamScaleX = 322;
  static constexpr int kParamScaleZ = 323;
  /// Most octaves a wave takes (from a setter or a stream).
  static constexpr int kMaxOctaves = 64;

  /// Kind 3, the fractal kind bit; amplitude 0.5, angle 0, roughness 1.5,
  /// lacunarity 2, 4 octaves, detail 1, speed 1, scales 1, seed 665.
  FractalWave();
  FractalWave(const FractalWave&) = delete;
  FractalWave& operator=(const FractalWave&) = delete;

  void updateWave() override {}
  /// `Wave::reset`, then the heights of all vertices (`t` is not used: the
  /// surface's time is).
  void reset(bool keepInitial, double t) override;
  /// Binds to `s`, sizes the records and computes every height.
  void setWaveSurface(WaveSurface* s) override;
  /// Host thread: moves `offset` with the new time and follows an animated `angle`.
  void preIntegra(const double& time) override;
  /// Worker thread: vertices first … last−1 (`time` is not used: the
  /// surface's is). An empty range is empty, never "all".
  void Integra(double time, int first, int last) override;
  void CalculateAccels(int, int) override {}
  /// "Fractal".
  const VT_String& getTypeName() const override;
  BoundFields boundFields() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// Host thread: heights of vertices first … last−1; first = last = 0 means
  /// every vertex. Also stores the drifted `offset`.
  void IntegraFractalWave(int first, int last);
  void IntegraFractalWave() { IntegraFractalWave(0, 0); }
  /// Rebuilds `weights` from `roughness`, `lacunarity` and `octaves`:
  /// weights[i] = (lacunarity^i)^(−roughness), i = 0 … octaves.
  void UpdateOctaves();
  /// Rebuilds the process-wide noise table from `seed`: every fractal wave
  /// of the process changes. Host thread, never while a step runs.
  void UpdateSeed();

  /// The envelope and the fields (see the stream layout in the source), then
  /// the pool's animation records.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// All or nothing: an octave count below 0 or above kMaxOctaves, or a short
  /// record, returns false (stream marked failed) and leaves the wave as it was.
  template <typename Stream>
  bool readFromT(Stream& stream);

  // --- Accessors ---------------------------------------------------------------

  const double& getAmplitude() const { return amplitude; }
  double& refAmplitude() { return amplitude; }
  void setAmplitude(const double& v) { amplitude = v; }
  /// Degrees about the vertical axis.
  const float& getAngle() const { return angle; }
  float& refAngle() { return angle; }
  /// Stores the angle and derives the rotation pair from it.
  void setAngle(const float& degrees);
  float getCosAngle() const { return rotation.getCos(); }
  float getSinAngle() const { return rotation.getSin(); }
  /// Roughness H and lacunarity; their setters rebuild the weights.
  const double& getRoughness() const { return roughness; }
  void setRoughness(const double& v);
  const double& getLacunarity() const { return lacunarity; }
  void setLacunarity(const double& v);
  const int& getOctaves() const { return octaves; }
  /// False, changing nothing, outside 0 … kMaxOctaves; else rebuilds the weights.
  bool setOctaves(const int& n);
  const Vector3<double>& getOffset() const { return offset; }
  void setOffset(const Vector3<double>& v) { offset = v; }
  const Array<double>& getWeights() const { return weights; }
  const double& getDetail() const { return detail; }
  double& refDetail() { return detail; }
  void setDetail(const double& v) { detail = v; }
  const double& getSpeed() const { return speed; }
  double& refSpeed() { return speed; }
  void setSpeed(const double& v) { speed = v; }
  const double& getScaleX() const { return scaleX; }
  double& refScaleX() { return scaleX; }
  void setScaleX(const double& v) { scaleX = v; }
  const double& getScaleZ() const { return scaleZ; }
  double& refScaleZ() { return scaleZ; }
  void setScaleZ(const double& v) { scaleZ = v; }
  const int& getSeed() const { return seed; }
  void setSeed(const int& v) { seed = v; }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  friend class LegacyWave;  // converts old records through the stream's fields
  // The record after the envelope; its layout is in the source.
  struct StreamFields {
    double amplitude;
    float angle, cosAngle, sinAngle;
    double roughness, lacunarity;
    std::int32_t octaves;  // the stored weights' count
    Vector3<double> offset;
    double detail, speed, scaleX, scaleZ;
    unsigned char hasWeights;
    Array<double> weights;
  };
  StreamFields currentFields() const;
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);

  /// The offset the drift gives at time t: (speed·t, speed·t, offset.z), all 0 but y at t = 0.
  Vector3<double> driftedOffset(double t) const;
  void makeSampler(double t, FractalSampler& sampler) const;
  void integrateRange(int first, int last);

  double amplitude = 0.5;
  float angle = 0.0f;
  RotationPair rotation;
  double roughness = 1.5;
  double lacunarity = 2.0;
  int octaves = 4;
  Vector3<double> offset;
  Array<double> weights;  // octaves + 1 entries
  double detail = 1.0;
  double speed = 1.0;
  double scaleX = 1.0;
  double scaleZ = 1.0;
  int seed = 665;
};

}  // namespace vantor
