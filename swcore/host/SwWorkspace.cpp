/*
 * Handles ownership of the workspace's body factory and sentinel body. The workspace that made
 * them (owner_ true) deletes them. Copies only share the pointers. Both destruction and assignment
 * free owned pointers through releaseOwned.
 */
#include "swcore/host/SwWorkspace.h"

#include "swcore/host/SwBodyFactory.h"

namespace vantor {

SwWorkspace::SwWorkspace() = default;

// A null keepShared means nothing is shared, so every owned pointer is freed.
SwWorkspace::~SwWorkspace() { releaseOwned(nullptr); }

SwWorkspace::SwWorkspace(const SwWorkspace& other)
    : fileVersion(other.fileVersion),
      bodyFactory(other.bodyFactory),
      nThreads(other.nThreads),
      axis(other.axis),
      rootBody(other.rootBody),
      destroyRootBody_(other.destroyRootBody_),
      owner_(false) {}

SwWorkspace& SwWorkspace::operator=(const SwWorkspace& other) {
  if (this == &other) return *this;
  // Releases first, passing other, so a factory or root that other still holds survives the
  // assignment.
  releaseOwned(&other);
  fileVersion = other.fileVersion;
  bodyFactory = other.bodyFactory;
  nThreads = other.nThreads;
  axis = other.axis;
  rootBody = other.rootBody;
  destroyRootBody_ = other.destroyRootBody_;
  owner_ = false;
  return *this;
}

void SwWorkspace::installBodyFactory(SwBodyFactory* factory) {
  // Reinstalling the same factory returns early; otherwise the owner would delete the pointer it
  // then keeps.
  if (factory == bodyFactory) return;
  if (owner_) delete bodyFactory;
  bodyFactory = factory;
}

void SwWorkspace::adoptRootBody(SwBody* root, void (*destroy)(SwBody*)) {
  // Re-adopting the same root leaves it alive, and a root adopted without a destroy function is
  // never destroyed here.
  if (owner_ && rootBody != nullptr && rootBody != root && destroyRootBody_ != nullptr) destroyRootBody_(rootBody);
  rootBody = root;
  destroyRootBody_ = destroy;
}

void SwWorkspace::releaseOwned(const SwWorkspace* keepShared) {
  if (!owner_) return;
  if (keepShared == nullptr || keepShared->bodyFactory != bodyFactory) delete bodyFactory;
  if (rootBody != nullptr && destroyRootBody_ != nullptr && (keepShared == nullptr || keepShared->rootBody != rootBody))
    destroyRootBody_(rootBody);
  bodyFactory = nullptr;
  rootBody = nullptr;
}

}  // namespace vantor
