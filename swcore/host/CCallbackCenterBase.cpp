/*
 * Default error service: it logs each notification to standard error, then records the last code,
 * the last name and a count, which the getters read under the same mutex.
 */
#include "swcore/host/CCallbackCenterBase.h"

#include <cstdio>

namespace vantor {

void CCallbackCenterBase::notifyError(int code, const char* waveName) {
  // A null name becomes empty, both in the log line and in lastName.
  const char* name = waveName != nullptr ? waveName : "";
  std::fprintf(stderr, "swcore: error %d (wave \"%s\")\n", code, name);
  std::lock_guard lock(mutex);
  lastCode = code;
  lastName = name;
  ++count;
}

int CCallbackCenterBase::getLastCode() const {
  std::lock_guard lock(mutex);
  return lastCode;
}

std::string CCallbackCenterBase::getLastName() const {
  std::lock_guard lock(mutex);
  return lastName;
}

std::uint32_t CCallbackCenterBase::getCount() const {
  std::lock_guard lock(mutex);
  return count;
}

}  // namespace vantor
