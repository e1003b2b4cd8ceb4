#pragma once

#include <cstdint>
#include <memory>

#include "swcore/common/Export.h"
#include "swcore/common/Vector.h"

class SWMalla;
namespace vantor {
class FileStreamRaw;
class FileStreamEndian;
class SpectrumWave;
}

/// A spectrum of `N` sinusoidal wave trains: frequencies spread evenly over
/// the band Fmi … Fma (cycles per second), amplitudes from a fixed spectral
/// law, phases and directions drawn at random once (DameRandom). Owns its six
/// per-train arrays, each of exactly N floats, allocated and freed together.
///
/// Not copyable: a copy would have to decide whether to redraw.
class SWCORE_API Espectro final {
 public:
  /// Largest train count a setter or a stream record may set. Every vertex
  /// evaluates every train each step, so more than this is never a spectrum
  /// someone meant; the bound also caps what a damaged record can allocate.
  static constexpr int kMaxTrains = 65536;
  /// Version of the stream record this code writes and reads.
  static constexpr std::int32_t kRecordVersion = 1;

  /// Stores the band, YScale 0.2, Tipo 1, Angle 0, name "Wave spectrum",
  /// then allocates and fills the trains. N outside 0 … kMaxTrains gives an
  /// empty spectrum (N = 0).
  Espectro(int N, float Fmi, float Fma);
  ~Espectro();
  Espectro(const Espectro&) = delete;
  Espectro& operator=(const Espectro&) = delete;

  /// Writes the record: version 1, name (256 bytes), N, Fmi, Fma, the six
  /// arrays of N floats, YScale, Tipo. False when the stream took less.
  virtual bool writeTo(vantor::FileStreamRaw& stream) const;
  /// Reads a record and takes it (no redraw). False, keeping every field, when
  /// the record is refused (see `readRecordT`).
  virtual bool readFrom(vantor::FileStreamRaw& stream);

  /// One stored record, read but not yet taken.
  struct Record {
    char name[256] = {};
    int N = 0;
    float Fmi = 0.0f;
    float Fma = 0.0f;
    std::unique_ptr<float[]> storage;  // the six arrays, N floats each, in stored order
    float YScale = 0.0f;
    int Tipo = 0;
  };
  enum class RecordStatus {
    Read,             ///< the whole record is in `out`
    ObsoleteVersion,  ///< only the version was consumed; the message was printed
    Refused,          ///< impossible count or short stream; the stream is marked failed
  };
  /// Reads one record into `out` without touching any spectrum. A version
  /// other than 1 prints "Sorry obsolete version. Cannot load" to standard
  /// output and stops after the version. N below 0 or above kMaxTrains, or a
  /// stream that ends inside the record, refuses it.
  template <typename Stream>
  static RecordStatus readRecordT(Stream& stream, Record& out);
  template <typename Stream>
  bool writeRecordT(Stream& stream) const;
  /// Takes a record read by `readRecordT`: name, band, arrays, YScale, Tipo.
  void adopt(Record&& record);

  /// What the constructor does, on this object: the given band, YScale 0.2,
  /// Tipo 1, Angle 0, the default name, new draws. Addresses of the fields
  /// stay the same, so bindings to them stay valid.
  void reinitialise(int N, float Fmi, float Fma);

  // --- Accessors. setN, setFmi, setFma and setYScale redraw every train ---

  const int& getN() const { return N; }
  int& refN() { return N; }
  /// False, changing nothing, for n outside 0 … kMaxTrains.
  bool setN(const int& n);
  const float& getFmi() const { return Fmi; }
  void setFmi(const float& v);
  const float& getFma() const { return Fma; }
  float& refFma() { return Fma; }
  void setFma(const float& v);
  const float& getYScale() const { return YScale; }
  float& refYScale() { return YScale; }
  void setYScale(const float& v);
  const int& getTipo() const { return Tipo; }
  int& refTipo() { return Tipo; }
  /// Stores only; a profile outside 1 … 3 makes every train contribute 0.
  void setTipo(const int& v) { Tipo = v; }
  const float& getAngle() const { return Angle; }
  float& refAngle() { return Angle; }
  void setAngle(const float& v) { Angle = v; }
  const char* getName() const { return name; }

  /// Per-train arrays (null when the spectrum is empty).
  const float* getAmplitudes() const { return amplitudes; }
  const float* getOmegas() const { return omegas; }
  const float* getPhases() const { return phases; }
  const float* getDirections() const { return directions; }
  const float* getElevations() const { return elevations; }
  const float* getWaveNumbers() const { return waveNumbers; }
  /// Number of trains the arrays hold: N, or fewer if N was changed through
  /// refN without reset (only the allocated trains are ever read).
  int trainCount() const { return N < allocatedTrains ? (N < 0 ? 0 : N) : allocatedTrains; }

  /// Frees the six arrays.
  void clean();
  /// Frees and reallocates the six arrays for N trains (contents undefined
  /// until Rellena). N outside 0 … kMaxTrains allocates nothing.
  void reset();
  /// Fills the trains: frequencies, deep-water wave numbers, amplitudes, and
  /// three DameRandom draws per train (phase, direction, elevation).
  void Rellena();

  /// Height of the sum of trains at P (metres) and time t (seconds); the mesh
  /// says only whether it is a custom mesh. 0 for an empty spectrum.
  double CalculaH(SWMalla& mesh, vantor::Vector3<double> P, double t) const;
  /// The same for a mesh kind given directly.
  double CalculaH(bool customMesh, const vantor::Vector3<double>& P, double t) const;

  /// Gravity of the dispersion relation k = ω²/g (m/s², the float 9.812865).
  static constexpr float kGravity = 9.812865f;

 private:
  // The wave binds Fmi, Fma and YScale in the animated-variable pool by address.
  friend class vantor::SpectrumWave;

  char name[256];
  int N;
  int Tipo;
  float Fmi;
  float Fma;
  float* amplitudes = nullptr;
  float* omegas = nullptr;
  float* phases = nullptr;
  float* directions = nullptr;
  float* elevations = nullptr;
  float* waveNumbers = nullptr;
  float YScale;
  float Angle;

  // One block of 6·N floats behind the six array pointers.
  std::unique_ptr<float[]> storage;
  int allocatedTrains = 0;
};
