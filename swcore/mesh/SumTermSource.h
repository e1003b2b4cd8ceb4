#pragma once

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/mesh/VertexDeformation.h"

namespace vantor {

/// One wave's share of the mesh's sum: its weight and its current records,
/// one per vertex.
struct SumTerm {
  double weight;
  const sw::VertexDeformation* records;
};

/// One wave's records that the regular grid's transport moves, with the
/// working copies of their heights and vertical velocities that the wave
/// keeps beside them, when it keeps them current (else both null): the
/// transport writes those too.
struct TransportedRecords {
  sw::VertexDeformation* records;
  double* heights = nullptr;
  double* velocities = nullptr;
};

/// What the mesh's sum needs of the waves that deform it. The surface that
/// owns the mesh hands it over (`SWMalla::setSumTermSource`), so the mesh
/// reads weights and records and never sees a wave.
///
/// A wave counts only when its records cover every vertex of the mesh; one
/// bound to another mesh, or not yet resized, is left out whole, so every
/// range of a pass sums the same waves.
class SWCORE_API SumTermSource {
 public:
  virtual ~SumTermSource() = default;

  /// Appends the term of every active wave that counts, in the surface's order.
  virtual void appendSumTerms(int numVrtx, Array<SumTerm>& terms) const = 0;
  /// Appends the records whose heights the regular grid transports (the
  /// springs family's: waves made for bodies, control points and
  /// perturbation waves) that count, in the surface's order.
  virtual void appendTransported(int numVrtx, Array<TransportedRecords>& records) const = 0;
  /// Seconds gathered for the transport step; the sum zeros it after a transport.
  virtual double& refTransportClock() = 0;
  /// Called once the transport has rewritten the records `appendTransported`
  /// gave (after every range, on the thread that ends the sum), for the
  /// waves whose working copies it did not write.
  virtual void transportedRecordsChanged() {}
};

}  // namespace vantor
