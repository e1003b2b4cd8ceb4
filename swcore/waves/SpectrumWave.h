#pragma once

#include <memory>

#include "swcore/common/Export.h"
#include "swcore/waves/Espectro.h"
#include "swcore/waves/RotationPair.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// A directional spectrum of wave trains (`Espectro`), turned about the
/// vertical axis by `angle`. Writes only the vertical displacement of each
/// vertex: the height of the train sum at the vertex's current position
/// (scene frame) and the surface's time. No state is carried between steps.
///
/// Bound fields (`boundFields`, bound in the pool by `setUsrParamBlock`):
/// 333 → Fmi, 332 → Fma, 336 → YScale, 320 → `angle`. Values the pool
/// writes into the band fields take effect without redrawing the trains.
///
/// `angle` and the rotation pair (`getCosAngle`, `getSinAngle`): the pair is
/// kept as derived in the constructor (or by `setAngle`) for as long as
/// `angle` keeps the value it was derived from. When a host animates `angle`, the
/// next `preIntegra`, `reset` or `Integra` turns the pattern to the new angle.
class SWCORE_API SpectrumWave : public Wave {
 public:
  static constexpr int kParamFmi = 333;
  static constexpr int kParamFma = 332;
  static constexpr int kParamYScale = 336;
  static constexpr int kParamAngle = 320;

  /// Kind 2, the spectrum kind bit, `angle` 0, and `Espectro(10, 0.01, 1.0)`.
  SpectrumWave();
  SpectrumWave(const SpectrumWave&) = delete;
  SpectrumWave& operator=(const SpectrumWave&) = delete;

  void updateWave() override {}
  /// `Wave::reset`, then every vertex's height at time `t` (seconds).
  void reset(bool keepInitial, double t) override;
  /// Host thread: follows an animated `angle` (see the class comment).
  void preIntegra(const double& time) override;
  /// Worker thread: heights of vertices first … last−1 at the surface's
  /// current time (the `time` argument is not used). An empty or reversed
  /// range does nothing; the range is clipped to the mesh.
  void Integra(double time, int first, int last) override;
  void CalculateAccels(int, int) override {}
  /// "Spectrum".
  const VT_String& getTypeName() const override;
  BoundFields boundFields() const override;
  bool readFrom(FileStreamRaw& stream) override;
  bool writeTo(FileStreamRaw& stream) const override;

  /// The envelope, a spectrum flag byte and the `Espectro` record, then the
  /// pool's animation records of the bound fields.
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// All or nothing: a short or damaged record returns false (stream marked
  /// failed) and leaves the wave as it was. A spectrum record of an unknown
  /// version is skipped after its version (message on standard output) and
  /// the wave keeps its spectrum, as older readers did.
  template <typename Stream>
  bool readFromT(Stream& stream);

  /// Back to the default spectrum (10 trains, 0.01 … 1.0, YScale 0.2, Tipo 1)
  /// with new random draws. The spectrum object itself is kept, so fields the
  /// pool has bound stay valid.
  void InitSpectrum();

  const Espectro& getSpectrum() const { return *spectrum; }
  Espectro& refSpectrum() { return *spectrum; }
  /// Degrees about the vertical axis.
  const float& getAngle() const { return angle; }
  float& refAngle() { return angle; }
  /// Stores the angle and derives the rotation pair from it.
  void setAngle(const float& degrees);
  float getCosAngle() const { return rotation.getCos(); }
  float getSinAngle() const { return rotation.getSin(); }

  static const VT_MetaClass& staticMetaClass();

 private:
  friend class Wave;
  // The record after the envelope; its layouts are in the source.
  struct StreamFields {
    unsigned char hasSpectrum = 1;
    Espectro::Record record;
    bool haveRecord = false;  // a record of a known version was read
  };
  StreamFields currentFields() const { return {}; }
  template <typename Io>
  bool streamFields(Io& io, StreamFields& f) const;
  void commitFields(StreamFields&& f);

  void integrateRange(double t, int first, int last);

  float angle;
  RotationPair rotation;
  std::unique_ptr<Espectro> spectrum;
};

}  // namespace vantor
