/*
 * Builds a spectrum of wave trains, evaluates their summed height, and moves it through stream
 * records. The constructor and the setters for N, Fmi, Fma and YScale all run reset and then
 * Rellena. Reset frees and reallocates one block of 6·N floats split into six arrays, and Rellena
 * fills them. CalculaH sums the allocated trains at a point and time. Reading stages a record in a
 * Record and adopts it only when the whole record was read, so a refused or obsolete record leaves
 * the spectrum as it was.
 */
#include "swcore/waves/Espectro.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/common/VT_String.h"
#include "swcore/host/DameRandom.h"
#include "swcore/mesh/SWMalla.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kPiFloat = 3.1415927f;

}  // namespace

Espectro::Espectro(int n, float fmi, float fma) { reinitialise(n, fmi, fma); }

void Espectro::reinitialise(int n, float fmi, float fma) {
  vantor::copyToFixedBuffer(name, sizeof(name), "Wave spectrum");
  // An out-of-range count becomes 0, so reset allocates nothing and Rellena runs no iterations.
  N = n >= 0 && n <= kMaxTrains ? n : 0;
  Tipo = 1;
  Fmi = fmi;
  Fma = fma;
  YScale = 0.2f;
  Angle = 0.0f;
  reset();
  Rellena();
}

Espectro::~Espectro() = default;

// The range check comes before any change; on success every train is redrawn, phases and
// directions included.
bool Espectro::setN(const int& n) {
  if (n < 0 || n > kMaxTrains) return false;
  N = n;
  reset();
  Rellena();
  return true;
}

void Espectro::setFmi(const float& v) {
  Fmi = v;
  reset();
  Rellena();
}

void Espectro::setFma(const float& v) {
  Fma = v;
  reset();
  Rellena();
}

void Espectro::setYScale(const float& v) {
  YScale = v;
  reset();
  Rellena();
}

void Espectro::clean() {
  storage.reset();
  allocatedTrains = 0;
  // The pointers are nulled with the block, so none outlives it and trainCount becomes 0.
  amplitudes = omegas = phases = directions = elevations = waveNumbers = nullptr;
}

void Espectro::reset() {
  clean();
  if (N < 1 || N > kMaxTrains) return;
  const auto n = static_cast<std::size_t>(N);
  // The floats start uninitialised; Rellena must run before CalculaH or writeRecordT reads them.
  storage = std::make_unique_for_overwrite<float[]>(6 * n);
  float* block = storage.get();
  amplitudes = block;
  omegas = block + n;
  phases = block + 2 * n;
  directions = block + 3 * n;
  elevations = block + 4 * n;
  waveNumbers = block + 5 * n;
  allocatedTrains = N;
}

void Espectro::Rellena() {
  const int count = trainCount();
  for (int i = 0; i < count; ++i) {
    // Frequencies evenly over the band, in float as the stored spectra were made.
    const float f = count > 1 ? Fmi + (Fma - Fmi) * static_cast<float>(i) / static_cast<float>(count - 1) : Fmi;
    // Example: with count 5 and band 0.1 … 0.5, train 2 has f = 0.3, so omega ≈ 1.885 rad/s and k
    // ≈ 3.553 / 9.813 ≈ 0.362.
    const float omega = static_cast<float>(static_cast<double>(f) * kTwoPi);
    omegas[i] = omega;
    // Each draw is scaled by 2π and shifted by −π, so a draw in 0 … 1 lands in −π … π.
    phases[i] = vantor::DameRandom() * 2.0f * kPiFloat - kPiFloat;
    directions[i] = vantor::DameRandom() * 2.0f * kPiFloat - kPiFloat;
    elevations[i] = vantor::DameRandom() * 2.0f * kPiFloat - kPiFloat;
    // Deep-water dispersion ω² = g·k.
    waveNumbers[i] = omega * omega / kGravity;
    // Spectral law A(w) = sqrt(75 · e^(−5/w²) / w⁵) over w = 2π·((i+1)/N)²,
    // which ties the amplitude to the train's index, not to the band.
    const float ratio = static_cast<float>(i + 1) / static_cast<float>(count);
    // Example: the last train has ratio 1, so w = 2π ≈ 6.283 and 1/w⁵ ≈ 1.02e-4. Then energy ≈ 75
    // · 0.881 · 1.02e-4 ≈ 0.00675, and the amplitude is 0.2 · 0.0822 ≈ 0.0164.
    const float s = ratio * ratio;
    const auto w = static_cast<float>(static_cast<double>(s) * kTwoPi);
    const float invW2 = 1.0f / (w * w);
    const float invW5 = 1.0f / (w * w * w * w * w);
    const double energy = 75.0 * std::exp(-5.0 * static_cast<double>(invW2)) * static_cast<double>(invW5);
    amplitudes[i] = YScale * std::sqrt(static_cast<float>(energy));
  }
}

double Espectro::CalculaH(SWMalla& mesh, vantor::Vector3<double> P, double t) const {
  // Of the mesh, only whether its type is MESH_CUSTOM is used.
  return CalculaH(mesh.meshType == SWMalla::MESH_CUSTOM, P, t);
}

double Espectro::CalculaH(bool customMesh, const vantor::Vector3<double>& P, double t) const {
  const int count = trainCount();
  double height = 0.0;
  for (int i = 0; i < count; ++i) {
    const float theta = directions[i];
    double d;
    if (!customMesh) {
      // The coordinate of (x, z) along the train's direction line.
      d = std::sin(std::atan2(P.z, P.x) - static_cast<double>(theta)) * std::sqrt(P.z * P.z + P.x * P.x);
    } else {
      // The direction vector has x = cosθ·cosψ, y = sinθ·cosψ and z = sinψ; d is its dot product
      // with P.
      const float psi = elevations[i];
      const float cosPsi = std::cos(psi);
      d = static_cast<double>(std::sin(theta) * cosPsi) * P.y + static_cast<double>(std::cos(theta) * cosPsi) * P.x +
          static_cast<double>(std::sin(psi)) * P.z;
    }
    // The phase is k·d − ω·t + φ, so crests travel along d at ω/k.
    const double q = std::cos(static_cast<double>(waveNumbers[i]) * d - static_cast<double>(omegas[i]) * t +
                              static_cast<double>(phases[i]));
    const double amplitude = amplitudes[i];
    // Profile 1 is a negated cosine, profile 2 scales q by e^q, and profile 3 is never above zero.
    switch (Tipo) {
      case 1: height += -amplitude * q; break;
      case 2: height += std::exp(q) * (amplitude * q); break;
      case 3: height += -amplitude * std::fabs(q); break;
      default: break;  // no such profile: the train adds nothing
    }
  }
  return height;
}

// --- Stream record ------------------------------------------------------------

namespace {

template <typename Stream>
bool readFloats(Stream& stream, float* values, int count) {
  // A raw stream takes the floats as one block of count·4 bytes in memory order; other streams go
  // value by value.
  if constexpr (std::is_same_v<Stream, vantor::FileStreamRaw>) {
    return stream.read(values, static_cast<unsigned int>(count) * 4u);
  } else {
    for (int i = 0; i < count; ++i)
      if (!stream.readValue(values[i])) return false;
    return true;
  }
}

template <typename Stream>
bool writeFloats(Stream& stream, const float* values, int count) {
  if constexpr (std::is_same_v<Stream, vantor::FileStreamRaw>) {
    // A count of 0 succeeds without a write, which covers the null arrays of an empty spectrum.
    return count == 0 || stream.write(values, static_cast<unsigned int>(count) * 4u);
  } else {
    bool ok = true;
    // The write is evaluated before `&& ok`, so every value is still written after a failure.
    for (int i = 0; i < count; ++i) ok = stream.writeValue(values[i]) && ok;
    return ok;
  }
}

}  // namespace

template <typename Stream>
Espectro::RecordStatus Espectro::readRecordT(Stream& stream, Record& out) {
  // Marking the stream failed lets the caller's later reads see the refusal.
  const auto refuse = [&stream] {
    stream.setFailed();
    return RecordStatus::Refused;
  };
  std::int32_t version = 0;
  if (!stream.readValue(version)) return refuse();
  if (version != kRecordVersion) {
    std::fputs("Sorry obsolete version. Cannot load\n", stdout);
    // The stream is not marked failed here; only the version has been consumed.
    return RecordStatus::ObsoleteVersion;
  }
  std::int32_t count = 0;
  if (!stream.read(out.name, sizeof(out.name)) || !stream.readValue(count) || !stream.readValue(out.Fmi) ||
      !stream.readValue(out.Fma))
    return refuse();
  out.name[sizeof(out.name) - 1] = '\0';  // a name that fills the buffer is cut, never left open
  // The count is checked before anything is allocated from it.
  if (count < 0 || count > kMaxTrains) return refuse();
  out.N = count;
  // Clearing first means a count of 0 leaves `out` with no storage.
  out.storage.reset();
  if (count > 0) {
    out.storage = std::make_unique_for_overwrite<float[]>(6 * static_cast<std::size_t>(count));
    for (int array = 0; array < 6; ++array)
      if (!readFloats(stream, out.storage.get() + static_cast<std::size_t>(array) * count, count)) return refuse();
  }
  std::int32_t tipo = 0;
  if (!stream.readValue(out.YScale) || !stream.readValue(tipo)) return refuse();
  out.Tipo = tipo;
  return RecordStatus::Read;
}

template <typename Stream>
bool Espectro::writeRecordT(Stream& stream) const {
  // The count written is trainCount, not N, so it always matches the number of floats written per
  // array.
  const std::int32_t count = trainCount();
  bool ok = stream.writeValue(kRecordVersion);
  ok = stream.write(name, sizeof(name)) && ok;
  ok = stream.writeValue(count) && ok;
  ok = stream.writeValue(Fmi) && ok;
  ok = stream.writeValue(Fma) && ok;
  for (const float* values : {amplitudes, omegas, phases, directions, elevations, waveNumbers})
    ok = writeFloats(stream, values, count) && ok;
  ok = stream.writeValue(YScale) && ok;
  ok = stream.writeValue(static_cast<std::int32_t>(Tipo)) && ok;
  return ok;
}

void Espectro::adopt(Record&& record) {
  std::memcpy(name, record.name, sizeof(name));
  N = record.N;
  Fmi = record.Fmi;
  Fma = record.Fma;
  YScale = record.YScale;
  Tipo = record.Tipo;
  // Clean runs after the scalars are copied; the record's block is then moved in without a redraw,
  // and N 0 leaves every array null.
  clean();
  if (N > 0) {
    const auto n = static_cast<std::size_t>(N);
    storage = std::move(record.storage);
    float* block = storage.get();
    amplitudes = block;
    omegas = block + n;
    phases = block + 2 * n;
    directions = block + 3 * n;
    elevations = block + 4 * n;
    waveNumbers = block + 5 * n;
    allocatedTrains = N;
  }
}

bool Espectro::writeTo(vantor::FileStreamRaw& stream) const { return writeRecordT(stream); }

bool Espectro::readFrom(vantor::FileStreamRaw& stream) {
  Record record;
  // Obsolete and refused records both return before adopt, so no field changes.
  if (readRecordT(stream, record) != RecordStatus::Read) return false;
  adopt(std::move(record));
  return true;
}

// Explicit instantiations make both stream kinds available to callers outside this file.
template Espectro::RecordStatus Espectro::readRecordT<vantor::FileStreamRaw>(vantor::FileStreamRaw&, Record&);
template Espectro::RecordStatus Espectro::readRecordT<vantor::FileStreamEndian>(vantor::FileStreamEndian&, Record&);
template bool Espectro::writeRecordT<vantor::FileStreamRaw>(vantor::FileStreamRaw&) const;
template bool Espectro::writeRecordT<vantor::FileStreamEndian>(vantor::FileStreamEndian&) const;
