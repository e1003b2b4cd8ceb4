#pragma once

#include <cstdint>
#include <vector>

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"
#include "swcore/waves/SpringsWave.h"

/// One control point, a node of a singly linked list: the mesh vertex it
/// drives and where it stands. Deleting a point deletes the chain behind it.
struct SWCORE_API CP {
  /// `next` null; position, value and vertex zero; active.
  CP() = default;
  /// Deletes every point behind this one (iteratively: a long chain does not
  /// deepen the stack).
  ~CP();
  CP(const CP&) = delete;
  CP& operator=(const CP&) = delete;

  /// Writes "Control Points", then "\n%d" with the vertex of each point
  /// behind this one, into `dst`, which must hold 15 + 12 bytes per point.
  void Print(char* dst) const;

  CP* next = nullptr;
  vantor::Vector3<float> pos;  // scene frame; after snapping, the vertex's position
  double value = 0.0;          // stored and streamed with the point; nothing computes with it
  std::int32_t vertex = 0;     // the mesh vertex the point drives
  bool active = true;          // cleared when the point's cycles are over
};

namespace vantor {

/// A springs wave driven at chosen points ("ControlPoints"): each control
/// point is snapped to its nearest mesh vertex (`UpdateCP`), and for `cycles`
/// cycles after `startTime` `updateWave` forces those vertices to oscillate,
///   y  = amplitude·sin 2πφ,   vy = 2π·frequency·amplitude·cos 2πφ,
///   φ  = (time − startTime)·frequency,
/// before the springs passes of the step carry the oscillation outwards as
/// circular ripples. Parameters, integration and the springs part of the
/// stream record are the springs wave's (kind 1, with the springs kind bit).
///
/// The point list is changed only on the stepping thread, between steps or
/// in `updateWave`; it takes no lock.
class SWCORE_API CntrlPntsWave : public SpringsWave {
 public:
  /// Kind 1; no points, start 0 s, 5 cycles, amplitude and frequency −1
  /// (replaced by `poligonSide` and 1 Hz on the first attachment).
  CntrlPntsWave();
  /// Deletes every point.
  ~CntrlPntsWave() override;
  CntrlPntsWave(const CntrlPntsWave&) = delete;
  CntrlPntsWave& operator=(const CntrlPntsWave&) = delete;

  /// The springs wave's attachment; on the first one (`frequency` exactly −1)
  /// `frequency` = 1 and `amplitude` = `poligonSide`; then `UpdateCP`. A
  /// frequency set before the first attachment keeps the amplitude at −1.
  void setWaveSurface(WaveSurface* s) override;
  /// New zero records, `springK` for the current side, then `UpdateCP`.
  void resetWaveSurface() override;
  /// Host thread, once per step for a `W_WAVE` wave: with bit 0 of
  /// `hostFlags` set, deletes the points that are no longer active; then,
  /// after `startTime` and within `cycles` cycles, writes every point's
  /// height and velocity into its vertex's record; past the last cycle,
  /// marks every point inactive. A point whose vertex is not one of the
  /// mesh's is left out.
  void updateWave() override;
  /// "ControlPoints".
  const VT_String& getTypeName() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// The springs record, then `frequency`, `amplitude`, `startTime`
  /// (doubles), `cycles`, `numPoints` (int32) and each point's vertex (int32)
  /// and value (double); the same in every version.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// All or nothing. The stored points are appended to those already held;
  /// each stands on its vertex (`pos` = that vertex's position), active.
  /// Refused, the wave unchanged: a short record, a negative point count, or
  /// a point whose vertex is not one of the mesh's.
  template <typename Stream>
  bool readFromT(Stream& stream);

  /// Appends `p` (and any chain behind it) to the list; the wave owns it.
  /// It is snapped by the next `UpdateCP`. A null pointer is ignored.
  void AddCP(CP* p);
  /// Removes and deletes the first point driving vertex `v`; none, no effect.
  void DelCP(int v);
  /// Removes and deletes every point.
  void DelAllCP();
  /// Snaps every point to the mesh vertex nearest to its position (the
  /// mesh's `GetNearestPoint`) and stands it there; a point that has no
  /// nearest vertex is removed and deleted (that point, not another on the
  /// same vertex).
  void UpdateCP();

  const CP* getPoints() const { return points; }
  CP* refPoints() { return points; }
  int getNumPoints() const { return numPoints; }
  /// Simulation time (s) at which the oscillation starts.
  double getStartTime() const { return startTime; }
  void setStartTime(const double& t) { startTime = t; }
  int getCycles() const { return cycles; }
  void setCycles(const int& n) { cycles = n; }
  /// Metres.
  double getAmplitude() const { return amplitude; }
  void setAmplitude(const double& a) { amplitude = a; }
  /// Cycles per second.
  double getFrequency() const { return frequency; }
  void setFrequency(const double& f) { frequency = f; }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  struct StoredPoint {
    std::int32_t vertex;
    double value;
  };
  struct StreamFields {
    SpringsWave::StreamFields springs;
    double frequency, amplitude, startTime;
    std::int32_t cycles;
    std::vector<StoredPoint> stored;
  };
  StreamFields currentFields() const;
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  template <typename Io>
  bool streamTail(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);

  // Unlinks `p` (which must be in the list) and deletes it alone.
  void removePoint(CP* p);

  CP* points = nullptr;
  std::int32_t numPoints = 0;
  double startTime = 0.0;
  std::int32_t cycles = 5;
  double amplitude = -1.0;
  double frequency = -1.0;
};

}  // namespace vantor
