/*
 * Creates plain bodies with non-throwing new, so failed allocation gives null.
 */
#include "swcore/surface/SwBodyFactory.h"

#include <new>

#include "swcore/bodies/SwBody.h"

SwBody* SwBodyFactory::Create() { return new (std::nothrow) SwBody; }

SwBody* SwPlainBodyFactory::Create() { return SwBodyFactory::Create(); }
