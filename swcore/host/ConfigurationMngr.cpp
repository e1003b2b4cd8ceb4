/*
 * A name-to-object map kept under a mutex: the singleton's constructor fills it with
 * function-local static defaults, registerService overwrites entries, and the lookup helpers cast
 * whatever find returns to the expected type.
 */
#include "swcore/host/ConfigurationMngr.h"

#include "swcore/host/AniVarPool.h"
#include "swcore/host/CCallbackCenterBase.h"
#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"

namespace vantor {

ConfigurationMngr::ConfigurationMngr() {
  // Process-wide defaults; they live as long as the process.
  static SwWorkspace workspace;
  static AniVarPool pool;
  static CCallbackCenterBase errorService;
  services_["SwWorkspace"] = &workspace;
  services_["AniVarPool"] = &pool;
  services_["DVTypeMngr"] = &defaultTypeMngr();
  services_["CCallbackCenterBase"] = &errorService;
}

ConfigurationMngr& ConfigurationMngr::instance() {
  // Being a function-local static, the manager registers its defaults on first use, and concurrent
  // first calls still initialise it once.
  static ConfigurationMngr manager;
  return manager;
}

void* ConfigurationMngr::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = services_.find(name);
  return it == services_.end() ? nullptr : it->second;
}

void ConfigurationMngr::registerService(const std::string& name, void* object) {
  std::lock_guard lock(mutex_);
  services_[name] = object;
}

// Each helper casts without checking the type, so a replacement registered under one of these
// names must be an object of the matching type.
SwWorkspace& lookupWorkspace() {
  return *static_cast<SwWorkspace*>(ConfigurationMngr::instance().find("SwWorkspace"));
}
AniVarPool& lookupAniVarPool() {
  return *static_cast<AniVarPool*>(ConfigurationMngr::instance().find("AniVarPool"));
}
DVTypeMngr& lookupTypeMngr() {
  return *static_cast<DVTypeMngr*>(ConfigurationMngr::instance().find("DVTypeMngr"));
}
CCallbackCenterBase& lookupErrorService() {
  return *static_cast<CCallbackCenterBase*>(ConfigurationMngr::instance().find("CCallbackCenterBase"));
}

}  // namespace vantor
