/*
 * Reads the old wave record into a LegacyWave and converts it into the current wave kinds.
 * readFrom parses into a fresh object and moves it into *this only after every part is read; on
 * short or out-of-range data it marks the stream failed and returns false. set_Wave_FromLegacy
 * picks a converter by the wave's type code. Each converter first checks through fitsWave that the
 * wave's surface and records match the record's vertex counts. It then writes the base state
 * (name, depth, per-vertex height and vertical velocity, weight, active) and the kind's own
 * fields.
 */
#include "swcore/waves/LegacyWave.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/CntrlPntsWave.h"
#include "swcore/waves/FractalWave.h"
#include "swcore/waves/PerturbationWave.h"
#include "swcore/waves/ScriptedWave.h"
#include "swcore/waves/SpectrumWave.h"
#include "swcore/waves/SpringsWave.h"

namespace vantor {

namespace {

template <typename Stream, typename... T>
bool readAll(Stream& s, T&... values) {
  // The fold runs left to right and stops at the first failed read, so values after it keep what
  // they held.
  return (s.readValue(values) && ...);
}

template <typename Stream>
bool skipBytes(Stream& s, unsigned int count) {
  // Skips in 16-byte chunks: 40 bytes are read as 16, 16 and 8; a count of 0 reads nothing and
  // succeeds.
  unsigned char scratch[16];
  while (count > 0) {
    const unsigned int chunk = count < sizeof scratch ? count : static_cast<unsigned int>(sizeof scratch);
    if (!s.read(scratch, chunk)) return false;
    count -= chunk;
  }
  return true;
}

// A per-vertex item: a byte saying whether y and vy follow, then one more
// byte the old writer used for itself.
template <typename Stream>
bool readPunto(Stream& s, Legacy_punto_malla& item) {
  unsigned char present = 0;
  if (!s.readValue(present)) return false;
  // Reset after the flag, so a vertex without data converts to zero height and zero velocity.
  item = Legacy_punto_malla{};
  if (present != 0 && !readAll(s, item.y, item.vy)) return false;
  unsigned char unused = 0;
  return s.readValue(unused);
}

template <typename Stream>
bool readPuntos(Stream& s, std::vector<Legacy_punto_malla>& out, int count) {
  // The count is the mesh's own, so the array is no larger than the mesh.
  out.assign(static_cast<std::size_t>(count), Legacy_punto_malla{});
  // Stops at the first short item and leaves the rest at their defaults.
  for (Legacy_punto_malla& item : out)
    if (!readPunto(s, item)) return false;
  return true;
}

template <typename Stream>
bool refuse(Stream& s) {
  // Marks the stream as failed, so callers that test s.failed() see the refusal too, and returns
  // false for a direct return.
  s.setFailed();
  return false;
}

// The vertex count a conversion writes: the wave's surface must have the
// record's count, and the wave its records for every vertex.
bool fitsWave(const LegacyWave& legacy, const Wave& w) {
  const WaveSurface* surface = w.getWaveSurface();
  if (surface == nullptr) return false;
  // A negative vertex count counts as 0.
  const auto n = static_cast<std::size_t>(surface->mesh.numVrtx < 0 ? 0 : surface->mesh.numVrtx);
  if (legacy.stateNow.size() != n || w.getCurDeform().size() != n) return false;
  // The initial state is compared only for versions whose records carry it.
  if (legacy.version >= LegacyWave::kVersionInitialState &&
      (legacy.stateInit.size() != n || w.getInitDeform().size() != n))
    return false;
  return true;
}

}  // namespace

// --- Reading ---------------------------------------------------------------------

template <typename Stream>
bool LegacyWave::readFrom(Stream& s, SWMalla& mesh) {
  // Parsing into a local keeps *this unchanged on every refusal.
  LegacyWave fresh;
  // The layout comes from the workspace's file version, not from the record itself.
  fresh.version = lookupWorkspace().fileVersion;
  const std::int32_t v = fresh.version;
  const int n = mesh.numVrtx < 0 ? 0 : mesh.numVrtx;

  // These fields are read only to keep the stream in step; their values are dropped.
  unsigned char byte1 = 0, byte10 = 0, byte11 = 0;
  std::int32_t int2 = 0, int12 = 0;
  unsigned char bytes3[2] = {};
  if (!readAll(s, byte1, int2) || !s.read(bytes3, 2) || !s.read(fresh.name, sizeof fresh.name)) return refuse(s);
  // Forcing the terminator keeps the later VT_String(name) within the array.
  fresh.name[sizeof fresh.name - 1] = '\0';
  if (!readAll(s, fresh.numPoints, fresh.cpFrequency, fresh.maxAmp, fresh.cpStart, fresh.cpCycles, byte10, byte11,
               int12, fresh.pertVelocity, fresh.springK, fresh.damping, fresh.depth, fresh.frAmplitude, fresh.frAngle,
               fresh.frCos, fresh.frSin, fresh.frRoughness, fresh.frLacunarity, fresh.frOctaves, fresh.frOffset,
               fresh.frDetail, fresh.frSpeed, fresh.frScaleX, fresh.frScaleZ))
    return refuse(s);
  if (fresh.numPoints < 0) return refuse(s);

  unsigned char weightsPresent = 0;
  if (!s.readValue(weightsPresent)) return refuse(s);
  fresh.hasWeights = weightsPresent != 0;
  if (fresh.hasWeights) {
    // Checking the octave count first limits weightsIn to kMaxOctaves doubles; it holds frOctaves
    // entries, one less than the wave's weights.
    if (fresh.frOctaves < 0 || fresh.frOctaves > FractalWave::kMaxOctaves) return refuse(s);
    fresh.weightsIn.assign(static_cast<std::size_t>(fresh.frOctaves), 0.0);
    for (double& w : fresh.weightsIn)
      if (!s.readValue(w)) return refuse(s);
  }

  if (!readPuntos(s, fresh.stateNow, n)) return refuse(s);
  if (v >= kVersionInitialState) {
    if (!readPuntos(s, fresh.stateInit, n)) return refuse(s);
    // Versions from kVersionInitialState up to kVersionNoFlagBytes carry one more byte per vertex,
    // which is skipped.
    if (v < kVersionNoFlagBytes && !skipBytes(s, static_cast<unsigned int>(n))) return refuse(s);
  }

  unsigned char spectrumPresent = 0;
  if (!s.readValue(spectrumPresent)) return refuse(s);
  if (spectrumPresent != 0) {
    Espectro::Record record;
    switch (Espectro::readRecordT(s, record)) {
      case Espectro::RecordStatus::Read: {
        fresh.hasSpectrum = true;
        LegacyEspectro& sp = fresh.spectrumIn;
        std::memcpy(sp.name, record.name, sizeof sp.name);
        sp.N = record.N;
        sp.Fmi = record.Fmi;
        sp.Fma = record.Fma;
        // The record holds six arrays of N floats, so N = 10 copies 60 floats; N = 0 leaves
        // `arrays` empty.
        const std::size_t count = static_cast<std::size_t>(record.N) * 6;
        if (count > 0) sp.arrays.assign(record.storage.get(), record.storage.get() + count);
        sp.YScale = record.YScale;
        sp.Tipo = record.Tipo;
        break;
      }
      case Espectro::RecordStatus::ObsoleteVersion:
        // The message is printed; the old readers went on from here, and so
        // does this one (no spectrum is taken).
        break;
      case Espectro::RecordStatus::Refused:
        return refuse(s);
    }
  }

  // Points one by one: a count larger than the record ends short.
  for (std::int32_t k = 0; k < fresh.numPoints; ++k) {
    LegacyCP point;
    if (!readAll(s, point.vertex, point.value)) return refuse(s);
    // Each index must lie within the mesh read against, so the control-point conversion can look
    // up its vertex.
    if (point.vertex < 0 || point.vertex >= n) return refuse(s);
    fresh.points.push_back(point);
  }

  // Only versions after kVersionInitialState store weight and active.
  if (v > kVersionInitialState && !readAll(s, fresh.weight, fresh.active)) return refuse(s);
  // Catches a failure that a nested reader marked on the stream without a false return.
  if (s.failed()) return false;
  *this = std::move(fresh);
  return true;
}

template bool LegacyWave::readFrom<FileStreamRaw>(FileStreamRaw&, SWMalla&);

// --- Conversions ------------------------------------------------------------------

bool LegacyWave::set_Wave_FromLegacy(Wave& w) const {
  // Springs and perturbation waves both convert as SpringsWave; a wave whose object is not of the
  // class its type expects, or a type with no case, returns false.
  switch (w.getType()) {
    case Wave::TYPE_SPRINGS:
    case Wave::TYPE_PERTURBATION: {
      auto* springs = dynamic_cast<SpringsWave*>(&w);
      return springs != nullptr && set_SpringsWave_FromLegacy(*springs);
    }
    case Wave::TYPE_CONTROL_POINTS: {
      auto* cp = dynamic_cast<CntrlPntsWave*>(&w);
      return cp != nullptr && set_CntrlPntsWave_FromLegacy(*cp);
    }
    case Wave::TYPE_SPECTRUM: {
      auto* sp = dynamic_cast<SpectrumWave*>(&w);
      return sp != nullptr && set_SpectrumWave_FromLegacy(*sp);
    }
    case Wave::TYPE_FRACTAL: {
      auto* f = dynamic_cast<FractalWave*>(&w);
      return f != nullptr && set_FractalWave_FromLegacy(*f);
    }
    case Wave::TYPE_SCRIPTED:
      return set_BaseWave_FromLegacy(w);
    default:
      return false;
  }
}

bool LegacyWave::set_BaseWave_FromLegacy(Wave& w) const {
  // fitsWave runs first, so a mismatch changes nothing on the wave.
  if (!fitsWave(*this, w)) return false;
  w.setNameId(VT_String(name));
  w.setDepth_Pert_Spring(depth);
  const auto copyInto = [](const std::vector<Legacy_punto_malla>& from, Array<sw::VertexDeformation>& to) {
    for (std::size_t i = 0; i < from.size(); ++i) {
      // Only the vertical components are carried over; x and z are written as zero.
      sw::VertexDeformation& record = to[static_cast<std::uint32_t>(i)];
      record.displacement = Vector3<double>(0.0, from[i].y, 0.0);
      record.velocity = Vector3<double>(0.0, from[i].vy, 0.0);
    }
  };
  copyInto(stateNow, w.refCurDeform());
  if (version >= kVersionInitialState) copyInto(stateInit, w.refInitDeform());
  // Records without weight and active leave the wave's own values.
  if (version > kVersionInitialState) {
    w.setIsActive(active);
    w.setWeight(weight);
  }
  return true;
}

bool LegacyWave::set_SpringsWave_FromLegacy(SpringsWave& s) const {
  if (!set_BaseWave_FromLegacy(s)) return false;
  // The springs fields are the record's maxAmp, pertVelocity, springK and damping.
  s.commitFields(SpringsWave::StreamFields{maxAmp, pertVelocity, springK, damping});
  return true;
}

bool LegacyWave::set_PerturbationWave_FromLegacy(PerturbationWave& p) const { return set_SpringsWave_FromLegacy(p); }

bool LegacyWave::set_CntrlPntsWave_FromLegacy(CntrlPntsWave& cp) const {
  // Each point must stand on a vertex of the wave's own mesh (checked
  // before anything changes; the record was read against a mesh of the same count).
  if (!fitsWave(*this, cp)) return false;
  // This repeats fitsWave and writes the base and springs state.
  if (!set_SpringsWave_FromLegacy(cp)) return false;
  cp.setFrequency(cpFrequency);
  cp.setAmplitude(maxAmp);
  cp.setStartTime(cpStart);
  cp.setCycles(cpCycles);
  // getWaveSurface is non-null here because fitsWave passed.
  const SWMalla& mesh = cp.getWaveSurface()->mesh;
  for (const LegacyCP& stored : points) {
    // Each stored point becomes a new CP that is passed to AddCP.
    CP* p = new CP();
    p->vertex = stored.vertex;
    p->value = stored.value;
    // Standing on its vertex, so that the next snapping keeps it there.
    p->pos = Vector3<float>(mesh.vertices[static_cast<std::uint32_t>(stored.vertex)].position);
    cp.AddCP(p);
  }
  return true;
}

bool LegacyWave::set_SpectrumWave_FromLegacy(SpectrumWave& sp) const {
  if (!set_BaseWave_FromLegacy(sp)) return false;
  // Without a stored spectrum, the wave's spectrum is left as it was.
  if (!hasSpectrum) return true;
  Espectro& spectrum = sp.refSpectrum();
  // What a new Espectro(4, 0.1, 1.0) holds (its draws included), on the
  // wave's own object so that the pool's bindings to it stay valid.
  spectrum.reinitialise(4, 0.1f, 1.0f);
  Espectro::Record record;
  std::memcpy(record.name, spectrumIn.name, sizeof record.name);
  record.N = spectrumIn.N;
  record.Fmi = spectrumIn.Fmi;
  record.Fma = spectrumIn.Fma;
  // Empty arrays leave `storage` unset.
  if (!spectrumIn.arrays.empty()) {
    record.storage = std::make_unique<float[]>(spectrumIn.arrays.size());
    std::memcpy(record.storage.get(), spectrumIn.arrays.data(), spectrumIn.arrays.size() * sizeof(float));
  }
  record.YScale = spectrumIn.YScale;
  record.Tipo = spectrumIn.Tipo;
  spectrum.adopt(std::move(record));
  return true;
}

bool LegacyWave::set_FractalWave_FromLegacy(FractalWave& f) const {
  // The octave range is checked before anything on the wave changes.
  if (frOctaves < 0 || frOctaves > FractalWave::kMaxOctaves) return false;
  if (!fitsWave(*this, f)) return false;
  FractalWave::StreamFields fields{};
  fields.amplitude = frAmplitude;
  fields.angle = frAngle;
  fields.cosAngle = frCos;
  fields.sinAngle = frSin;
  fields.roughness = frRoughness;
  fields.lacunarity = frLacunarity;
  fields.octaves = frOctaves;
  fields.offset = frOffset;
  fields.detail = frDetail;
  fields.speed = frSpeed;
  fields.scaleX = frScaleX;
  fields.scaleZ = frScaleZ;
  fields.hasWeights = hasWeights ? 1 : 0;
  if (hasWeights) {
    // octaves + 1 entries: the stored ones, then the last (never evaluated) by the law.
    fields.weights.resize(static_cast<std::uint32_t>(frOctaves) + 1);
    for (std::size_t k = 0; k < weightsIn.size(); ++k) fields.weights[static_cast<std::uint32_t>(k)] = weightsIn[k];
    double frequency = 1.0;
    // frequency = lacunarity^octaves by repeated products: lacunarity 2 and 4 octaves give 16, and
    // roughness 1.5 then gives 16^−1.5 = 0.015625.
    for (int k = 0; k < frOctaves; ++k) frequency *= frLacunarity;
    fields.weights[static_cast<std::uint32_t>(frOctaves)] = std::pow(frequency, -frRoughness);
  }
  // The base state is written only after the fields are built, and commitFields runs last.
  if (!set_BaseWave_FromLegacy(f)) return false;
  f.commitFields(std::move(fields));
  return true;
}

// A scripted wave takes only the base state.
bool LegacyWave::set_ScriptedWave_FromLegacy(ScriptedWave& w) const { return set_BaseWave_FromLegacy(w); }

}  // namespace vantor
