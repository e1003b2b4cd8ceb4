#pragma once

#include "swcore/common/Export.h"

namespace vantor {

/// The host's error service. (Filled in with the waves.)
class SWCORE_API CCallbackCenterBase {
 public:
  CCallbackCenterBase() = default;
  virtual ~CCallbackCenterBase() = default;
  CCallbackCenterBase(const CCallbackCenterBase&) = delete;
  CCallbackCenterBase& operator=(const CCallbackCenterBase&) = delete;
};

}  // namespace vantor
