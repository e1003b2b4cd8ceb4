#pragma once

#include <cstdint>

#include "swcore/common/Export.h"

class SwBody;
class SwBodyFactory;

namespace vantor {

class FileStreamRaw;

/// The process-wide workspace, reached by name ("SwWorkspace") through the
/// configuration manager: the version of the scene file being read, the body
/// factory, the worker count and the scene's axis setting.
class SWCORE_API SwWorkspace {
 public:
  SwWorkspace();
  ~SwWorkspace();
  SwWorkspace(const SwWorkspace&) = default;             // copies the pointers
  SwWorkspace& operator=(const SwWorkspace&) = default;  // copies the pointers

  virtual void readFrom(FileStreamRaw&) {}
  virtual void writeTo(FileStreamRaw&) const {}

  void sw_SetNThreads(int n) { nThreads = n; }
  int get_sw_NThreads() const { return nThreads; }
  void sw_SetAxis(int a) { axis = a; }
  int sw_GetAxis() const { return axis; }
  /// The sentinel body whose `next` heads the list of all bodies (in order of
  /// creation); null until the first body is made, when the surface creates it.
  SwBody*& refRootBody() { return rootBody; }

  /// Version of the scene file being read; set by the host before reading.
  std::int32_t fileVersion = 0;
  /// Creates bodies; owned, installed by the host. A surface asked for a body
  /// while none is installed installs `SwPlainBodyFactory`.
  SwBodyFactory* bodyFactory = nullptr;
  /// Worker threads per pass; the host keeps it at 1 or more.
  int nThreads = 1;
  /// Axis convention of the scene (1, 2 or 3).
  int axis = 1;
  SwBody* rootBody = nullptr;
};

}  // namespace vantor
