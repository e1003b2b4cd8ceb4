/*
 * Defines the workspace's constructor and destructor, both defaulted, out of line.
 */
#include "swcore/surface/SwWorkspace.h"

namespace vantor {

SwWorkspace::SwWorkspace() = default;

SwWorkspace::~SwWorkspace() = default;

}  // namespace vantor
