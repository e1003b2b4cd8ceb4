#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"

namespace vantor {

class Wave;
class ParamBlock;
class FileStreamRaw;
class FileStreamEndian;

/// One key of an animation curve: a value at a time (seconds).
struct AniKey {
  double time = 0.0;
  double value = 0.0;
  bool operator==(const AniKey&) const = default;
};

/// A binding of one bool, float or double field of a wave to a host
/// parameter, with the animation curve that drives it. Created and owned by
/// the pool (`AniVarPool::registerVariable`).
class SWCORE_API ANIFloatBase {
 public:
  enum class ValueKind : std::uint8_t { Bool, Float, Double };

  virtual ~ANIFloatBase() = default;
  ANIFloatBase(const ANIFloatBase&) = delete;
  ANIFloatBase& operator=(const ANIFloatBase&) = delete;

  Wave* getOwner() const { return owner; }
  ParamBlock* getBlock() const { return block; }
  int getParamId() const { return paramId; }
  void* getAddress() const { return address; }
  ValueKind getValueKind() const { return kind; }
  int getFlag() const { return flag; }
  const std::string& getName() const { return name; }
  void setName(const std::string& n) { name = n; }

  const Array<AniKey>& getKeys() const { return keys; }
  /// Adds a key, keeping the keys ordered by time; a key at an existing time replaces it.
  void addKey(double time, double value);
  void clearKeys() { keys.clear(); }
  /// Piecewise linear between keys, constant beyond the ends; the field's
  /// current value when there are no keys.
  double valueAt(double time) const;
  /// Writes `valueAt(time)` into the bound field (a bool field takes value ≠ 0).
  void apply(double time);
  /// The bound field's current value.
  double fieldValue() const;

 private:
  friend class AniVarPool;
  ANIFloatBase() = default;

  Wave* owner = nullptr;
  ParamBlock* block = nullptr;
  int paramId = 0;
  void* address = nullptr;
  ValueKind kind = ValueKind::Float;
  int flag = 0;
  std::string name;
  Array<AniKey> keys;
};

/// A wave's own set of animated variables (the wave's `aniVars`), indexed by
/// name for the host's quick lookups ("accel maps"). It never owns the
/// variables; the pool does.
class SWCORE_API AniVarSet {
 public:
  AniVarSet() = default;
  virtual ~AniVarSet() = default;
  AniVarSet(const AniVarSet&) = delete;
  AniVarSet& operator=(const AniVarSet&) = delete;

  /// Records the host's notification; the library attaches no meaning to it.
  virtual void notify(unsigned int code, void* data);
  virtual void addANIFloatToAccelMaps(ANIFloatBase* var);
  virtual void removeANIFloatFromAccelMaps(ANIFloatBase* var);
  virtual void renameANIFloatInAccelMaps(ANIFloatBase* var, const std::string& oldName, const std::string& newName);
  /// The variable filed under `name`, or null.
  virtual ANIFloatBase* getANIFloat(const char* name);

  unsigned int getLastNotifyCode() const { return lastNotifyCode; }
  unsigned int getNotifyCount() const { return notifyCount; }
  std::size_t size() const { return byName.size(); }

 private:
  std::map<std::string, ANIFloatBase*> byName;
  unsigned int lastNotifyCode = 0;
  unsigned int notifyCount = 0;
};

/// The animation record of one binding as read from a stream, not yet applied.
struct AniRecord {
  std::int32_t paramId = 0;
  Array<AniKey> keys;
};

/// The animated-variable pool: binds wave fields (by address) to host
/// parameters and streams each binding's animation record.
///
/// Record layout (both stream classes, same field order): tag 0x4B494E41
/// ("ANIK") as uint32, the host parameter id as int32, the key count as
/// uint32 (at most `kMaxKeys`), then per key its time and value as doubles.
/// A reader refuses a wrong tag, an impossible count, a key that is not
/// finite or not later than the one before, or a short record, and changes
/// nothing.
///
/// All operations lock the pool; they are meant for the host's thread.
class SWCORE_API AniVarPool {
 public:
  static constexpr std::uint32_t kRecordTag = 0x4B494E41u;
  static constexpr std::uint32_t kMaxKeys = 1u << 20;

  AniVarPool() = default;
  ~AniVarPool();
  AniVarPool(const AniVarPool&) = delete;
  AniVarPool& operator=(const AniVarPool&) = delete;

  /// A new, empty variable set, owned by the caller (a wave's `aniVars`).
  AniVarSet* newVarSet();

  /// Binds the field at `address` to host parameter `paramId` for `owner` and
  /// `block`. A field that is already bound is re-bound (its keys are kept).
  ANIFloatBase* registerVariable(Wave* owner, ParamBlock* block, int paramId, float* address, int flag = 0);
  ANIFloatBase* registerVariable(Wave* owner, ParamBlock* block, int paramId, double* address, int flag = 0);
  ANIFloatBase* registerVariable(Wave* owner, ParamBlock* block, int paramId, bool* address, int flag = 0);
  /// The variable bound to the field at `address`, or null.
  ANIFloatBase* findVariable(const void* address) const;
  /// Removes and deletes `var`; unknown pointers are ignored.
  void unregisterVariable(ANIFloatBase* var);
  /// Removes every variable of `owner` (a wave that is going away).
  void unregisterOwner(const Wave* owner);
  std::size_t size() const;

  /// Writes every animated variable of `owner` (all when null) at `time`.
  void applyAt(double time, const Wave* owner = nullptr);

  /// After-write hook: writes the binding's animation record.
  bool afterWrite(const ANIFloatBase* var, FileStreamRaw& stream) const;
  bool afterWrite(const ANIFloatBase* var, FileStreamEndian& stream) const;
  /// After-read hook: reads an animation record into the binding. On refusal
  /// (false) the binding is unchanged and the stream is marked failed.
  bool afterRead(ANIFloatBase* var, FileStreamRaw& stream);
  bool afterRead(ANIFloatBase* var, FileStreamEndian& stream);

  /// The two halves of `afterRead`, for readers that commit only after the
  /// whole record has been read. `applyRecord` refuses a record whose
  /// parameter id is not the binding's.
  static bool readRecord(FileStreamRaw& stream, AniRecord& out);
  static bool readRecord(FileStreamEndian& stream, AniRecord& out);
  bool applyRecord(ANIFloatBase* var, AniRecord&& record);

 private:
  ANIFloatBase* bind(Wave* owner, ParamBlock* block, int paramId, void* address, ANIFloatBase::ValueKind kind, int flag);

  mutable std::mutex mutex;
  std::map<const void*, ANIFloatBase*> byAddress;
};

}  // namespace vantor
