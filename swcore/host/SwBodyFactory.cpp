/*
 * Defines the factory's virtual destructor out of line, here.
 */
#include "swcore/host/SwBodyFactory.h"

SwBodyFactory::~SwBodyFactory() = default;
