#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "swcore/common/Export.h"

namespace vantor {

/// The host's error service. The library notifies it with an error code and
/// the name id of the wave concerned; this default logs both to standard
/// error and remembers the last one.
class SWCORE_API CCallbackCenterBase {
 public:
  CCallbackCenterBase() = default;
  virtual ~CCallbackCenterBase() = default;
  CCallbackCenterBase(const CCallbackCenterBase&) = delete;
  CCallbackCenterBase& operator=(const CCallbackCenterBase&) = delete;

  virtual void notifyError(int code, const char* waveName);

  int getLastCode() const;
  std::string getLastName() const;
  std::uint32_t getCount() const;

 private:
  mutable std::mutex mutex;
  int lastCode = 0;
  std::string lastName;
  std::uint32_t count = 0;
};

}  // namespace vantor
