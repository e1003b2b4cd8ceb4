#pragma once

#include "swcore/common/Export.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// One trochoidal (Gerstner) wave train: every vertex moves on a vertical
/// circle of radius `amplitude` about its rest position, in the plane of the
/// direction of travel, so crests are sharper than troughs. Writes the three
/// displacement components of each vertex (not the velocity); a closed
/// formula of the rest position and the time, with no state between steps.
///
/// Bound fields (`boundFields`, bound in the pool by `setUsrParamBlock`):
/// 40257 → `direction`, 40261 → `amplitude`, 40262 → `wavelength`, 40304 →
/// `speed`.
///
/// A `wavelength` of 0 (or NaN) gives no wave number; the wave then displaces
/// nothing rather than filling the mesh with NaN.
class SWCORE_API GerstnerWave : public Wave {
 public:
  static constexpr int kParamDirection = 40257;
  static constexpr int kParamAmplitude = 40261;
  static constexpr int kParamWavelength = 40262;
  static constexpr int kParamSpeed = 40304;

  /// Kind 7, the Gerstner kind bit; direction 30°, amplitude 0.1 m,
  /// wavelength 2 m, speed 1 m/s.
  GerstnerWave();
  GerstnerWave(const GerstnerWave&) = delete;
  GerstnerWave& operator=(const GerstnerWave&) = delete;

  void updateWave() override {}
  /// `Wave::reset`, then `Integra` over every vertex at the surface's current
  /// time (`t` is not used).
  void reset(bool keepInitial, double t) override;
  void preIntegra(const double&) override {}
  /// Worker thread: displacements of vertices first … last−1 at `time`
  /// (seconds). An empty or reversed range does nothing; the range is clipped to the mesh.
  void Integra(double time, int first, int last) override;
  void CalculateAccels(int, int) override {}
  /// "Gerstner".
  const VT_String& getTypeName() const override;
  BoundFields boundFields() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// The envelope, the four floats, then the pool's animation records.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// The layout of the scene file's version (the workspace's `fileVersion`).
  /// All or nothing: a short record returns false (stream marked failed) and
  /// leaves the wave as it was. Calls `init` after a successful read.
  template <typename Stream>
  bool readFromT(Stream& stream);

  /// Degrees from +x towards +z.
  const float& getDirection() const { return direction; }
  float& refDirection() { return direction; }
  void setDirection(const float& v) { direction = v; }
  /// Metres: orbit radius.
  const float& getAmplitude() const { return amplitude; }
  float& refAmplitude() { return amplitude; }
  void setAmplitude(const float& v) { amplitude = v; }
  /// Metres between crests.
  const float& getWavelength() const { return wavelength; }
  float& refWavelength() { return wavelength; }
  void setWavelength(const float& v) { wavelength = v; }
  /// Phase speed, metres per second.
  const float& getSpeed() const { return speed; }
  float& refSpeed() { return speed; }
  void setSpeed(const float& v) { speed = v; }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  // The record after the envelope; its layouts are in the source.
  struct StreamFields {
    float direction, amplitude, wavelength, speed;
  };
  StreamFields currentFields() const { return {direction, amplitude, wavelength, speed}; }
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);

  float direction = 30.0f;
  float amplitude = 0.1f;
  float wavelength = 2.0f;
  float speed = 1.0f;
};

}  // namespace vantor
