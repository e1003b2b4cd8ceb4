#pragma once

#include "swcore/common/Export.h"
#include "swcore/host/SwBodyFactory.h"

/// The factory installed when no host has installed one: plain bodies.
class SWCORE_API SwPlainBodyFactory : public SwBodyFactory {
 public:
  SwBody* Create() override;
};
