#pragma once

#include "swcore/common/Export.h"

class SwBody;

/// Makes the bodies of every surface. The host installs a subclass in the
/// workspace (`SwWorkspace::installBodyFactory`), which owns it from then on;
/// its `Create` may return bodies of its own derived type, or call
/// `SwBodyFactory::Create` for a plain one.
///
/// The interface lives with the workspace that holds it; `Create`'s own body,
/// which needs the body's definition, is compiled with the surface.
class SWCORE_API SwBodyFactory {
 public:
  SwBodyFactory() = default;
  virtual ~SwBodyFactory();
  SwBodyFactory(const SwBodyFactory&) = default;
  SwBodyFactory& operator=(const SwBodyFactory&) = default;

  /// A new, default-constructed body owned by the caller; null when it
  /// cannot be allocated. Subclasses must override it (it has a body: the
  /// plain body).
  virtual SwBody* Create() = 0;
};
