/*
 * Returns the version as a literal that never needs freeing.
 */
#include "swcore/common/Version.h"

namespace vantor {

const char* swcoreVersion() { return "0.1.0"; }

}  // namespace vantor
