#pragma once

#include <cstdint>
#include <vector>

#include "swcore/common/Export.h"
#include "swcore/waves/Espectro.h"

class SWMalla;

namespace vantor {

class FileStreamRaw;
class Wave;
class SpringsWave;
class PerturbationWave;
class CntrlPntsWave;
class SpectrumWave;
class FractalWave;
class ScriptedWave;

/// The per-vertex state of a legacy record: vertical displacement y (m) and
/// vertical velocity vy (m/s).
struct SWCORE_API Legacy_punto_malla {
  double y = 0.0;
  double vy = 0.0;
};

/// One control point of a legacy record: the vertex it drives and its value.
struct SWCORE_API LegacyCP {
  std::int32_t vertex = 0;
  double value = 0.0;
};

/// The spectrum part of a legacy record: the fields of an `Espectro` record
/// (name, N, Fmi, Fma, the six arrays of N floats, YScale, Tipo).
struct SWCORE_API LegacyEspectro {
  char name[256] = {};
  std::int32_t N = 0;
  float Fmi = 0.0f;
  float Fma = 0.0f;
  /// amplitudes, omegas, phases, directions, elevations, wave numbers: N each, in that order.
  std::vector<float> arrays;
  float YScale = 0.0f;
  std::int32_t Tipo = 0;
};

/// A wave record of the oldest scene files, which held the parameters of
/// every kind side by side, read into a value object (`readFrom`) and copied
/// into a wave of the current kinds that the host has already created with
/// the right type (`set_…_FromLegacy`). The library never calls these itself.
///
/// Every count in the record is checked before it sizes or indexes
/// anything: the per-vertex arrays have exactly the mesh's vertex count,
/// control points are read one by one and must name a vertex of the mesh,
/// the stored octave weights number 0 … `FractalWave::kMaxOctaves`, the
/// spectrum's N 0 … `Espectro::kMaxTrains`. A refused record leaves the
/// object as it was; a refused conversion leaves the wave as it was.
class SWCORE_API LegacyWave {
 public:
  LegacyWave() = default;

  /// Reads one legacy record at the workspace's `fileVersion`; the mesh
  /// gives the vertex count of the per-vertex arrays. All or nothing: false
  /// (and the stream marked failed) for a short stream or a count that does
  /// not fit. A spectrum record of another version prints "Sorry obsolete
  /// version. Cannot load", is skipped after its version, and reading goes
  /// on as the old readers did.
  template <typename Stream>
  bool readFrom(Stream& s, SWMalla& mesh);

  /// By w's kind number: 0 and 10 → springs (perturbation), 1 → control
  /// points, 2 → spectrum, 3 → fractal, 4 → the base conversion (scripted).
  /// False when the kind takes nothing from the record (5 to 9, above 10),
  /// when w is not of the class its kind number says, or when the
  /// conversion is refused.
  bool set_Wave_FromLegacy(Wave& w) const;
  /// Name, `depth_Pert_Spring`, the current (and from version 2000 the
  /// initial) vertical displacement and velocity of every vertex, with x and
  /// z zero; from version 2001 the weight and active flag. False, changing
  /// nothing, unless w is bound to a surface with the record's vertex count.
  bool set_BaseWave_FromLegacy(Wave& w) const;
  /// The base conversion, then maximum amplitude, velocity, spring constant
  /// and damping as stored (the spring constant is not derived again).
  bool set_SpringsWave_FromLegacy(SpringsWave& s) const;
  bool set_PerturbationWave_FromLegacy(PerturbationWave& p) const;
  /// The springs conversion, then frequency, amplitude, start time, cycles,
  /// and each stored point appended to cp's points, standing on its vertex.
  bool set_CntrlPntsWave_FromLegacy(CntrlPntsWave& cp) const;
  /// The base conversion, then, when the record held a spectrum, the wave's
  /// spectrum becomes it: reinitialised as `Espectro(4, 0.1, 1.0)` would be,
  /// then name, band, the six arrays, YScale and Tipo as stored, no redraw.
  bool set_SpectrumWave_FromLegacy(SpectrumWave& sp) const;
  /// The base conversion, then the fractal fields (angle and its cosine and
  /// sine bit for bit) and weights matching the octaves: the stored ones
  /// when the record carried them (the last, never evaluated, from the
  /// law), else derived. False, changing nothing, for octaves outside
  /// 0 … `FractalWave::kMaxOctaves`.
  bool set_FractalWave_FromLegacy(FractalWave& f) const;
  bool set_ScriptedWave_FromLegacy(ScriptedWave& w) const;

  // --- The record, in stored order --------------------------------------------------
  std::int32_t version = 0;  ///< the file version the record was read at
  char name[256] = {};
  std::int32_t numPoints = 0;
  double cpFrequency = 0.0;
  double maxAmp = 0.0;
  double cpStart = 0.0;
  std::int32_t cpCycles = 0;
  double pertVelocity = 0.0;
  double springK = 0.0;
  double damping = 0.0;
  double depth = 0.0;
  double frAmplitude = 0.0;
  float frAngle = 0.0f;
  float frCos = 0.0f;
  float frSin = 0.0f;
  double frRoughness = 0.0;
  double frLacunarity = 0.0;
  std::int32_t frOctaves = 0;
  Vector3<double> frOffset;
  double frDetail = 0.0;
  double frSpeed = 0.0;
  double frScaleX = 0.0;
  double frScaleZ = 0.0;
  bool hasWeights = false;
  std::vector<double> weightsIn;
  std::vector<Legacy_punto_malla> stateNow;
  std::vector<Legacy_punto_malla> stateInit;  ///< empty before version 2000
  bool hasSpectrum = false;  ///< a spectrum record followed and was taken
  LegacyEspectro spectrumIn;
  std::vector<LegacyCP> points;
  float weight = 1.0f;   ///< from version 2001
  bool active = true;    ///< from version 2001

  /// File versions that changed the record.
  static constexpr std::int32_t kVersionInitialState = 2000;  ///< initial records stored
  static constexpr std::int32_t kVersionNoFlagBytes = 2006;   ///< the per-vertex byte after them gone
};

}  // namespace vantor
