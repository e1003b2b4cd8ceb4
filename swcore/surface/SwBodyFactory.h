#pragma once

#include "swcore/common/Export.h"

class SwBody;

/// Makes the bodies of every surface. The host installs a subclass in the
/// workspace (`SwWorkspace::bodyFactory`); its `Create` may return bodies of
/// its own derived type, or call `SwBodyFactory::Create` for a plain one.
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

/// The factory installed when no host has installed one: plain bodies.
class SWCORE_API SwPlainBodyFactory : public SwBodyFactory {
 public:
  SwBody* Create() override;
};
