#pragma once

#include <cstdint>

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

namespace vantor {
class FileStreamRaw;
class FileStreamEndian;
}  // namespace vantor

namespace vantor::sw {

/// What one wave does to one vertex: the displacement from the vertex's rest
/// position (metres, mesh-local frame) and the velocity it induces (m/s).
/// Every wave keeps one record per mesh vertex; the mesh sums them by weight.
///
/// 64 bytes: the table pointer and seven doubles.
class SWCORE_API VertexDeformation {
 public:
  VertexDeformation() = default;
  virtual ~VertexDeformation() = default;
  VertexDeformation(const VertexDeformation&) = default;
  VertexDeformation& operator=(const VertexDeformation&) = default;

  /// True when displacement and velocity are all zero (the stored zero flag).
  bool isZero() const;
  /// Displacement and velocity back to zero; `scratch` is kept.
  void setZero();

  /// Stored form: one flag byte (1 when all six values are 0), then, only for
  /// flag 0, displacement and velocity as six doubles. Reading takes the
  /// scene file's version from the workspace and reads the layout of that
  /// version. A short read leaves the record as it was and returns false;
  /// `scratch` is never stored and never changed by reading.
  virtual bool readFrom(FileStreamRaw& stream);
  virtual bool writeTo(FileStreamRaw& stream) const;
  virtual bool readFrom(FileStreamEndian& stream);
  virtual bool writeTo(FileStreamEndian& stream) const;

  /// The same with the file version given, for loops over many records.
  bool readFrom(FileStreamRaw& stream, std::int32_t fileVersion);
  bool readFrom(FileStreamEndian& stream, std::int32_t fileVersion);

  const Vector3<double>& getDisplacement() const { return displacement; }
  Vector3<double>& refDisplacement() { return displacement; }
  void setDisplacement(const Vector3<double>& d) { displacement = d; }
  const Vector3<double>& getVelocity() const { return velocity; }
  Vector3<double>& refVelocity() { return velocity; }
  void setVelocity(const Vector3<double>& v) { velocity = v; }
  double getScratch() const { return scratch; }
  double& refScratch() { return scratch; }
  void setScratch(double s) { scratch = s; }

  Vector3<double> displacement;  // offset from the rest position
  Vector3<double> velocity;      // induced vertex velocity
  double scratch = 0.0;          // working value of the mesh's transport step
};

}  // namespace vantor::sw
