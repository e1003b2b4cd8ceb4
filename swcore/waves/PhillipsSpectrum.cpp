/*
 * Evaluates the Phillips spectrum from parameters fixed at construction. The wind direction's
 * cosine and sine and the largest wave V²/g are computed once and reused by every `spatialValue`
 * call; for example, windSpeed 10 gives largestWave = 100 / 9.81 ≈ 10.19.
 */
#include "swcore/waves/PhillipsSpectrum.h"

#include <cmath>

namespace vantor {

PhillipsSpectrum::PhillipsSpectrum(float windSpeed, float windAngle, float amplitude, float oppositeFactor,
                                   float directionalExponent, float smallWaveLength)
    : windSpeed(windSpeed),
      windAngle(windAngle),
      windDirX(std::cos(windAngle)),
      windDirZ(std::sin(windAngle)),
      amplitude(amplitude),
      oppositeFactor(oppositeFactor),
      smallWaveLength(smallWaveLength),
      largestWave(windSpeed * windSpeed / GRAVITY_FORCE),
      directionalExponent(directionalExponent) {}

double PhillipsSpectrum::spatialValue(const Vector2<float>& k) const {
  const float k2 = k.x * k.x + k.y * k.y;
  // Returning here avoids the divisions by √k2 and k2² below.
  if (k2 == 0.0f) return 0.0;
  float alignment = ((-k.x) * windDirX + (-k.y) * windDirZ) / std::sqrt(k2);
  // A wave running against the wind keeps a scaled alignment; `fabs` below drops the sign.
  if (alignment < 0.0f) alignment = alignment * oppositeFactor;
  const float shape = amplitude * std::exp(-1.0f / (largestWave * largestWave * k2)) *
                      std::exp(-(smallWaveLength * smallWaveLength) * k2);
  return std::pow(std::fabs(alignment), directionalExponent) * shape / (k2 * k2);
}

}  // namespace vantor
