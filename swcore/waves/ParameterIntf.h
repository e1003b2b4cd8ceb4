#pragma once

#include <string>

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/VT_String.h"
#include "swcore/common/Vector.h"
#include "swcore/host/ParamTypes.h"

namespace vantor {

/// Reading and writing parameters by name. The host implements it for its
/// parameter objects; a `Wave` implements it by forwarding every operation to
/// the delegate the host installs (`Wave::setParamDelegate`).
///
/// The base versions here answer "nothing": no parameters, default values.
class SWCORE_API ParameterIntf {
 public:
  virtual ~ParameterIntf() = default;
  virtual int getParamIntfType() { return -1; }
  virtual void setOwner(void*) {}
  virtual void* getOwner() { return nullptr; }
  virtual bool hasParam(const std::string&) { return false; }
  virtual ItemVariant getParameter(const std::string&) { return {}; }
  virtual ParamCurve getParameterCurve(const std::string&) { return {}; }
  virtual ParamTexture getParameterTexture(const std::string&) { return {}; }
  virtual void getAllParamNames(Array<VT_String>&) {}
  virtual void getAllParams(Array<ParamValue>&) {}
  virtual void setParameter(const std::string&, const Array<VT_String>&) {}
  virtual void setParameter(const std::string&, const Color4<float>&) {}
  virtual void setParameter(const std::string&, const Vector3<float>&) {}
  virtual void setParameter(const std::string&, const std::string&) {}
  virtual void setParameter(const std::string&, int) {}
  virtual void setParameter(const std::string&, double) {}
  virtual void setParameter(const std::string&, bool) {}
  virtual void setParameter(const std::string&, float) {}
  virtual void setParameterCurve(const std::string&, const ParamCurve&) {}
  virtual void setParameterTexture(const std::string&, const ParamTexture&) {}
  virtual void paramsHasChanged(bool) {}
  virtual void blockParamsUpdating(bool) {}
  virtual bool isBlockingParamsUpdating() { return false; }
  virtual int getParamType(const std::string&) { return -1; }
  virtual bool isParamReadable(const std::string&) { return false; }
  virtual bool isParamWritable(const std::string&) { return false; }
  virtual bool paramCanBeAnimated(const std::string&) { return false; }
  virtual bool isParamAnimated(const std::string&) { return false; }
  virtual bool paramCanBeTextured(const std::string&) { return false; }
  virtual bool isParamTextured(const std::string&) { return false; }
  /// The host's callback entry (code, data, extra); false when not handled.
  virtual bool onCallback(int, void*, void*) { return false; }

 protected:
  ParameterIntf() = default;
  ParameterIntf(const ParameterIntf&) = default;
  ParameterIntf& operator=(const ParameterIntf&) = default;
};

}  // namespace vantor
