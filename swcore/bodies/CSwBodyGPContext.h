#pragma once

#include "swcore/common/Export.h"

class SwBody;

/// A body's drawing context. The library draws nothing: a host drawing layer
/// derives from it and fills the hooks. The body owns its context and deletes
/// it through the virtual destructor.
class SWCORE_API CSwBodyGPContext {
 public:
  CSwBodyGPContext() = default;
  virtual ~CSwBodyGPContext();
  CSwBodyGPContext(const CSwBodyGPContext&) = default;
  CSwBodyGPContext& operator=(const CSwBodyGPContext&) = default;

  /// Draws the body; empty here.
  virtual void display() {}
  /// Draws the body's floating line; empty here.
  virtual void SegDisplay() {}

  void SetOwner(SwBody* body) { owner = body; }
  SwBody* getOwner() const { return owner; }

  SwBody* owner = nullptr;
};
