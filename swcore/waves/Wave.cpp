/*
 * Implements the wave base classes: naming and chaining in WaveBase, and in Wave the per-vertex
 * record arrays and their lifecycle, forwarding of parameter calls to a host delegate, and the
 * stream envelope that begins every wave's record. resetWaveSurface sizes the current records to
 * the surface's vertex count. The initial records are kept lazily: they stand for initZeroCount
 * zero records until holdInitDeform allocates them, and they stay held after that. Streaming has
 * two halves. readEnvelopeT reads everything into a WaveEnvelope without touching the wave, and
 * applyEnvelope commits it, so readFromT either changes the wave as a whole or leaves it as it
 * was. recordsChanged raises a serial each time the current records are replaced or handed out for
 * writing.
 */
#include "swcore/waves/Wave.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

#include "swcore/common/FileStreamEndian.h"
#include "swcore/common/FileStreamRaw.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/WaveSurface.h"

namespace vantor {

// --- WaveBase -------------------------------------------------------------------

const VT_MetaClass& WaveBase::staticMetaClass() {
  // Built once on first call (a function-local static): the fixed class id, the name, version 1
  // and the VT_Class meta class as parent.
  static const VT_MetaClass meta{0x5357'5741'5645'0001ull, "WaveBase", 1, &VT_Class::staticMetaClass(), nullptr};
  return meta;
}

// Wave's constructor replaces this meta class with its own right after this runs.
WaveBase::WaveBase(char) { setMetaClass(staticMetaClass()); }

// The chain link is copied as it is, so the copy points at the same next wave as the original; the
// id buffer is copied whole, bytes after the terminator included.
WaveBase::WaveBase(const WaveBase& other) : VT_Class(other), nextWave(other.nextWave), idIdx(other.idIdx) {
  std::memcpy(idBuffer, other.idBuffer, sizeof(idBuffer));
}

// The self-check also keeps memcpy from copying a buffer onto itself, which memcpy does not allow.
WaveBase& WaveBase::operator=(const WaveBase& other) {
  if (this != &other) {
    nextWave = other.nextWave;
    std::memcpy(idBuffer, other.idBuffer, sizeof(idBuffer));
    idIdx = other.idIdx;
  }
  return *this;
}

void WaveBase::setId(const char* name) { copyToFixedBuffer(idBuffer, sizeof(idBuffer), name); }

// --- WaveEnvelope -----------------------------------------------------------------

WaveEnvelope::WaveEnvelope() = default;
// Defined here rather than inline, so the destructor of the unique_ptr<VT_Property> members is
// generated where this file's includes are in scope.
WaveEnvelope::~WaveEnvelope() = default;
WaveEnvelope::WaveEnvelope(WaveEnvelope&&) noexcept = default;
WaveEnvelope& WaveEnvelope::operator=(WaveEnvelope&&) noexcept = default;

// --- Wave: lifecycle ----------------------------------------------------------------

const VT_MetaClass& Wave::staticMetaClass() {
  static const VT_MetaClass meta{0x5357'5741'5645'0002ull, "Wave", 1, &WaveBase::staticMetaClass(), nullptr};
  return meta;
}

Wave::Wave(char creationMode) : WaveBase(creationMode), mode(creationMode) {
  setMetaClass(staticMetaClass());
  idIdx = 0;
  // Each wave gets its own variable set, which the destructor deletes.
  aniVars = lookupAniVarPool().newVarSet();
}

// Copies the surface pointer and the delegate, so the copy is bound to the same surface and its
// parameter calls reach the same delegate. The records arrays are copied, and recordsSerial starts
// again at 1.
Wave::Wave(const Wave& other)
    : WaveBase(other),
      ParameterIntf(other),
      paramDelegate(other.paramDelegate),
      hostFlags(other.hostFlags),
      mode(other.mode),
      curDeform(other.curDeform),
      initDeform(other.initDeform),
      initZeroCount(other.initZeroCount),
      initDeformHeld(other.initDeformHeld),
      typeFlag(other.typeFlag),
      depth_Pert_Spring(other.depth_Pert_Spring),
      surface(other.surface),
      type(other.type),
      weight(other.weight),
      active(other.active),
      selCount(other.selCount),
      usrPptys(other.usrPptys) {
  // A new set rather than the original's pointer: each destructor deletes its own set.
  aniVars = lookupAniVarPool().newVarSet();
}

Wave::~Wave() {
  curDeform.release();
  initDeform.release();
  AniVarPool& pool = lookupAniVarPool();
  // The base rows are found by their field addresses, the same addresses setUsrParamBlock
  // registered.
  for (const BoundField& field : baseFields()) {
    if (ANIFloatBase* var = pool.findVariable(field.address)) pool.unregisterVariable(var);
  }
  // The kind's rows (and anything else bound for this wave): a binding left
  // behind would point into freed memory.
  pool.unregisterOwner(this);
  delete aniVars;
  aniVars = nullptr;
  // Only a block that is also a ParameterIntf is deleted here; any other ParamBlock is left alone.
  if (auto* ownedBlock = dynamic_cast<ParameterIntf*>(usrParamBlock)) delete ownedBlock;
  usrParamBlock = nullptr;
  // free on a null pointer does nothing, so a wave that never allocated a selection buffer passes
  // through.
  std::free(selBuffer);
  selBuffer = nullptr;
}

// --- Wave: main table -------------------------------------------------------------------

void Wave::reset(bool keepInitial, double) {
  // n is the smaller of the two counts. With 100 current and 80 initial records, the keepInitial
  // branches set records 0 to 79 and leave 80 to 99 as they were.
  recordsChanged();
  const std::uint32_t initCount = initDeformSize();
  const std::uint32_t n = curDeform.size() < initCount ? curDeform.size() : initCount;
  if (keepInitial && initDeformHeld) {
    // Held initial records are copied one by one, so the current array keeps its own allocation.
    for (std::uint32_t i = 0; i < n; ++i) curDeform[i] = initDeform[i];
  } else if (keepInitial) {
    // The initial records not held are zero: all seven values, as a copy would give.
    const sw::VertexDeformation zero;
    for (std::uint32_t i = 0; i < n; ++i) curDeform[i] = zero;
  } else {
    // Without keepInitial every current record is cleared, and scratch is cleared explicitly
    // beside setZero.
    for (sw::VertexDeformation& d : curDeform) {
      d.setZero();
      d.scratch = 0.0;
    }
  }
}

void Wave::setWaveSurface(WaveSurface* s) {
  // Unbinding with null leaves both arrays as they were, because resetWaveSurface returns at once
  // when no surface is bound.
  surface = s;
  resetWaveSurface();
}

void Wave::resetWaveSurface() {
  if (surface == nullptr) return;
  const int numVrtx = surface->mesh.numVrtx;
  // A negative vertex count is taken as 0, which gives empty arrays.
  const std::uint32_t n = numVrtx > 0 ? static_cast<std::uint32_t>(numVrtx) : 0u;
  recordsChanged();
  // Released first, so the resize builds new records instead of keeping old ones.
  curDeform.release();
  initDeform.release();
  curDeform.resize(n);
  // Held initial records stay held and are reallocated at the new size; otherwise only the count
  // changes and nothing is allocated.
  if (initDeformHeld)
    initDeform.resize(n);
  else
    initZeroCount = n;
}

void Wave::holdInitDeform() const {
  if (initDeformHeld) return;
  // Const because the lazy fields are mutable. The count is cleared afterwards because
  // initDeformSize now reads the array's size instead.
  initDeform.resize(initZeroCount);
  initZeroCount = 0;
  initDeformHeld = true;
}

void Wave::setNameId(const VT_String& name) { setId(name.c_str()); }

void Wave::setUsrParamBlock(ParamBlock* pb) {
  usrParamBlock = pb;
  AniVarPool& pool = lookupAniVarPool();
  // The table's addresses are this wave's own fields, reached through a
  // const view; binding them here is the wave changing itself.
  const auto bind = [&](const BoundField& field) {
    // The kind picks the registerVariable overload by the field's pointer type.
    switch (field.kind) {
      case ANIFloatBase::ValueKind::Float:
        pool.registerVariable(this, pb, field.paramId, const_cast<float*>(static_cast<const float*>(field.address)));
        break;
      case ANIFloatBase::ValueKind::Double:
        pool.registerVariable(this, pb, field.paramId, const_cast<double*>(static_cast<const double*>(field.address)));
        break;
      case ANIFloatBase::ValueKind::Bool:
        pool.registerVariable(this, pb, field.paramId, const_cast<bool*>(static_cast<const bool*>(field.address)));
        break;
    }
  };
  // Base rows first, so active and weight are bound before any row of the kind.
  for (const BoundField& field : baseFields()) bind(field);
  for (const BoundField& field : boundFields()) bind(field);
}

bool Wave::clipToMesh(int& first, int& last) const {
  if (surface == nullptr) return false;
  const SWMalla& mesh = surface->mesh;
  const auto vertexCount = static_cast<int>(std::min<std::uint32_t>(
      {curDeform.size(), mesh.vertices.size(), static_cast<std::uint32_t>(std::max(mesh.numVrtx, 0))}));
  first = std::max(first, 0);
  last = std::min(last, vertexCount);
  return first < last;
}

float Wave::getIntegrationTime() { return std::numeric_limits<float>::max(); }

// aniVars is set by both constructors and cleared only in the destructor.
void Wave::Notify(unsigned int code, void* data) { aniVars->notify(code, data); }

// The virtual entry points instantiate the stream templates with FileStreamRaw.
bool Wave::readFrom(FileStreamRaw& stream) { return readFromT(stream); }
bool Wave::writeTo(FileStreamRaw& stream) const { return writeToT(stream); }

// --- Wave: parameter interface --------------------------------------------------------
// Every call goes to the host's delegate. Without one the wave answers as a
// parameter object with no parameters, rather than following a null pointer.

bool Wave::hasParam(const std::string& name) {
  return paramDelegate ? paramDelegate->hasParam(name) : ParameterIntf::hasParam(name);
}
ItemVariant Wave::getParameter(const std::string& name) {
  return paramDelegate ? paramDelegate->getParameter(name) : ParameterIntf::getParameter(name);
}
ParamCurve Wave::getParameterCurve(const std::string& name) {
  return paramDelegate ? paramDelegate->getParameterCurve(name) : ParameterIntf::getParameterCurve(name);
}
ParamTexture Wave::getParameterTexture(const std::string& name) {
  return paramDelegate ? paramDelegate->getParameterTexture(name) : ParameterIntf::getParameterTexture(name);
}
void Wave::getAllParamNames(Array<VT_String>& out) {
  // With no delegate the output array is left exactly as the caller passed it.
  if (paramDelegate) paramDelegate->getAllParamNames(out);
}
void Wave::getAllParams(Array<ParamValue>& out) {
  if (paramDelegate) paramDelegate->getAllParams(out);
}
void Wave::setParameter(const std::string& name, const Array<VT_String>& v) {
  // With no delegate each setter does nothing, and the caller is not told.
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, const Color4<float>& v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, const Vector3<float>& v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, const std::string& v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, int v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, double v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, bool v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameter(const std::string& name, float v) {
  if (paramDelegate) paramDelegate->setParameter(name, v);
}
void Wave::setParameterCurve(const std::string& name, const ParamCurve& c) {
  if (paramDelegate) paramDelegate->setParameterCurve(name, c);
}
void Wave::setParameterTexture(const std::string& name, const ParamTexture& t) {
  if (paramDelegate) paramDelegate->setParameterTexture(name, t);
}
void Wave::paramsHasChanged(bool changed) {
  if (paramDelegate) paramDelegate->paramsHasChanged(changed);
}
void Wave::blockParamsUpdating(bool block) {
  if (paramDelegate) paramDelegate->blockParamsUpdating(block);
}
bool Wave::isBlockingParamsUpdating() {
  return paramDelegate ? paramDelegate->isBlockingParamsUpdating() : ParameterIntf::isBlockingParamsUpdating();
}
int Wave::getParamType(const std::string& name) {
  return paramDelegate ? paramDelegate->getParamType(name) : ParameterIntf::getParamType(name);
}
bool Wave::isParamReadable(const std::string& name) {
  return paramDelegate ? paramDelegate->isParamReadable(name) : ParameterIntf::isParamReadable(name);
}
bool Wave::isParamWritable(const std::string& name) {
  return paramDelegate ? paramDelegate->isParamWritable(name) : ParameterIntf::isParamWritable(name);
}
bool Wave::paramCanBeAnimated(const std::string& name) {
  return paramDelegate ? paramDelegate->paramCanBeAnimated(name) : ParameterIntf::paramCanBeAnimated(name);
}
bool Wave::isParamAnimated(const std::string& name) {
  return paramDelegate ? paramDelegate->isParamAnimated(name) : ParameterIntf::isParamAnimated(name);
}
bool Wave::paramCanBeTextured(const std::string& name) {
  return paramDelegate ? paramDelegate->paramCanBeTextured(name) : ParameterIntf::paramCanBeTextured(name);
}
bool Wave::isParamTextured(const std::string& name) {
  return paramDelegate ? paramDelegate->isParamTextured(name) : ParameterIntf::isParamTextured(name);
}

bool Wave::callbackFunction(int code, void* data, void* object) {
  // object must be a pointer to the VT_Class part of a wave, since it goes through VT_Class*
  // before the dynamic_cast.
  auto* wave = dynamic_cast<Wave*>(static_cast<VT_Class*>(object));
  if (wave == nullptr) return false;
  auto* block = dynamic_cast<ParameterIntf*>(wave->usrParamBlock);
  if (block == nullptr) return false;
  return block->onCallback(code, data, nullptr);
}

// --- Wave: non-virtual operations --------------------------------------------------------

void Wave::makeInitialState() {
  // holdInitDeform first, so initDeform has initDeformSize records to copy into; from here on the
  // wave holds its initial records.
  holdInitDeform();
  const std::uint32_t n = curDeform.size() < initDeform.size() ? curDeform.size() : initDeform.size();
  for (std::uint32_t i = 0; i < n; ++i) initDeform[i] = curDeform[i];
}

// The accelerated-map calls all go to the wave's own variable set.
void Wave::addANIFloatToAccelMaps(ANIFloatBase* var) { aniVars->addANIFloatToAccelMaps(var); }
void Wave::removeANIFloatFromAccelMaps(ANIFloatBase* var) { aniVars->removeANIFloatFromAccelMaps(var); }
void Wave::renameANIFloatInAccelMaps(ANIFloatBase* var, const std::string& oldName, const std::string& newName) {
  aniVars->renameANIFloatInAccelMaps(var, oldName, newName);
}
ANIFloatBase* Wave::getANIFloat(const char* name) { return aniVars->getANIFloat(name); }

unsigned int* Wave::ReallocSelBuffer(int n) {
  if (n <= 0) {
    std::free(selBuffer);
    selBuffer = nullptr;
    return nullptr;
  }
  // realloc keeps the contents up to the smaller of the old and new sizes; n is already positive
  // here, so the size_t cast cannot wrap.
  void* grown = std::realloc(selBuffer, sizeof(unsigned int) * static_cast<std::size_t>(n));
  // On failure the old block is still ours; free it rather than lose it.
  if (grown == nullptr) std::free(selBuffer);
  selBuffer = static_cast<unsigned int*>(grown);
  return selBuffer;
}

void Wave::dumpInfo(std::ostream& os) const {
  // idBuffer is always terminated within its 256 bytes, so the stream write stops inside it.
  os << "Wave -> " << idBuffer << std::endl;
  for (const sw::VertexDeformation& d : curDeform)
    os << d.displacement.x << " " << d.displacement.y << " " << d.displacement.z << std::endl;
}

// --- Wave: stream envelope ---------------------------------------------------------------

namespace {

// Whether every value of the record is +0 (the bits of a new record); a -0
// or any other value makes it a record to hold.
bool zeroBits(const sw::VertexDeformation& d) {
  const double values[7] = {d.displacement.x, d.displacement.y, d.displacement.z, d.velocity.x,
                            d.velocity.y,     d.velocity.z,     d.scratch};
  for (double v : values)
    if (std::bit_cast<std::uint64_t>(v) != 0) return false;
  return true;
}

// Reads the `count` initial records of a wave that holds none (they are all
// zero) without allocating them while they read as zero: `out.initZeroCount`
// = `count` when all of them do, else `out.initDeform` holds all `count`.
// Each record is read over a zero one, as over a held array of zeros.
template <typename Stream>
bool readInitRecordsNotHeld(Stream& stream, std::int32_t version, std::uint32_t count, WaveEnvelope& out) {
  // Starts empty. While every record read so far is zero, records go into a temporary. At the
  // first non-zero one, at index i, the array is allocated to count zero records and that record
  // is stored at i. Example, count 4 with records 0, 0, X, Y: the array is allocated at i = 2 and
  // X is stored there, then record 3 is read straight into it.
  out.initDeform.release();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!out.initDeform.empty()) {
      if (!out.initDeform[i].readFrom(stream, version)) return false;
      continue;
    }
    sw::VertexDeformation record;
    if (!record.readFrom(stream, version)) return false;
    if (!zeroBits(record)) {
      out.initDeform.resize(count);
      out.initDeform[i] = record;
    }
  }
  // A count of 0 leaves the array empty and the count 0 as well.
  if (out.initDeform.empty()) out.initZeroCount = count;
  return true;
}

}  // namespace

template <typename Stream>
bool Wave::writeToT(Stream& stream) const {
  // The order here is the order readEnvelopeT reads: mark, short, the 256-byte id, int,
  // properties, mode, type, depth, current records, initial records, weight, active, idIdx, then
  // the base animation records.
  stream.writeValue(kEnvelopeMark);
  stream.writeValue(kEnvelopeShort);
  stream.write(idBuffer, sizeof(idBuffer));
  stream.writeValue(kEnvelopeInt);
  usrPptys.writeTo(stream);
  stream.writeValue(mode);
  stream.writeValue(type);
  stream.writeValue(depth_Pert_Spring);
  // No record count is written. A reader takes the count from its own arrays, so both sides must
  // hold the same N.
  for (const sw::VertexDeformation& d : curDeform) d.writeTo(stream);
  if (initDeformHeld) {
    for (const sw::VertexDeformation& d : initDeform) d.writeTo(stream);
  } else {
    // Records not held are zero, and are written as a held zero record is.
    const sw::VertexDeformation zero;
    for (std::uint32_t i = 0; i < initZeroCount; ++i) zero.writeTo(stream);
  }
  stream.writeValue(weight);
  stream.writeValue(active);
  stream.writeValue(idIdx);
  // Readers skip these records for W_DAE waves, so they are not written for
  // them either: a bound W_DAE wave would otherwise write a stream that no
  // reader can follow.
  if (mode != W_DAE) writeBoundFieldRecords(stream, baseFields());
  // The stream state is checked only once, at the end, so a failure partway through shows only
  // here.
  return stream.good();
}

template <typename Stream>
bool Wave::readEnvelopeT(Stream& stream, WaveEnvelope& out) const {
  // The version comes from the workspace, not from the stream itself.
  const std::int32_t version = lookupWorkspace().fileVersion;

  std::uint32_t mark = 0;
  std::int16_t shortField = 0;
  std::int32_t intField = 0;
  // The mark, the short and the int carry nothing the reader uses.
  stream.readValue(mark);
  stream.readValue(shortField);
  stream.read(out.id, sizeof(out.id));
  stream.readValue(intField);
  if (!stream.good()) return false;
  if (std::memchr(out.id, 0, sizeof(out.id)) == nullptr) {
    // No terminator within the buffer: not a name this library wrote.
    stream.setFailed();
    return false;
  }

  // Streams of versions before kVersionProperties carry no properties block.
  out.hasProperties = version >= kVersionProperties;
  if (out.hasProperties && !PptysSet::readBlock(stream, out.properties)) return false;

  out.mode = mode;
  out.type = type;
  out.depth_Pert_Spring = depth_Pert_Spring;
  stream.readValue(out.mode);
  stream.readValue(out.type);
  stream.readValue(out.depth_Pert_Spring);
  if (!stream.good()) return false;

  // The records are read over copies: the oldest layouts set only some of
  // a record's values and keep the others.
  out.curDeform = curDeform;
  for (sw::VertexDeformation& d : out.curDeform)
    if (!d.readFrom(stream, version)) return false;

  // Versions before kVersionInitDeform carry no initial records. hasInitDeform is then false, and
  // applyEnvelope leaves the wave's initial records alone.
  out.hasInitDeform = version >= kVersionInitDeform;
  out.initZeroCount = 0;
  if (out.hasInitDeform) {
    if (initDeformHeld) {
      out.initDeform = initDeform;
      for (sw::VertexDeformation& d : out.initDeform)
        if (!d.readFrom(stream, version)) return false;
    } else if (!readInitRecordsNotHeld(stream, version, initZeroCount, out)) {
      return false;
    }
    // These older layouts follow the initial records with one byte per record, which is skipped in
    // 256-byte chunks. Example: 600 records are skipped as 256, 256 and 88 bytes.
    if (version < kVersionNoVertexBytes) {
      char discarded[256];
      std::uint32_t left = initDeformSize();
      while (left > 0) {
        const std::uint32_t n = left < sizeof(discarded) ? left : static_cast<std::uint32_t>(sizeof(discarded));
        if (!stream.read(discarded, n)) return false;
        left -= n;
      }
    }
  }

  out.hasWeightActive = version >= kVersionWeightActive;
  if (out.hasWeightActive) {
    unsigned char activeByte = 0;
    stream.readValue(out.weight);
    stream.readValue(activeByte);
    // Any non-zero byte reads as active.
    out.active = activeByte != 0;
  }
  // Streams before kVersionIdIdx give idIdx 0.
  out.idIdx = 0;
  if (version >= kVersionIdIdx) stream.readValue(out.idIdx);
  if (!stream.good()) return false;

  out.baseRecords = StagedFieldRecords();
  // The check uses the mode just read, as the writer checked the mode it wrote, so a W_DAE
  // record's missing animation records are not looked for.
  if (version >= kVersionAnimation && out.mode != W_DAE && !out.baseRecords.read(stream, baseFields())) return false;
  return stream.good();
}

void Wave::applyEnvelope(WaveEnvelope&& e) {
  // Safe to copy whole: readEnvelopeT has already checked that the id is terminated within the
  // buffer.
  std::memcpy(idBuffer, e.id, sizeof(idBuffer));
  if (e.hasProperties) usrPptys.mergeProperties(std::move(e.properties));
  mode = e.mode;
  type = e.type;
  depth_Pert_Spring = e.depth_Pert_Spring;
  // Only records of the size the wave holds can have been read.
  if (e.curDeform.size() == curDeform.size()) {
    curDeform = std::move(e.curDeform);
    recordsChanged();
  }
  // Initial records are taken only when their count, held or not, matches the wave's own.
  if (e.hasInitDeform && e.initDeform.size() + e.initZeroCount == initDeformSize()) {
    // The wave holds its array but the stream's records were all zero, so the array is zeroed in
    // place. It stays held and keeps its allocation, which a host may be referring to.
    if (e.initZeroCount > 0 && initDeformHeld) {
      for (sw::VertexDeformation& d : initDeform) d = sw::VertexDeformation();
    } else if (e.initZeroCount > 0) {
      initZeroCount = e.initZeroCount;  // all read as zero: still not held
    } else if (initDeformHeld || !e.initDeform.empty()) {
      initDeform = std::move(e.initDeform);
      initDeformHeld = true;
    }
  }
  if (e.hasWeightActive) {
    // Active is set before weight, through the virtual setters.
    setIsActive(e.active);
    setWeight(e.weight);
  }
  idIdx = e.idIdx;
  // Applied last, once the fields it covers have their streamed values.
  e.baseRecords.apply();
}

template <typename Stream>
bool Wave::readFromT(Stream& stream) {
  WaveEnvelope envelope;
  if (!readEnvelopeT(stream, envelope)) {
    // Marked failed here as well, so every refused read leaves the stream in the failed state.
    stream.setFailed();
    return false;
  }
  applyEnvelope(std::move(envelope));
  return true;
}

// Explicit instantiations for both stream types; the header's extern declarations keep other units
// from instantiating them.
template bool Wave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
template bool Wave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
template bool Wave::readFromT<FileStreamRaw>(FileStreamRaw&);
template bool Wave::readFromT<FileStreamEndian>(FileStreamEndian&);
template bool Wave::readEnvelopeT<FileStreamRaw>(FileStreamRaw&, WaveEnvelope&) const;
template bool Wave::readEnvelopeT<FileStreamEndian>(FileStreamEndian&, WaveEnvelope&) const;

}  // namespace vantor
