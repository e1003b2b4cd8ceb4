#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/Flag.h"
#include "swcore/common/VT_String.h"
#include "swcore/host/AniVarPool.h"
#include "swcore/host/ParamTypes.h"
#include "swcore/host/VT_MetaClass.h"
#include "swcore/mesh/VertexDeformation.h"
#include "swcore/waves/BoundFieldRecords.h"
#include "swcore/waves/MutexRW.h"
#include "swcore/waves/ParameterIntf.h"
#include "swcore/waves/PptysSet.h"

namespace vantor {

class Wave;
class WaveSurface;
class FileStreamRaw;
class FileStreamEndian;

/// Owner tag of the kind bits in `Wave::typeFlag`; a derived kind ORs its
/// bit onto its base's (control points and perturbation carry SPRINGS too).
struct ___WaveTypeFlags {
  static constexpr unsigned int SPRINGS = 0x1;
  static constexpr unsigned int CONTROL_POINTS = 0x2;
  static constexpr unsigned int SPECTRUM = 0x4;
  static constexpr unsigned int FRACTAL = 0x8;
  static constexpr unsigned int SCRIPTED = 0x10;
  static constexpr unsigned int SWC = 0x20;
  static constexpr unsigned int GERSTNER = 0x200;
  static constexpr unsigned int OCEAN = 0x400;
  static constexpr unsigned int PERTURBATION = 0x1000;
};

/// The part of every wave that chains and names it: the host's link, the
/// 256-byte name id and the numeric id by which the surface finds it.
class SWCORE_API WaveBase : public VT_Class {
 public:
  static constexpr int ID_MAX_LENGTH = 256;

  /// The argument is ignored; only the class identity is set.
  explicit WaveBase(char);
  WaveBase(const WaveBase& other);
  WaveBase& operator=(const WaveBase& other);
  ~WaveBase() override = default;

  Wave* next() const { return nextWave; }
  void setNext(Wave* w) { nextWave = w; }

  /// The NUL-terminated name id (always terminated within its 256 bytes).
  const char* id() const { return idBuffer; }
  char* refId() { return idBuffer; }
  /// Copies a NUL-terminated name into the id; a name of 256 bytes or more
  /// is cut to 255 so that the terminator always fits.
  void setId(const char* name);

  unsigned int getIdIdx() const { return idIdx; }
  unsigned int& refIdIdx() { return idIdx; }
  void setIdIdx(unsigned int i) { idIdx = i; }

  static const VT_MetaClass& staticMetaClass();

 protected:
  Wave* nextWave = nullptr;
  char idBuffer[ID_MAX_LENGTH] = {};
  unsigned int idIdx = 0;
};

/// The wave envelope of a stream as read, before it is applied to a wave
/// (see `Wave::readEnvelopeT`). Kinds that want an all-or-nothing read keep
/// one of these while they read their own fields.
struct SWCORE_API WaveEnvelope {
  WaveEnvelope();
  ~WaveEnvelope();
  WaveEnvelope(WaveEnvelope&&) noexcept;
  WaveEnvelope& operator=(WaveEnvelope&&) noexcept;

  char id[WaveBase::ID_MAX_LENGTH] = {};
  bool hasProperties = false;
  std::vector<std::unique_ptr<VT_Property>> properties;
  char mode = 0;
  unsigned int type = 0;
  double depth_Pert_Spring = 0.0;
  Array<sw::VertexDeformation> curDeform;
  Array<sw::VertexDeformation> initDeform;
  /// Read for a wave that holds no initial records, when every record read
  /// was zero: `initDeform` stays empty and stands for this many zero records.
  std::uint32_t initZeroCount = 0;
  bool hasInitDeform = false;
  bool hasWeightActive = false;
  float weight = 1.0f;
  bool active = true;
  unsigned int idIdx = 0;
  /// Animation records of the `active` and `weight` bindings, when read.
  StagedFieldRecords baseRecords;
};

/// The abstract base of every wave generator that can deform a `WaveSurface`.
///
/// Each wave keeps one `VertexDeformation` per surface vertex in `curDeform`
/// (current state) and `initDeform` (initial state); the surface sums the
/// current records of its active waves by `weight`. The surface drives a wave
/// through `updateWave`, `preIntegra` (host thread), `CalculateAccels` and
/// `Integra` (worker threads, each over its own vertex range, touching only
/// the records of that range).
///
/// Parameters by name go through `ParameterIntf`, forwarded unchecked to the
/// delegate the host installs (`setParamDelegate`); install it before making
/// parameter calls.
class SWCORE_API Wave : public WaveBase, public ParameterIntf {
 public:
  // Creation modes (`mode`).
  static constexpr char W_WAVE = 1;
  static constexpr char W_WAKE = 2;
  static constexpr char W_DAE = 3;

  // Kind numbers (`type`); 6 and 9 are used by no kind.
  static constexpr unsigned int TYPE_SPRINGS = 0;
  static constexpr unsigned int TYPE_CONTROL_POINTS = 1;
  static constexpr unsigned int TYPE_SPECTRUM = 2;
  static constexpr unsigned int TYPE_FRACTAL = 3;
  static constexpr unsigned int TYPE_SCRIPTED = 4;
  static constexpr unsigned int TYPE_SWC = 5;
  static constexpr unsigned int TYPE_GERSTNER = 7;
  static constexpr unsigned int TYPE_OCEAN = 8;
  static constexpr unsigned int TYPE_PERTURBATION = 10;
  static constexpr unsigned int TYPE_NONE = 0xFFFFFFFFu;

  // Envelope constants and the file versions that changed its layout.
  static constexpr std::uint32_t kEnvelopeMark = 0xAAAABBB2u;
  static constexpr std::int16_t kEnvelopeShort = 1;
  static constexpr std::int32_t kEnvelopeInt = 100;
  static constexpr std::int32_t kVersionInitDeform = 2000;
  static constexpr std::int32_t kVersionWeightActive = 2001;
  static constexpr std::int32_t kVersionNoVertexBytes = 2006;
  static constexpr std::int32_t kVersionProperties = 2010;
  static constexpr std::int32_t kVersionIdIdx = 2020;
  static constexpr std::int32_t kVersionAnimation = 2022;

  /// Defaults: no arrays, `type` 0xFFFFFFFF, weight 1, active, depth 1;
  /// asks the animated-variable pool for the wave's variable set.
  explicit Wave(char mode);
  /// Frees the records, unbinds `active` and `weight` from the pool, deletes
  /// `aniVars`, and deletes `usrParamBlock` when it is also a `ParameterIntf`.
  ~Wave() override;
  Wave& operator=(const Wave&) = delete;

  // --- Main table, in slot order (after the six `VT_Class` slots) ---------------

  /// Host thread, once per step, for waves in `W_WAVE` mode (active or not).
  virtual void updateWave() = 0;
  virtual void init() {}
  /// `curDeform` = `initDeform` when `keepInitial`, else all zero. `time` (s) is for the kinds.
  virtual void reset(bool keepInitial, double time);
  /// Binds the wave to `s` and sizes both record arrays to its vertex count.
  virtual void setWaveSurface(WaveSurface* s);
  /// Host thread, before the worker passes, with the new surface time (s).
  virtual void preIntegra(const double& time) = 0;
  /// Worker thread: vertices first … last−1 at surface time `time` (s).
  virtual void Integra(double time, int first, int last) = 0;
  /// Rebuilds both arrays with the surface's vertex count, all zero. No-op when unbound.
  virtual void resetWaveSurface();
  /// Worker thread, pass before `Integra`: vertices first … last−1.
  virtual void CalculateAccels(int first, int last) = 0;
  virtual void setIsActive(bool on) { active = on; }
  virtual void setWeight(float w) { weight = w; }
  /// The kind's type name ("Spectrum", "Gerstner", ...): the default-name stem.
  virtual const VT_String& getTypeName() const = 0;
  /// Copies the name into the id (cut to 255 bytes).
  virtual void setNameId(const VT_String& name);
  virtual void postLoad() {}
  /// Installs the host's parameter block and binds in the pool `active`
  /// (index 0), `weight` (index 1), then every row of `boundFields()`.
  /// Overrides call this first.
  virtual void setUsrParamBlock(ParamBlock* pb);
  /// The largest stable time step (s); the largest float when the kind has no limit.
  virtual float getIntegrationTime();
  virtual void Notify(unsigned int code, void* data);
  virtual void textureUpdated(ANIFloatBase* const) {}
  /// Reads the envelope (the kinds add their own fields). False when the
  /// stream was refused; see `readFromT`.
  virtual bool readFrom(FileStreamRaw& stream);
  virtual bool writeTo(FileStreamRaw& stream) const;

  /// The kind's table of the fields a host may animate (host parameter id,
  /// field), in the order of their animation records in the stream. The
  /// base's `active` and `weight` are not rows of it. Binding
  /// (`setUsrParamBlock`), unbinding (the destructor) and the animation
  /// records of streams all read this one table.
  virtual BoundFields boundFields() const { return {}; }

  // --- Parameter interface (the wave's second table) ----------------------

  int getParamIntfType() override { return -1; }
  void setOwner(void*) override {}
  void* getOwner() override { return this; }
  bool hasParam(const std::string& name) override;
  ItemVariant getParameter(const std::string& name) override;
  ParamCurve getParameterCurve(const std::string& name) override;
  ParamTexture getParameterTexture(const std::string& name) override;
  void getAllParamNames(Array<VT_String>& out) override;
  void getAllParams(Array<ParamValue>& out) override;
  void setParameter(const std::string& name, const Array<VT_String>& v) override;
  void setParameter(const std::string& name, const Color4<float>& v) override;
  void setParameter(const std::string& name, const Vector3<float>& v) override;
  void setParameter(const std::string& name, const std::string& v) override;
  void setParameter(const std::string& name, int v) override;
  void setParameter(const std::string& name, double v) override;
  void setParameter(const std::string& name, bool v) override;
  void setParameter(const std::string& name, float v) override;
  void setParameterCurve(const std::string& name, const ParamCurve& c) override;
  void setParameterTexture(const std::string& name, const ParamTexture& t) override;
  void paramsHasChanged(bool changed) override;
  void blockParamsUpdating(bool block) override;
  bool isBlockingParamsUpdating() override;
  int getParamType(const std::string& name) override;
  bool isParamReadable(const std::string& name) override;
  bool isParamWritable(const std::string& name) override;
  bool paramCanBeAnimated(const std::string& name) override;
  bool isParamAnimated(const std::string& name) override;
  bool paramCanBeTextured(const std::string& name) override;
  bool isParamTextured(const std::string& name) override;
  bool onCallback(int, void*, void*) override { return false; }

  /// `object` must be a `Wave` whose `usrParamBlock` is a `ParameterIntf`;
  /// the block's callback gets (code, data, null). False when either is not so.
  static bool callbackFunction(int code, void* data, void* object);

  // --- Non-virtual operations ------------------------------------------------

  /// `initDeform[i]` = `curDeform[i]` for every vertex (the initial records
  /// are allocated here when the wave holds none yet).
  void makeInitialState();
  VT_String getNameId() const { return VT_String(idBuffer); }
  const char* getCharNameId() const { return idBuffer; }
  void fireStateChanged() {}
  void setParameterBlock(bool) {}

  void addANIFloatToAccelMaps(ANIFloatBase* var);
  void removeANIFloatFromAccelMaps(ANIFloatBase* var);
  void renameANIFloatInAccelMaps(ANIFloatBase* var, const std::string& oldName, const std::string& newName);
  ANIFloatBase* getANIFloat(const char* name);

  /// Reallocates the selection buffer to `n` unsigned ints (contents kept up
  /// to the smaller size) and returns it; null for n ≤ 0 or a failed allocation.
  unsigned int* ReallocSelBuffer(int n);

  /// "Wave -> " and the name id, then one line per vertex with the
  /// displacement of its current record.
  void dumpInfo(std::ostream& os) const;

  // --- Stream envelope --------------------------------------------------------

  /// Writes the envelope in the newest layout, then the pool's after-write
  /// records of `active` and `weight` where they are bound (not for `W_DAE`
  /// waves, whose readers never read them).
  template <typename Stream>
  bool writeToT(Stream& stream) const;
  /// Reads the envelope of the scene file's version (the workspace's
  /// `fileVersion`). All or nothing: a short stream, an impossible count or an
  /// unknown property class refuses it (false, stream marked failed) and the
  /// wave keeps its previous state. N is the size of the wave's record arrays,
  /// which its surface set; the stream must have been written with that N.
  template <typename Stream>
  bool readFromT(Stream& stream);
  /// The reading half of `readFromT`, leaving the wave untouched.
  template <typename Stream>
  bool readEnvelopeT(Stream& stream, WaveEnvelope& out) const;
  /// The committing half: stores what `readEnvelopeT` read (through
  /// `setIsActive` and `setWeight`, so a kind's overrides see them).
  void applyEnvelope(WaveEnvelope&& envelope);

  // --- Accessors ---------------------------------------------------------------

  ParameterIntf* getParamDelegate() const { return paramDelegate; }
  /// Installs the object that answers the parameter calls; not owned.
  void setParamDelegate(ParameterIntf* d) { paramDelegate = d; }
  ParamBlock* getUsrParamBlock() const { return usrParamBlock; }
  AniVarSet* getAniVars() const { return aniVars; }
  std::uint32_t getHostFlags() const { return hostFlags; }
  std::uint32_t& refHostFlags() { return hostFlags; }
  void setHostFlags(std::uint32_t f) { hostFlags = f; }
  char getMode() const { return mode; }
  void setMode(char m) { mode = m; }
  const Array<sw::VertexDeformation>& getCurDeform() const { return curDeform; }
  /// The current records for writing: counts as a change of them (see
  /// `recordsChanged`). Take it anew after each step rather than keeping it.
  Array<sw::VertexDeformation>& refCurDeform() {
    recordsChanged();
    return curDeform;
  }
  /// Says that the current records were written outside the wave's own
  /// passes. `refCurDeform`, `reset`, reading a stream and resizing say it
  /// themselves; a host that writes through a reference or pointer kept from
  /// before a step calls it before the next step. Kinds that keep a working
  /// copy of their records (the springs family) reload it from the records
  /// when this was called since. Not between a step's two passes.
  void recordsChanged() { recordsSerial.fetch_add(1, std::memory_order_relaxed); }
  /// Raised by `recordsChanged`; never 0.
  std::uint64_t getRecordsSerial() const { return recordsSerial.load(std::memory_order_relaxed); }
  /// The initial records, one per vertex. Until something captures or loads
  /// an initial state the wave holds none (they are all zero); the first
  /// call of either accessor allocates them, zero, on the calling (host) thread.
  const Array<sw::VertexDeformation>& getInitDeform() const {
    holdInitDeform();
    return initDeform;
  }
  Array<sw::VertexDeformation>& refInitDeform() {
    holdInitDeform();
    return initDeform;
  }
  Flag<___WaveTypeFlags, unsigned int>& getTypeFlag() { return typeFlag; }
  const Flag<___WaveTypeFlags, unsigned int>& getTypeFlag() const { return typeFlag; }
  double getDepth_Pert_Spring() const { return depth_Pert_Spring; }
  void setDepth_Pert_Spring(double d) { depth_Pert_Spring = d; }
  WaveSurface* getWaveSurface() const { return surface; }
  unsigned int getType() const { return type; }
  void SetType(const unsigned int& t) { type = t; }
  float getWeight() const { return weight; }
  bool isActive() const { return active; }
  unsigned int getSelCount() const { return selCount; }
  unsigned int& refSelCount() { return selCount; }
  unsigned int* getSelBuffer() const { return selBuffer; }
  const PptysSet& getUsrPptys() const { return usrPptys; }
  PptysSet& refUsrPptys() { return usrPptys; }
  void setUsrPptys(const PptysSet& p) { usrPptys = p; }
  MutexRW& refSdk_AccsMutx() { return Sdk_AccsMutx; }
  const MutexRW& getSdk_AccsMutx() const { return Sdk_AccsMutx; }

  static const VT_MetaClass& staticMetaClass();

 protected:
  /// For kinds that clone themselves: copies every field and the records;
  /// the copy has its own variable set and mutex, no parameter block and no
  /// selection buffer (their owners are the original's).
  Wave(const Wave& other);

  /// Clips the range first … last−1 to the vertices that both the surface's
  /// mesh and the records hold. False when nothing is left or the wave is
  /// bound to no surface: a range a step hands out is always inside, a host
  /// call's may not be.
  bool clipToMesh(int& first, int& last) const;

  /// The number of initial records, held or not.
  std::uint32_t initDeformSize() const { return initDeformHeld ? initDeform.size() : initZeroCount; }
  /// Allocates the initial records (all zero) when the wave holds none yet.
  void holdInitDeform() const;

  // --- A kind's stream record ---------------------------------------------
  //
  // A kind declares, besides `boundFields`, a copyable `StreamFields` with
  // the values of its own record, and three members (Wave is its friend):
  //   StreamFields currentFields() const;           what a writer writes
  //   template <typename Io> bool streamFields(Io&, StreamFields&) const;
  //                                                 moves them through a FieldIo,
  //                                                 read or written, by version
  //   void commitFields(StreamFields&&);            stores what was read
  // and, when it keeps fields after its animation records,
  //   template <typename Io> bool streamTail(Io&, StreamFields&) const;
  // `writeKind` and `readKind` do the rest.

  /// The envelope, the kind's fields, the animation records of its table,
  /// then its tail fields.
  template <typename Kind, typename Stream>
  static bool writeKind(const Kind& kind, Stream& stream);
  /// Reads the whole record of the scene file's version, then commits the
  /// envelope, the kind's fields and the animation records. All or nothing:
  /// a short or refused record returns false (stream marked failed) and
  /// leaves the wave and its bindings as they were.
  template <typename Kind, typename Stream>
  static bool readKind(Kind& kind, Stream& stream);

 private:
  // The base's own rows, bound before the kind's: `active` and `weight`.
  BoundFields baseFields() const { return {{0, &active}, {1, &weight}}; }

 protected:
  // Fields, in declaration order.
  ParameterIntf* paramDelegate = nullptr;
  ParamBlock* usrParamBlock = nullptr;
  AniVarSet* aniVars = nullptr;
  std::uint32_t hostFlags = 0;
  char mode = W_WAVE;
  Array<sw::VertexDeformation> curDeform;
  // The initial records cost as much as the current ones (64 bytes a vertex)
  // and most runs never capture an initial state, so they are allocated only
  // when something asks for them: `makeInitialState`, a stream that carries
  // non-zero ones, or either accessor. Until then `initDeform` is empty and
  // stands for `initZeroCount` zero records. Once held they stay held (a
  // host may keep a reference to the array), resized with the mesh.
  mutable Array<sw::VertexDeformation> initDeform;
  mutable std::uint32_t initZeroCount = 0;
  mutable bool initDeformHeld = false;
  // Counts the writes of curDeform made outside the wave's passes.
  std::atomic<std::uint64_t> recordsSerial{1};
  Flag<___WaveTypeFlags, unsigned int> typeFlag;
  double depth_Pert_Spring = 1.0;
  WaveSurface* surface = nullptr;
  unsigned int type = TYPE_NONE;
  float weight = 1.0f;
  bool active = true;
  unsigned int selCount = 0;
  unsigned int* selBuffer = nullptr;
  PptysSet usrPptys;
  MutexRW Sdk_AccsMutx;
};

extern template bool Wave::writeToT<FileStreamRaw>(FileStreamRaw&) const;
extern template bool Wave::writeToT<FileStreamEndian>(FileStreamEndian&) const;
extern template bool Wave::readFromT<FileStreamRaw>(FileStreamRaw&);
extern template bool Wave::readFromT<FileStreamEndian>(FileStreamEndian&);
extern template bool Wave::readEnvelopeT<FileStreamRaw>(FileStreamRaw&, WaveEnvelope&) const;
extern template bool Wave::readEnvelopeT<FileStreamEndian>(FileStreamEndian&, WaveEnvelope&) const;

}  // namespace vantor
