#pragma once

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

namespace vantor {

/// Directional wind-wave spectrum of the statistical ocean (Phillips form):
///   P(k) = |α|^p · A · exp(−1 / (L·k)²) · exp(−(l·k)²) / k⁴,
/// with α the cosine between −k and the wind (scaled by `oppositeFactor` when
/// the wave runs against the wind), L = V²/g the largest wave the wind raises
/// and l the length below which waves are suppressed. The spectrum is large
/// where −k points along the wind because the tile's modes exp(i(k·x + ωt))
/// travel along −k. All arithmetic in float.
class SWCORE_API PhillipsSpectrum {
 public:
  /// Gravity of the spectrum and of the tile's dispersion, m/s².
  static constexpr float GRAVITY_FORCE = 9.81f;

  /// windAngle in radians; note the argument order differs from the fields'.
  PhillipsSpectrum(float windSpeed, float windAngle, float amplitude, float oppositeFactor,
                   float directionalExponent, float smallWaveLength);
  virtual ~PhillipsSpectrum() = default;
  // Two table slots that do nothing; hosts were built against a table that
  // holds them after the destructor.
  virtual void reservedSlot1() {}
  virtual void reservedSlot2() {}

  /// P(k) for the wave vector k = (kx, kz) in rad/m; 0 at k = 0.
  double spatialValue(const Vector2<float>& k) const;

  float getWindSpeed() const { return windSpeed; }
  float getWindAngle() const { return windAngle; }
  float getLargestWave() const { return largestWave; }

 private:
  float windSpeed;
  float windAngle;
  float windDirX;
  float windDirZ;
  float amplitude;
  float oppositeFactor;
  float smallWaveLength;
  float largestWave;
  float directionalExponent;
};

}  // namespace vantor
