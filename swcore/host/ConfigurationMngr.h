#pragma once

#include <map>
#include <mutex>
#include <string>

#include "swcore/common/Export.h"

namespace vantor {

/// The host's configuration manager: answers a service name with the object
/// registered under it. Without a host it answers the library's own default
/// services: "SwWorkspace", "AniVarPool", "DVTypeMngr" and
/// "CCallbackCenterBase", each the same object on every lookup.
class SWCORE_API ConfigurationMngr {
 public:
  static ConfigurationMngr& instance();

  /// The object registered under `name`, or null.
  void* find(const std::string& name) const;

  /// Registers (or replaces) a service; the manager does not own it. A host
  /// installs its own services this way before using the library.
  void registerService(const std::string& name, void* object);

 private:
  ConfigurationMngr();

  mutable std::mutex mutex_;
  std::map<std::string, void*> services_;
};

}  // namespace vantor
