#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// One stretch of a floating body's waterline, as the foam painting of the
/// mesh (`SWMalla::CalculateTexture3`) reads it. Scene frame.
struct WaterlineStroke {
  const float* p1;          // first end point (3 floats)
  const float* p2;          // second end point (3 floats)
  const float* velocity;    // the body's velocity at the middle, m/s (3 floats)
  const float* faceNormal;  // stored normal of the body face it was cut from (3 floats)
  float strength;           // the body's foam strength factor (never exactly 0)
};

/// Receives the strokes of a `WaterlineSource`.
class SWCORE_API WaterlineVisitor {
 public:
  virtual ~WaterlineVisitor() = default;
  virtual void stroke(const WaterlineStroke& s) = 0;
};

/// What the foam painting needs of the bodies floating in the mesh's water.
/// The surface that owns the mesh hands it over (`SWMalla::setWaterlineSource`),
/// so the mesh paints foam along waterlines without seeing a body.
class SWCORE_API WaterlineSource {
 public:
  virtual ~WaterlineSource() = default;
  /// Hands `visitor` every stretch of waterline to paint, body after body in
  /// the order of the body list, each body's stretches in order.
  virtual void visitWaterlines(WaterlineVisitor& visitor) = 0;
  /// The time step (s) over which the bodies move between two paintings.
  virtual double waterlineStepTime() const = 0;
};

}  // namespace vantor
