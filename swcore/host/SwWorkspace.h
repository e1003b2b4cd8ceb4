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
  /// Deletes what this workspace owns: its body factory and its sentinel body.
  /// The bodies linked behind the sentinel are the host's to release
  /// (`WaveSurface::sw_BodyRemove`).
  ~SwWorkspace();
  /// Copies the pointers. A copy owns none of them: only the workspace that
  /// installed the factory and made the sentinel deletes them, so a copy never
  /// frees what the original still uses.
  SwWorkspace(const SwWorkspace& other);
  /// Copies the pointers as the copy constructor does; what this workspace
  /// owned and `other` does not share is deleted first.
  SwWorkspace& operator=(const SwWorkspace& other);

  virtual void readFrom(FileStreamRaw&) {}
  virtual void writeTo(FileStreamRaw&) const {}

  void sw_SetNThreads(int n) { nThreads = n; }
  int get_sw_NThreads() const { return nThreads; }
  void sw_SetAxis(int a) { axis = a; }
  int sw_GetAxis() const { return axis; }
  /// The sentinel body whose `next` heads the list of all bodies (in order of
  /// creation); null until the first body is made, when the surface creates it.
  SwBody*& refRootBody() { return rootBody; }
  /// Installs the factory that makes bodies from now on; the workspace owns
  /// it, and deletes the one it replaces.
  void installBodyFactory(SwBodyFactory* factory);
  /// Makes `root` the sentinel, to be deleted with `destroy` by the destructor.
  /// The surface calls it when it makes the first body: the body's type is
  /// defined above this layer, so the workspace cannot make one itself.
  void adoptRootBody(SwBody* root, void (*destroy)(SwBody*));

  /// Version of the scene file being read; set by the host before reading.
  std::int32_t fileVersion = 0;
  /// Creates bodies; owned (see `installBodyFactory`). A surface asked for a
  /// body while none is installed installs `SwPlainBodyFactory`.
  SwBodyFactory* bodyFactory = nullptr;
  /// Worker threads per pass; the host keeps it at 1 or more.
  int nThreads = 1;
  /// Axis convention of the scene (1, 2 or 3).
  int axis = 1;
  SwBody* rootBody = nullptr;

 private:
  void releaseOwned(const SwWorkspace* keepShared);

  void (*destroyRootBody_)(SwBody*) = nullptr;
  bool owner_ = true;  // false for copies
};

}  // namespace vantor
