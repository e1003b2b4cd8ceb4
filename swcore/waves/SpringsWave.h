#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "swcore/common/Export.h"
#include "swcore/mesh/SWMallaVertexTables.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// Ripples that answer back: every vertex is tied to its mesh neighbours by
/// vertical springs, so a bump spreads outwards and dies away by damping. The
/// only kind that integrates in time; disturbances enter through its derived
/// kinds (the perturbation wave that bodies write into, the control points
/// wave) or through a host writing the records.
///
/// Per vertex it keeps, in its current record: the height y
/// (`displacement.y`, metres), the vertical velocity vy (`velocity.y`, m/s)
/// and the last acceleration a (`scratch`, m/s²). The other components stay
/// as they are.
///
/// A vertex takes part when its `state` is `FREE` or the mesh's
/// `vrtxStateFactor` is non-zero; any other vertex is held at rest (y, vy and
/// a zeroed by every `Integra`): a fixed boundary.
///
/// The passes read each vertex's `state`, `depthFactor` and neighbours from
/// the mesh's compact tables (`SWMalla::currentVertexTables`, refreshed by
/// the step), and from the vertex records while those tables are stale.
///
/// While the surface steps, the wave also keeps y, vy and a in plain arrays
/// beside the records (24 bytes per vertex): the step reloads them from the
/// records before its passes when the records were written since
/// (`refreshVerticalState`, `recordsChanged`), `CalculateAccels` then works
/// on the arrays alone, and `Integra` writes y, vy and a into the records as
/// well, so the records hold the new state after every step. Between the two
/// passes of such a step the records still hold the previous vy and a.
/// Writers of a few vertices (`writeVertical`, `writeHeight`) keep both.
/// Without `refreshVerticalState` (a host calling the passes itself) both
/// passes work on the records, as described below.
///
/// Each step, over disjoint vertex ranges on worker threads and all ranges of
/// `CalculateAccels` before any `Integra`:
///   a  = Σ over neighbours n of (y(n) − y)·κ − (vy·damping if n is free, else vy·vrtxStateFactor)
///   vy += dt·a                              (CalculateAccels, κ = depthFactor·springK)
///   y  += clamp(vy·dt, ±poligonSide/2)      (Integra)
/// with dt the surface's step. `CalculateAccels` reads the neighbours' y,
/// which no range writes in that pass; each range writes only its own records.
///
/// On the regular grid (six neighbours at distance s, depthFactor 1) long
/// ripples travel at c = s·√(3·springK/2) = √(3/2)·`Mdl_Pert_Velocity`.
///
/// Bound fields: 273 → `Mdl_Spring_MaxAmp`, 274 → `Mdl_Pert_Velocity`,
/// 275 → `Mdl_Spring_K_Damping` (an animated velocity does not update
/// `springK`; `setPertVelocity`, `setWaveSurface` and `resetWaveSurface` do).
class SWCORE_API SpringsWave : public Wave {
 public:
  static constexpr int kParamMaxAmp = 273;
  static constexpr int kParamPertVelocity = 274;
  static constexpr int kParamDamping = 275;

  /// Kind 0, the springs kind bit, mode `W_WAVE`; `Mdl_Spring_MaxAmp` −1
  /// (not yet attached), the rest 0 until the first attachment.
  SpringsWave();
  /// The same in creation mode `mode` (`W_WAKE`, `W_DAE` for the factory's body waves).
  explicit SpringsWave(char mode);
  SpringsWave(const SpringsWave&) = delete;
  SpringsWave& operator=(const SpringsWave&) = delete;

  void updateWave() override {}
  /// Binds to `s` and sizes the records. On the first attachment
  /// (`Mdl_Spring_MaxAmp` ≤ 0): `Mdl_Spring_MaxAmp` = `poligonSide`, velocity
  /// half a side per frame (`poligonSide`·rate/2; 0 when the surface has no
  /// frame rate yet), `springK` from it, damping 0.1. A later attachment
  /// keeps all four.
  void setWaveSurface(WaveSurface* s) override;
  /// New zero records; `springK` follows the current polygon side.
  void resetWaveSurface() override;
  /// Host thread, once per step before the ranges: the mean height summed in
  /// the last step becomes the previous one, and a new sum starts.
  void preIntegra(const double& time) override;
  /// Worker thread: heights of vertices first … last−1 (`time` is not used),
  /// then the range's share of the mean height.
  void Integra(double time, int first, int last) override;
  /// Worker thread: accelerations and velocities of vertices first … last−1.
  void CalculateAccels(int first, int last) override;
  /// The largest step (s) this wave allows: no limit (the largest float)
  /// while the mean height did not change over the last step, otherwise the
  /// time a ripple takes to cross 0.3 of a polygon side.
  float getIntegrationTime() override;
  /// "Springs".
  const VT_String& getTypeName() const override;
  BoundFields boundFields() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// The envelope; `Mdl_Spring_MaxAmp`, `Mdl_Pert_Velocity`, `springK`,
  /// `Mdl_Spring_K_Damping` (doubles); then the animation records of the
  /// bound fields (none for a `W_DAE` wave). Per-vertex state beyond the
  /// envelope's records is not stored.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// All or nothing: a short record returns false (stream marked failed)
  /// and leaves the wave as it was. Animation records are read from 2022 on,
  /// except for a `W_DAE` wave.
  template <typename Stream>
  bool readFromT(Stream& stream);

  /// Stepping thread, before `CalculateAccels`: sizes the working arrays to
  /// the records and reloads y and vy from the records when they were
  /// written since the last reload (`recordsChanged`).
  void refreshVerticalState();
  /// Vertex `i`'s height (m) and vertical velocity (m/s), in its record and
  /// in the working arrays; not during a step's passes. An index beyond the
  /// records is ignored.
  void writeVertical(std::uint32_t i, double y, double vy);
  /// Vertex `i`'s height (m) alone, the same way.
  void writeHeight(std::uint32_t i, double y);
  /// The working arrays of y and vy, one entry per record, while they hold
  /// the records' values; else both null. For the surface's transport, which
  /// moves heights in the records and, through these, in the arrays.
  struct VerticalArrays {
    double* heights = nullptr;
    double* velocities = nullptr;
  };
  VerticalArrays verticalArrays() {
    if (!arraysCurrent()) return {};
    return {heights.data(), verticalVelocities.data()};
  }

  /// Lowers `dt` (s) so that a ripple crosses at most 0.3 of a polygon side
  /// in it; an unbound wave or an empty mesh leaves it.
  void DynFilter(double& dt) const;

  /// Metres: the largest height bodies may write (the perturbation clamp).
  double getMdl_Spring_MaxAmp() const { return Mdl_Spring_MaxAmp; }
  void setMdl_Spring_MaxAmp(const double& v) { Mdl_Spring_MaxAmp = v; }
  /// Per second, counted once per neighbour.
  double getMdl_Spring_K_Damping() const { return Mdl_Spring_K_Damping; }
  void setMdl_Spring_K_Damping(const double& v) { Mdl_Spring_K_Damping = v; }
  /// Metres per second.
  double getMdl_Pert_Velocity() const { return Mdl_Pert_Velocity; }
  /// Sets the velocity (m/s) and `springK` = (v / `poligonSide`)². Unbound:
  /// only the velocity.
  void setPertVelocity(double v);
  /// Per second squared, per unit of `depthFactor`.
  double getSpringK() const { return springK; }
  /// Mean height (m) summed in the current step, and in the step before.
  double getMeanHeight() const { return meanHeight; }
  double getPrevMeanHeight() const { return prevMeanHeight; }

  /// Whether a record of creation mode `streamMode` carries the animation
  /// records: a `W_DAE` wave's readers never read them, so its writer keeps them out.
  static bool streamsRecords(char streamMode) { return streamMode != W_DAE; }

  static const VT_MetaClass& staticMetaClass();

 protected:
  friend class Wave;
  friend class LegacyWave;  // converts old records through the stream's fields
  // The springs record after the envelope.
  struct StreamFields {
    double maxAmp, pertVelocity, springK, damping;
  };
  StreamFields currentFields() const { return {Mdl_Spring_MaxAmp, Mdl_Pert_Velocity, springK, Mdl_Spring_K_Damping}; }
  // The four doubles, the same in every version; the control points wave
  // streams them first in its own record.
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const {
    return io(f.maxAmp, f.pertVelocity, f.springK, f.damping);
  }
  void commitFields(StreamFields&& f);

  // CalculateAccels over the vertex records themselves, while the mesh's
  // compact tables do not describe its current vertices.
  void calculateAccelsFromVertices(int first, int last);
  // CalculateAccels over the working arrays and the mesh's compact tables.
  void calculateAccelsFromArrays(const sw::SWMallaVertexTables& tables, int first, int last);
  // Whether the working arrays hold what the records hold (Integra's vy
  // and a aside, within a step).
  bool arraysCurrent() const {
    return arraysSerial.load(std::memory_order_relaxed) == getRecordsSerial() && heights.size() == curDeform.size();
  }
  // The working arrays given back (a new mesh size, a new surface).
  void dropArrays();

  // (v / side)² computed as a product, or 0 without a usable side.
  static double springConstant(double velocity, double side);

  double springK = 0.0;
  double Mdl_Spring_K_Damping = 0.0;
  double Mdl_Spring_MaxAmp = -1.0;
  double Mdl_Pert_Velocity = 0.0;
  double prevMeanHeight = 0.0;
  double meanHeight = 0.0;

 private:
  // The mean height is gathered exactly, as a sum of heights in units of
  // 2⁻⁶⁴ m in 128 bits: integer addition does not depend on the order the
  // ranges finish in, so the mean is the same bits on any worker count. Each
  // range adds its share once, under the lock (not per vertex).
  // Unsigned, so that additions wrap instead of overflowing.
  __extension__ typedef unsigned __int128 MeanSum;
  __extension__ typedef __int128 SignedMeanSum;
  MeanSum meanSum = 0;
  std::mutex meanLock;
  // Adds a range's share to the mean height, under the lock.
  void addToMean(MeanSum rangeSum);

  // The working arrays: y, vy and a per vertex.
  std::vector<double> heights, verticalVelocities, accelerations;
  // The records' serial the arrays were loaded at, or 0: none. The passes
  // clear it when they write the records alone.
  std::atomic<std::uint64_t> arraysSerial{0};
  // The records' serial at which CalculateAccels last ran on the arrays, or
  // 0 when it last ran on the records: Integra then works on the arrays too.
  std::atomic<std::uint64_t> accelsSerial{0};
};

}  // namespace vantor
