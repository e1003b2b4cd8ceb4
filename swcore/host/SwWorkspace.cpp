#include "swcore/host/SwWorkspace.h"

namespace vantor {

SwWorkspace::SwWorkspace() = default;

SwWorkspace::~SwWorkspace() = default;

}  // namespace vantor
