/*
 * Defines the drawing-context base's virtual destructor outside the class.
 */
#include "swcore/bodies/CSwBodyGPContext.h"

CSwBodyGPContext::~CSwBodyGPContext() = default;
